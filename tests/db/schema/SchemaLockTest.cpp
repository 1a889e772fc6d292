// Two programs starting at once on one base, and a start that meets another user's open
// transaction: the schema steps run one program after the other (the second waits, saying so,
// then finds every table), and a schema statement that waits for a table another user holds
// gives up after its lock_timeout, says so in French and goes on as a failed step does.
#include "AppTestSupport.h"
#include "PgTestDb.h"
#include "SchemaTables.h"
#include "TestSupport.h"
#include "db/Datamodule.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSqlQuery>

using testsupport::MessageRecorder;
using testsupport::ScratchDatabase;

namespace {

QStringList tables(const ScratchDatabase& db) {
  return db.column(
      "SELECT table_name FROM information_schema.tables WHERE table_schema = 'public' AND "
      "table_type = 'BASE TABLE' ORDER BY 1");
}

// What a complete schema holds besides its tables: the completed columns and the indexes.
QString completions(const ScratchDatabase& db) {
  return db.scalar(
      "SELECT (SELECT count(*) FROM information_schema.columns WHERE table_schema = 'public' AND "
      "column_name IN ('observe', 'nomdiffuseur', 'coderubrique') AND table_name IN "
      "('annonceurs', 'diffusions', 'valeursseconde')) || ' ' || (SELECT count(*) FROM pg_indexes "
      "WHERE schemaname = 'public' AND indexname IN ('ix_codesfilms_idfilm', "
      "'ix_diffusions_idfilm', 'ix_vs_unique'))");
}

// The program's start-up in a process of its own (the application runner), on `db`.
class ProgramStart {
 public:
  explicit ProgramStart(const ScratchDatabase& db) {
    process_.setProgram(testsupport::binaryDir() + "/tests/tools/appcheck");
    process_.setArguments(QStringList{"start"} + db.args());
    process_.start();
  }
  // The lines it printed, once it has ended; its exit status.
  int finish() {
    process_.waitForFinished(-1);
    while (process_.canReadLine()) lines_ << readLine();
    return process_.exitCode();
  }
  // Waits for a line of its output.
  bool waitFor(const QString& key, const QString& text) {
    for (;;) {
      while (process_.canReadLine()) {
        lines_ << readLine();
        if (lines_.last().value(key).toString() == text) return true;
      }
      if (process_.state() == QProcess::NotRunning) return false;
      process_.waitForReadyRead(100);
    }
  }
  QStringList said(const QString& key) const {
    QStringList out;
    for (const QJsonObject& l : lines_)
      if (l.contains(key)) out << l.value(key).toString();
    return out;
  }
  QString output() {
    QStringList out;
    for (const QJsonObject& l : lines_) out << QJsonDocument(l).toJson(QJsonDocument::Compact);
    return out.join('\n') + QString::fromUtf8(process_.readAllStandardError());
  }

