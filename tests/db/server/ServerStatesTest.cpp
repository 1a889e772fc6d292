// The server's refusals and failures, by SQLSTATE, as each screen and each import tells them: our
// French words first (what happened, what to do), then the server's own; an import's box shows
// one message, never "Exception: ", and keeps nothing.
#include "AppTestSupport.h"
#include "PrivateServer.h"
#include "RecordingView.h"
#include "TestSupport.h"
#include "catalogue/Diffuseurs.h"
#include "catalogue/FilmColumns.h"
#include "catalogue/FilmSearch.h"
#include "db/Datamodule.h"
#include "db/SqlError.h"
#include "imports/EngineBridge.h"
#include "imports/SacemImportRun.h"
#include "imports/Unimport.h"
#include "imports/ValeursSecondeImportRun.h"
#include "widgets/EditTable.h"
#include "widgets/RowsModel.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QSqlQuery>
#include <QVariant>

#include <functional>

using testsupport::InFiltersFolder;
using testsupport::MessageRecorder;

namespace {

const QString kTimedOut =
    "Le serveur a interrompu l'opération : elle a duré plus longtemps qu'il ne l'accorde à une "
    "commande (statement_timeout), ou elle a été annulée. Rien n'en a été enregistré.";
const QString kLockRefused =
    "Des données que l'opération devait lire ou modifier étaient retenues par un autre "
    "utilisateur, et le serveur a cessé d'attendre (lock_timeout). Rien n'en a été enregistré.";

class ServerStates : public ::testing::Test {
 public:
  static void SetUpTestSuite() { server = new PrivateServer(QStringLiteral("pgstates")); }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }

  QSqlDatabase db() const { return dm->PgConnection1(); }
  void onProgram(const QString& sql) {
    QSqlQuery q(db());
    ASSERT_TRUE(q.exec(sql)) << sql.toStdString();
  }
  // Every row of every table, to see that a refused action changed nothing.
  QString snapshot() {
    QString all;
    for (const char* t : {"imports", "annonceurs", "diffuseurs", "libellesdiffuseurs", "films",
                          "codesfilms", "diffusions", "valeursseconde"})
      all += server->exec(
                 QStringLiteral("SELECT count(*) || ':' || coalesce(sum(hashtext(t::text)), 0)"
                                " FROM %1 t")
                     .arg(t),
                 database) +
             ' ';
    return all;
  }
  // A sample statement and its per-second values, imported as the screens do.
  int importSamples() {
    const InFiltersFolder cwd;
    RecordingView view;
    SacemImportRun sacem(db(), view);
    sacem.run(testsupport::sourceDir() + "/samples/diffusions-sacem.xlsx", makeEngineBridge);
    EXPECT_TRUE(sacem.lastCommitted()) << view.messages.join('\n').toStdString();
    return sacem.importId();
  }

  static PrivateServer* server;
  QString database;
  std::unique_ptr<TDM> dm;
};
PrivateServer* ServerStates::server = nullptr;

