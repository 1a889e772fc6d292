// A connection lost while COMMIT is under way leaves the action's fate unknown: the server may
// have written it just before the session ended. Each action that commits is told so, never that
// nothing of it was kept, whether the server rolled it back (ended while a check deferred to the
// commit runs) or kept it (ended once the commit is written, while it waits for a standby).
#include "AppTestSupport.h"
#include "PrivateServer.h"
#include "RecordingView.h"
#include "TestSupport.h"
#include "catalogue/Diffuseurs.h"
#include "db/Datamodule.h"
#include "db/SqlError.h"
#include "imports/EngineBridge.h"
#include "imports/SacemImportRun.h"
#include "imports/Unimport.h"
#include "imports/ValeursSecondeImportRun.h"
#include "widgets/EditTable.h"
#include "widgets/RecordWrite.h"

#include <gtest/gtest.h>

#include <QSqlQuery>
#include <QVariant>

#include <libpq-fe.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

using testsupport::InFiltersFolder;
using testsupport::MessageRecorder;

namespace {

const QString kMaybeKept =
    "Sa réponse n'est pas parvenue : le serveur a pu garder l'opération "
    "comme l'annuler.";

// Ends the program's session from a connection of its own, once that session waits on
// `waitEvent`: the moment its COMMIT is under way.
class EndSessionAt {
 public:
  EndSessionAt(int port, const QString& database, const char* waitEvent)
      : thread_([this, port, db = database.toStdString(), event = std::string(waitEvent)] {
          const std::string conninfo =
              "host=127.0.0.1 port=" + std::to_string(port) + " dbname=postgres user=postgres";
          PGconn* c = PQconnectdb(conninfo.c_str());
          const char* params[] = {db.c_str(), event.c_str()};
          while (!stop_ && PQstatus(c) == CONNECTION_OK) {
            PGresult* r = PQexecParams(c,
                                       "SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                                       "WHERE datname = $1 AND application_name LIKE 'Vornel%' "
                                       "AND wait_event = $2",
                                       2, nullptr, params, nullptr, nullptr, 0);
            const bool hit = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0;
            PQclear(r);
            if (hit) {
              ended_ = true;
              break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
          }
          PQfinish(c);
        }) {}
  ~EndSessionAt() { join(); }
  // Whether it ended the session; the watch stops there.
  bool join() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    return ended_;
  }

 private:
  std::atomic<bool> stop_{false};
  std::atomic<bool> ended_{false};
  std::thread thread_;
};

class CommitLoss : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    server = new PrivateServer(QStringLiteral("pgcommitloss"));
    // A standby that never comes: a session asking for synchronous commit waits after its
    // commit is written, every other one commits as usual.
    server->exec("ALTER SYSTEM SET synchronous_standby_names = 'vornel_no_standby'");
    server->exec("ALTER SYSTEM SET synchronous_commit = 'local'");
    server->exec("SELECT pg_reload_conf()");
  }
  static void TearDownTestSuite() {
    delete server;
    server = nullptr;
  }

  QSqlDatabase db() const { return dm->PgConnection1(); }

  void startOnNewDatabase() {
    dm.reset();
    database = server->createDatabase(QStringLiteral("commitloss"));
    dm = server->startProgram(database);
    // A check deferred to the commit that sleeps there when the session asks for it.
    server->exec(
        "CREATE FUNCTION sleep_at_commit() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN IF "
        "current_setting('vornel_test.sleep_at_commit', true) = 'on' THEN PERFORM pg_sleep(60); "
        "END IF; RETURN NULL; END $$",
        database);
    for (const char* table : {"imports", "diffuseurs", "annonceurs", "valeursseconde"})
      server->exec(QStringLiteral("CREATE CONSTRAINT TRIGGER sleep_at_commit AFTER INSERT OR "
                                  "UPDATE OR DELETE ON %1 DEFERRABLE INITIALLY DEFERRED FOR "
                                  "EACH ROW EXECUTE FUNCTION sleep_at_commit()")
                       .arg(table),
                   database);
    // Two broadcasters of no import, for a merge.
    server->exec("INSERT INTO diffuseurs (nom) VALUES ('Fusion A'), ('Fusion B')", database);
  }

  QString contents() {
    return server->exec(
        "SELECT (SELECT count(*) FROM imports) || ' ' || (SELECT count(*) FROM diffusions) || ' "
        "' || (SELECT count(*) FROM valeursseconde) || ' ' || (SELECT count(*) FROM diffuseurs) "
        "|| ' ' || (SELECT md5(string_agg(nom, ',' ORDER BY idannonceur)) FROM annonceurs)",
        database);
  }

  int importStatement(RecordingView& view) {
    const InFiltersFolder cwd;
    SacemImportRun run(db(), view);
    run.run(testsupport::sourceDir() + "/samples/diffusions-sacem.xlsx", makeEngineBridge);
    return run.lastCommitted() ? run.importId() : 0;
  }

  static PrivateServer* server;
  QString database;
  std::unique_ptr<TDM> dm;
};
PrivateServer* CommitLoss::server = nullptr;