 private:
  QJsonObject readLine() { return QJsonDocument::fromJson(process_.readLine()).object(); }
  QProcess process_;
  QList<QJsonObject> lines_;
};

const QString kWaitsForTheOther =
    "Un autre utilisateur met à jour la base : attente de la fin de sa mise à jour";

TEST(SchemaLock, TwoStartsAtOnceOnAnEmptyBaseEachEndWithEveryTableAndNoError) {
  qputenv("PGPASSWORD", testsupport::pgPassword().toUtf8());
  for (int round = 1; round <= 20; ++round) {
    SCOPED_TRACE(round);
    ScratchDatabase db(QStringLiteral("twostarts"));
    ProgramStart first(db);
    ProgramStart second(db);
    for (ProgramStart* start : {&first, &second}) {
      EXPECT_EQ(start->finish(), 0) << start->output().toStdString();
      EXPECT_TRUE(start->said("messagebox").isEmpty()) << start->output().toStdString();
      EXPECT_TRUE(start->said("error").isEmpty()) << start->output().toStdString();
      EXPECT_EQ(start->said("splash").filter("Mise à jour de ").size(), 11)
          << start->output().toStdString();
      EXPECT_EQ(start->said("tls"), QStringList{"false"});
    }
    EXPECT_EQ(tables(db), kTables);
    EXPECT_EQ(completions(db), "3 3");
  }
}

TEST(SchemaLock, AStartWaitsForTheOtherUsersSchemaStepsAndSaysSo) {
  qputenv("PGPASSWORD", testsupport::pgPassword().toUtf8());
  ScratchDatabase db(QStringLiteral("waits"));
  // Another program in its schema steps.
  db.exec(QStringLiteral("SELECT pg_advisory_lock(%1)").arg(kSchemaLockKey));
  ProgramStart start(db);
  ASSERT_TRUE(start.waitFor("splash", kWaitsForTheOther)) << start.output().toStdString();
  EXPECT_EQ(start.said("splash"), (QStringList{"Connexion établie", kWaitsForTheOther}));
  EXPECT_TRUE(tables(db).isEmpty());
  db.exec(QStringLiteral("SELECT pg_advisory_unlock(%1)").arg(kSchemaLockKey));
  EXPECT_EQ(start.finish(), 0) << start.output().toStdString();
  EXPECT_TRUE(start.said("messagebox").isEmpty()) << start.output().toStdString();
  EXPECT_EQ(tables(db), kTables);
}

// An upgrade behind another user's open transaction: a completion (a column) is given up after
// its wait, with its own message, and the other steps run; a table that cannot be created ends
// the steps, as any other failing statement does. The next start makes what was left.
TEST(SchemaLock, AnUpgradeBehindAnOpenTransactionSaysItWaitedAndGoesOn) {
  struct Case {
    const char* name;
    const char* undo;  // what the base lacks
    const char* held;  // what the other user's transaction holds
    const char* waitLine;
    MessageKind kind;  // how it is told
    QString told;      // the end of the message: the Part's own words with the server's
    bool laterStepsRun;
  };
  const Case cases[] = {
      {"a column to add", "ALTER TABLE annonceurs DROP COLUMN observe",
       "SELECT count(*) FROM annonceurs",
       "Mise à jour de Annonceurs : un autre utilisateur de la base s'en sert, attente de sa fin",
       MessageKind::Information,
       "Annonceurs : AddColumn(observe,BOOLEAN DEFAULT FALSE) : ERROR:  canceling statement due "
       "to lock timeout",
       true},
      {"a table to create", "DROP TABLE codesrubriquesdiffuseurs",
       "LOCK TABLE diffuseurs IN ROW EXCLUSIVE MODE",
       "Mise à jour de CodesRubriquesDiffuseurs : un autre utilisateur de la base s'en sert, "
       "attente de sa fin",
       MessageKind::Error, "ERROR:  canceling statement due to lock timeout", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDatabase db(QStringLiteral("upgrade"));
    {
      MessageRecorder quiet;
      TDM first;
      first.DataModuleCreate(db.args());
    }
    db.exec(QString::fromLatin1(c.undo));
    db.exec("DROP INDEX ix_vs_unique");  // made again by the last step, when it runs
    QSqlDatabase other = testsupport::openDatabase(db.name(), QStringLiteral("other_user"));
    ASSERT_TRUE(other.transaction());
    QSqlQuery hold(other);
    ASSERT_TRUE(hold.exec(QString::fromLatin1(c.held)));
    {
      MessageRecorder rec;
      TDM dm;
      dm.DataModuleCreate(db.args());
      EXPECT_FALSE(dm.terminateRequested());
      EXPECT_TRUE(dm.infoLines().contains(QString::fromUtf8(c.waitLine)))
          << dm.infoLines().join('\n').toStdString();
      ASSERT_EQ(rec.messages.size(), 1u) << rec.texts().join('\n').toStdString();
      EXPECT_EQ(rec.messages[0].first, c.kind);
      EXPECT_TRUE(rec.texts()[0].startsWith(
          "Un autre utilisateur de la base se servait de cette table, et la mise à jour a cessé "
          "de l'attendre pour ne pas le retenir davantage : elle n'a pas été faite. Elle sera "
          "tentée de nouveau au prochain démarrage du programme.\n\n"))
          << rec.texts()[0].toStdString();
      EXPECT_TRUE(rec.texts()[0].endsWith(c.told)) << rec.texts()[0].toStdString();
      EXPECT_EQ(db.scalar("SELECT count(*) FROM pg_indexes WHERE indexname = 'ix_vs_unique'"),
                c.laterStepsRun ? "1" : "0");
      // The session has its own lock_timeout and role again.
      QSqlQuery q(dm.PgConnection1());
      ASSERT_TRUE(q.exec("SELECT current_setting('lock_timeout') || ' ' || current_user") &&
                  q.next());
      EXPECT_EQ(q.value(0).toString(), "0 postgres");
    }
    other.rollback();
    other.close();
    other = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("other_user"));
    MessageRecorder rec;
    TDM again;
    again.DataModuleCreate(db.args());
    EXPECT_TRUE(rec.messages.empty()) << rec.texts().join('\n').toStdString();
    EXPECT_EQ(tables(db), kTables);
    EXPECT_EQ(completions(db), "3 3");
  }
}

}  // namespace
