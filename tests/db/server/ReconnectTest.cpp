// A connection the server ended comes back: the action that met the loss is told in French that
// nothing of it was kept and that it must be done again, "Reconnect !" is shown, the session's
// settings are stored again, and the same action then runs. Each way of losing it (an
// administrator's command, a restart of the server, a session idle too long) before each kind of
// action (a search, a table as a screen opens it, a value typed in a table open since before, an
// import, an un-import).
#include "AppTestSupport.h"
#include "PrivateServer.h"
#include "RecordingView.h"
#include "TestSupport.h"
#include "catalogue/FilmColumns.h"
#include "catalogue/FilmSearch.h"
#include "db/Datamodule.h"
#include "db/SqlError.h"
#include "imports/EngineBridge.h"
#include "imports/SacemImportRun.h"
#include "imports/Unimport.h"
#include "widgets/EditTable.h"
#include "widgets/RowsModel.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QSqlQuery>
#include <QThread>
#include <QVariant>

#include <functional>

using testsupport::InFiltersFolder;
using testsupport::MessageRecorder;

namespace {

const QString kLostThenBack = "La connexion au serveur PostgreSQL a été perdue, puis rétablie.";
const QString kNothingKept =
    "L'opération en cours a été interrompue et annulée par le serveur : rien n'en a été "
    "enregistré. Refaites-la.";

QString first(QSqlDatabase db, const QString& sql) {
  QSqlQuery q(db);
  return q.exec(sql) && q.next() ? q.value(0).toString() : QStringLiteral("(failed)");
}

class Reconnect : public ::testing::Test {
 public:
  static void SetUpTestSuite() { server = new PrivateServer(QStringLiteral("pgreconnect")); }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }
  void SetUp() override {
    database = server->createDatabase(QStringLiteral("reconnect"));
    dm = server->startProgram(database);
    openTable = std::make_unique<EditTable>(db(), QStringLiteral("valeursseconde"),
                                            QStringLiteral("ORDER BY periode,iddiffuseur"));
    ASSERT_TRUE(openTable->select());
  }
  void TearDown() override {
    openTable.reset();
    dm.reset();
  }

  QSqlDatabase db() const { return dm->PgConnection1(); }

  // The actions of the screens, each as its screen runs it; what the screen would show, empty
  // when the action ran through.
  struct Action {
    const char* name;
    std::function<QString(Reconnect&)> run;
  };
  QString search() {
    FilmCriteria c;
    c.advertisers = FilmCriteria::Advertisers::All;
    RowsModel model(filmColumns());
    try {
      FilmSearch(db()).run(c, model);
    } catch (const std::exception& e) {
      return exceptionText(e);
    }
    return {};
  }
  QString openValues() {
    // As "Configuration" opens its table: the columns read, then the rows.
    EditTable table(db(), QStringLiteral("valeursseconde"),
                    QStringLiteral("ORDER BY periode,iddiffuseur"));
    return table.select() ? QString() : sqlErrorText(table.lastError());
  }
  QString typeInOpenTable() {
    // A window opened before the loss: a value typed and posted; one refused stays to be posted
    // again.
    if (!openTable->editing()) {
      QString error;
      if (!openTable->appendRow(&error)) return error;
      const int row = openTable->rowCount() - 1;
      openTable->setData(openTable->index(row, openTable->fieldIndex("periode")), 640 + row);
      openTable->setData(openTable->index(row, openTable->fieldIndex("dep")), 0.5);
    }
    QString error;
    return openTable->post(&error) ? QString() : error;
  }
  QString importStatement() {
    const InFiltersFolder cwd;
    RecordingView view;
    SacemImportRun run(db(), view);
    run.run(testsupport::sourceDir() + "/samples/diffusions-sacem.xlsx", makeEngineBridge);
    if (run.lastCommitted()) lastImport = run.importId();
    return view.messages.join('\n');
  }
  QString unimportLast() {
    try {
      unimport(db(), lastImport, {});
    } catch (const std::exception& e) {
      return exceptionText(e);
    }
    return {};
  }

  static PrivateServer* server;
  QString database;
  std::unique_ptr<TDM> dm;
  std::unique_ptr<EditTable> openTable;  // "Configuration" open since the start
  int lastImport = 0;
};
PrivateServer* Reconnect::server = nullptr;