TEST_F(CommitLoss, EachActionLostDuringItsCommitIsToldItMayHaveBeenKept) {
  struct Ending {
    const char* name;
    const char* setting;    // asked by the program's session just before the action
    const char* waitEvent;  // where the session is ended
    bool kept;              // whether the server wrote the action
  };
  const Ending endings[] = {
      {"ended while a check deferred to the commit runs", "SET vornel_test.sleep_at_commit = 'on'",
       "PgSleep", false},
      {"ended once the commit is written", "SET synchronous_commit = 'on'", "SyncRep", true},
  };
  // Each action as its screen runs it, after the statement was imported; what it tells.
  struct Action {
    const char* name;
    std::function<QString(CommitLoss&, int idImport)> run;
  };
  const Action actions[] = {
      {"a statement's import",
       [](CommitLoss& t, int) {
         RecordingView view;
         t.importStatement(view);
         EXPECT_FALSE(view.outcomes.isEmpty());
         if (!view.outcomes.isEmpty()) {
           EXPECT_FALSE(view.outcomes.last().succeeded);
           EXPECT_TRUE(view.outcomes.last().status.startsWith("Import peut-être enregistré"))
               << view.outcomes.last().status.toStdString();
         }
         return view.messages.join('\n');
       }},
      {"a per-second values' import",
       [](CommitLoss& t, int) {
         const InFiltersFolder cwd;
         RecordingView view;
         ValeursSecondeImportRun run(t.db(), view);
         run.run(testsupport::sourceDir() + "/samples/valeurs-seconde-630.csv", makeEngineBridge);
         EXPECT_FALSE(run.lastCommitted());
         return view.messages.join('\n');
       }},
      {"the un-import",
       [](CommitLoss& t, int idImport) {
         try {
           unimport(t.db(), idImport, {});
         } catch (const CommitUnknownError& e) {
           return e.message();
         } catch (const std::exception& e) {
           return "(not told as unknown) " + exceptionText(e);
         }
         return QString();
       }},
      {"the broadcasters' merge",
       [](CommitLoss& t, int) {
         const QStringList ids =
             t.server
                 ->exec(
                     "SELECT string_agg(iddiffuseur::text, ',' ORDER BY nom) FROM diffuseurs "
                     "WHERE nom LIKE 'Fusion %'",
                     t.database)
                 .split(',');
         try {
           Diffuseurs(t.db()).merge(ids[0].toInt(), {ids[0].toInt(), ids[1].toInt()});
         } catch (const CommitUnknownError& e) {
           return e.message();
         } catch (const std::exception& e) {
           return "(not told as unknown) " + exceptionText(e);
         }
         return QString();
       }},
      {"an advertiser's record saved",
       [](CommitLoss& t, int) {
         const QString id = t.server->exec("SELECT min(idannonceur) FROM annonceurs", t.database);
         const QString nom =
             t.server->exec("SELECT nom FROM annonceurs WHERE idannonceur = " + id, t.database);
         RecordWriter w(t.db(), "annonceurs", "idannonceur", {"cet annonceur", false, false});
         try {
           w.update(id.toInt(), {{"nom", "Nom", nom, nom + " (renommé)"}});
         } catch (const CommitUnknownError& e) {
           EXPECT_TRUE(e.message().contains("Fermez la fiche avec « Annuler » et rouvrez-la"));
           return e.message();
         } catch (const std::exception& e) {
           return "(not told as unknown) " + exceptionText(e);
         }
         return QString();
       }},
      {"a per-second value typed in its table",
       [](CommitLoss& t, int) {
         EditTable table(t.db(), "valeursseconde", "ORDER BY periode,iddiffuseur");
         EXPECT_TRUE(table.select());
         QString error;
         EXPECT_TRUE(table.appendRow(&error)) << error.toStdString();
         const int row = table.rowCount() - 1;
         table.setData(table.index(row, table.fieldIndex("periode")), 640);
         table.setData(table.index(row, table.fieldIndex("dep")), 0.5);
         EXPECT_FALSE(table.post(&error));
         return error;
       }},
  };
  for (const Ending& ending : endings) {
    for (const Action& action : actions) {
      SCOPED_TRACE(std::string(action.name) + ", " + ending.name);
      startOnNewDatabase();
      RecordingView first;
      const int idImport = importStatement(first);
      ASSERT_GT(idImport, 0) << first.messages.join('\n').toStdString();
      const QString before = contents();
      MessageRecorder rec;
      {
        QSqlQuery q(db());
        ASSERT_TRUE(q.exec(ending.setting));
      }
      EndSessionAt end(server->port(), database, ending.waitEvent);
      const QString told = action.run(*this, idImport);
      ASSERT_TRUE(end.join()) << "the session never waited there; told: " << told.toStdString();
      EXPECT_TRUE(
          told.contains("La connexion au serveur PostgreSQL a été perdue pendant que le serveur "
                        "enregistrait l'opération, puis rétablie."))
          << told.toStdString();
      EXPECT_TRUE(told.contains(kMaybeKept)) << told.toStdString();
      EXPECT_FALSE(told.contains("rien n'en a été enregistré")) << told.toStdString();
      EXPECT_FALSE(told.contains("Rien n'a été")) << told.toStdString();
      EXPECT_FALSE(told.contains("(not told as unknown)")) << told.toStdString();
      if (ending.kept)
        EXPECT_NE(contents(), before);
      else
        EXPECT_EQ(contents(), before);
      EXPECT_EQ(rec.texts(), QStringList{"Reconnect !"});
      // The connection opened again serves the next action.
      EXPECT_EQ(server->exec("SELECT count(*) FROM pg_stat_activity WHERE application_name LIKE "
                             "'Vornel%' AND datname = current_database()",
                             database),
                "1");
    }
  }
  dm.reset();
}

}  // namespace