// A statement cancelled by the server's statement_timeout (57014) and a lock not granted within
// its lock_timeout (55P03), met by each screen's logic and inside both imports' own writes (the
// statement's COPY, the per-second values' rows), while another user holds the table.
TEST_F(ServerStates, TimeoutsAreToldByEachScreenAndInsideBothImports) {
  database = server->createDatabase(QStringLiteral("states"));
  dm = server->startProgram(database);
  const int imported = importSamples();
  const QString tf1 =
      server->exec("SELECT iddiffuseur FROM diffuseurs WHERE nom = 'TF1'", database);
  const QString m6 = server->exec("SELECT iddiffuseur FROM diffuseurs WHERE nom = 'M6'", database);
  struct Action {
    const char* name;
    // What another user holds in an open transaction: writes are held back (EXCLUSIVE), or
    // reads as well (ACCESS EXCLUSIVE).
    const char* held;
    std::function<QString(ServerStates&)> run;  // what the screen shows
  };
  const auto importOf = [](const char* file, bool sacem) {
    return [file, sacem](ServerStates& t) {
      const InFiltersFolder cwd;
      RecordingView view;
      const QString path = testsupport::sourceDir() + "/samples/" + file;
      std::unique_ptr<ImportRun> run;
      if (sacem)
        run = std::make_unique<SacemImportRun>(t.db(), view);
      else
        run = std::make_unique<ValeursSecondeImportRun>(t.db(), view);
      run->run(path, makeEngineBridge);
      EXPECT_FALSE(run->lastCommitted());
      EXPECT_EQ(view.messages.size(), 1) << view.messages.join("\n--\n").toStdString();
      EXPECT_TRUE(view.outcomes.value(0).status.startsWith("Import annulé : "));
      return view.messages.join('\n');
    };
  };
  const Action actions[] = {
      {"the film search", "films IN ACCESS EXCLUSIVE MODE",
       [](ServerStates& t) {
         FilmCriteria c;
         c.advertisers = FilmCriteria::Advertisers::All;
         RowsModel model(filmColumns());
         try {
           FilmSearch(t.db()).run(c, model);
         } catch (const std::exception& e) {
           return exceptionText(e);
         }
         return QString();
       }},
      {"a per-second value typed in Configuration", "valeursseconde IN EXCLUSIVE MODE",
       [tf1](ServerStates& t) {
         EditTable table(t.db(), "valeursseconde", "ORDER BY periode,iddiffuseur");
         EXPECT_TRUE(table.select());
         const int row = table.rowCount();
         table.insertRow(row);
         table.setData(table.index(row, table.fieldIndex("periode")), 631);
         table.setData(table.index(row, table.fieldIndex("iddiffuseur")), tf1.toInt());
         table.setData(table.index(row, table.fieldIndex("dep")), 1.5);
         QString error;
         return table.post(&error) ? QString() : error;
       }},
      {"the broadcaster merge", "libellesdiffuseurs IN EXCLUSIVE MODE",
       [tf1, m6](ServerStates& t) {
         try {
           Diffuseurs(t.db()).merge(tf1.toInt(), {tf1.toInt(), m6.toInt()});
         } catch (const std::exception& e) {
           return exceptionText(e);
         }
         return QString();
       }},
      {"the un-import", "diffusions IN EXCLUSIVE MODE",
       [imported](ServerStates& t) {
         try {
           unimport(t.db(), imported, {});
         } catch (const std::exception& e) {
           return exceptionText(e);
         }
         return QString();
       }},
      {"the statement's import (its COPY)", "diffusions IN EXCLUSIVE MODE",
       importOf("diffusions-sacem.xlsx", true)},
      {"the per-second values' import (its rows)", "valeursseconde IN EXCLUSIVE MODE",
       importOf("valeurs-seconde-630.csv", false)},
  };
  struct Limit {
    const char* setting;
    const QString& said;
    const char* serverWords;
  };
  const Limit limits[] = {
      {"statement_timeout", kTimedOut, "canceling statement due to statement timeout"},
      {"lock_timeout", kLockRefused, "canceling statement due to lock timeout"},
  };
  for (const Limit& limit : limits) {
    for (const Action& a : actions) {
      SCOPED_TRACE(std::string(limit.setting) + ", " + a.name);
      const QString before = snapshot();
      QSqlDatabase holder = QSqlDatabase::cloneDatabase(db(), "holder");
      holder.setConnectOptions();
      ASSERT_TRUE(holder.open());
      ASSERT_TRUE(holder.transaction());
      QSqlQuery lock(holder);
      ASSERT_TRUE(lock.exec(QStringLiteral("LOCK TABLE %1").arg(a.held)));
      onProgram(QStringLiteral("SET %1 = '300ms'").arg(limit.setting));
      MessageRecorder rec;
      const QString told = a.run(*this);
      onProgram(QStringLiteral("RESET %1").arg(limit.setting));
      holder.rollback();
      holder.close();
      holder = QSqlDatabase();
      QSqlDatabase::removeDatabase("holder");
      EXPECT_TRUE(told.startsWith(limit.said)) << told.toStdString();
      EXPECT_TRUE(told.contains(QStringLiteral("La base de données signale une erreur : ERROR:  ") +
                                limit.serverWords))
          << told.toStdString();
      EXPECT_FALSE(told.contains("Exception: ")) << told.toStdString();
      EXPECT_FALSE(told.contains("Corrigez le fichier")) << told.toStdString();
      EXPECT_TRUE(rec.messages.empty()) << rec.texts().join('\n').toStdString();
      EXPECT_EQ(snapshot(), before);
    }
  }
}