TEST_F(Reconnect, EachLossBeforeEachActionIsToldAndTheActionThenRuns) {
  struct Loss {
    const char* name;
    std::function<void(Reconnect&)> lose;
    const char* why;  // what the message says of it
  };
  const Loss losses[] = {
      {"an administrator ends the session",
       [](Reconnect& t) {
         t.server->exec(
             "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE application_name "
             "LIKE 'Vornel%'");
       },
       "Le serveur a mis fin à la session"},
      {"the server restarts", [](Reconnect& t) { t.server->restart(); },
       "Le serveur a mis fin à la session"},
      {"the session stays idle too long",
       [](Reconnect& t) {
         QSqlQuery q(t.db());
         ASSERT_TRUE(q.exec("SET idle_session_timeout = '200ms'"));
         QThread::msleep(600);
       },
       "Le serveur a fermé la session, restée inactive plus longtemps qu'il ne le permet"},
  };
  const Action actions[] = {
      {"the film search", &Reconnect::search},
      {"the per-second values' table", &Reconnect::openValues},
      {"a value typed in a table open since before", &Reconnect::typeInOpenTable},
      {"a statement's import", &Reconnect::importStatement},
      {"the un-import", &Reconnect::unimportLast},
  };
  for (const Loss& loss : losses) {
    for (const Action& action : actions) {
      SCOPED_TRACE(std::string(loss.name) + ", then " + action.name);
      const QString before = server->exec(
          "SELECT (SELECT count(*) FROM diffusions) || ' ' || (SELECT count(*) FROM "
          "valeursseconde)",
          database);
      MessageRecorder rec;
      loss.lose(*this);
      const QString told = action.run(*this);
      EXPECT_TRUE(told.startsWith(kLostThenBack + ' ' + QString::fromUtf8(loss.why)))
          << told.toStdString();
      EXPECT_TRUE(told.contains(kNothingKept)) << told.toStdString();
      EXPECT_TRUE(told.contains("La base de données signale une erreur : FATAL:"))
          << told.toStdString();
      EXPECT_FALSE(told.contains("Unable to find table")) << told.toStdString();
      EXPECT_EQ(rec.texts(), QStringList{"Reconnect !"});
      EXPECT_EQ(server->exec("SELECT (SELECT count(*) FROM diffusions) || ' ' || (SELECT count(*) "
                             "FROM valeursseconde)",
                             database),
                before);
      // The same action again runs, on the session opened again with its settings.
      EXPECT_EQ(action.run(*this), QString());
      EXPECT_EQ(first(db(),
                      "SELECT current_setting('myvars.owner') || ' ' || "
                      "current_setting('myvars.schema') || ' ' || "
                      "current_setting('search_path') || ' ' || current_setting('DateStyle')"),
                "postgres public \"public\" ISO, MDY");
      EXPECT_EQ(rec.texts(), QStringList{"Reconnect !"});
    }
  }
}

// A server that is down when the loss is met: the action says the connection could not be made
// again and why; once the server is back, the next action opens it and is told so, and the one
// after it runs.
TEST_F(Reconnect, AServerStillDownIsToldUntilItIsBack) {
  MessageRecorder rec;
  server->stop();
  QString told = search();
  EXPECT_TRUE(
      told.startsWith("La connexion au serveur PostgreSQL a été perdue et n'a pas pu être "
                      "rétablie. Le serveur a mis fin à la session"))
      << told.toStdString();
  EXPECT_TRUE(told.contains("Le serveur PostgreSQL ne répond pas à l'adresse 127.0.0.1, port " +
                            QString::number(server->port())))
      << told.toStdString();
  EXPECT_TRUE(told.contains("Refaites-la dans un moment")) << told.toStdString();
  EXPECT_TRUE(rec.texts().isEmpty());
  // Still down: said again, never an empty message.
  told = openValues();
  EXPECT_TRUE(told.contains("n'a pas pu être rétablie")) << told.toStdString();
  server->start();
  told = openValues();
  EXPECT_TRUE(told.startsWith(kLostThenBack)) << told.toStdString();
  EXPECT_EQ(rec.texts(), QStringList{"Reconnect !"});
  EXPECT_EQ(openValues(), QString());
  EXPECT_EQ(search(), QString());
}

}  // namespace