// What the start-up says when the server refuses the connection, by SQLSTATE: a database that
// does not exist (3D000), a server that takes no more connections (53300) or is shutting down
// (57P03), and no server at all where it was looked for.
TEST_F(ServerStates, RefusedConnectionsAtTheStartAreToldByTheirReason) {
  server->exec("DROP ROLE IF EXISTS comptable");
  server->exec("CREATE ROLE comptable LOGIN PASSWORD 'motdepasse' CONNECTION LIMIT 0");
  const QString existing = server->createDatabase(QStringLiteral("refusals"));
  const int port = server->port();
  struct Case {
    const char* name;
    QStringList args;
    QString said;  // our words
    const char* serverWords;
  };
  const QString nobody = QString::number(testsupport::closedPort());
  const Case cases[] = {
      {"a database that does not exist",
       {"srv=127.0.0.1", QStringLiteral("port=%1").arg(port), "db=absente"},
       "La base de données demandée n'existe pas, ou plus, sur ce serveur : vérifiez son nom "
       "(argument db=) ou demandez à l'administrateur de la base.",
       "database \"absente\" does not exist"},
      {"too many connections",
       {"srv=127.0.0.1", QStringLiteral("port=%1").arg(port), "db=" + existing, "user=comptable",
        "pwd=motdepasse"},
       "Le serveur a atteint le nombre de connexions qu'il accepte : fermez un programme connecté "
       "à la base dont vous n'avez plus besoin, ou réessayez plus tard ; si cela se reproduit, "
       "demandez à l'administrateur de la base d'en accepter davantage (max_connections).",
       "too many connections"},
      {"no server there",
       {"srv=127.0.0.1", "port=" + nobody, "db=" + existing},
       "Le serveur PostgreSQL ne répond pas à l'adresse 127.0.0.1, port " + nobody +
           " : vérifiez les arguments srv= et port=, que le serveur est démarré et qu'il accepte "
           "les connexions de ce poste.",
       "Connection refused"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MessageRecorder rec;
    TDM dm;
    dm.DataModuleCreate(c.args);
    EXPECT_TRUE(dm.terminateRequested());
    ASSERT_EQ(rec.messages.size(), 1u) << rec.texts().join('\n').toStdString();
    const QString told = rec.texts()[0];
    EXPECT_TRUE(told.startsWith("La connexion au serveur PostgreSQL a échoué \r\n public."))
        << told.toStdString();
    EXPECT_TRUE(told.contains("\r\n" + c.said + "\n\n")) << told.toStdString();
    EXPECT_TRUE(told.contains(QLatin1String(c.serverWords))) << told.toStdString();
  }

  // A server shutting down waits for its open sessions and refuses new ones.
  {
    QSqlDatabase open = QSqlDatabase::addDatabase("QPSQL", "last_session");
    open.setHostName("127.0.0.1");
    open.setPort(port);
    open.setUserName("postgres");
    open.setDatabaseName(existing);
    ASSERT_TRUE(open.open());
    server->beginSmartShutdown();
    MessageRecorder rec;
    {
      TDM dm;
      dm.DataModuleCreate(server->args(existing));
      EXPECT_TRUE(dm.terminateRequested());
    }
    ASSERT_EQ(rec.messages.size(), 1u);
    EXPECT_TRUE(rec.texts()[0].contains(
        "\r\nLe serveur n'accepte pas de connexion pour l'instant : il démarre, s'arrête ou se "
        "remet d'un arrêt brutal. Réessayez dans un moment.\n\n"))
        << rec.texts()[0].toStdString();
    EXPECT_TRUE(rec.texts()[0].contains("the database system is shutting down"));
    open.close();
  }
  QSqlDatabase::removeDatabase("last_session");
  server->startAfterShutdown();
  server->exec("DROP ROLE comptable");
}

}  // namespace
