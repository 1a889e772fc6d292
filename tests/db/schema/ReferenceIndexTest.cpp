// The index step after the designed schema steps: every column that refers to another table gets
// an index, on an old base as on a new one; a base that has them is not touched; and an un-import
// deletes and refuses exactly as it did without them.
#include "AppTestSupport.h"
#include "db/Datamodule.h"
#include "imports/Unimport.h"

#include <gtest/gtest.h>

#include <QSqlQuery>

using testsupport::MessageRecorder;
using testsupport::ScratchDatabase;

namespace {

const QStringList kReferenceIndexes = {"ix_annonceurs_idimport",
                                       "ix_codesfilms_idimport",
                                       "ix_codesrubriquesdiffuseurs_iddiffuseur",
                                       "ix_diffuseurs_idimport",
                                       "ix_diffusions_iddiffuseur",
                                       "ix_diffusions_idannonceur",
                                       "ix_diffusions_idimport",
                                       "ix_films_idannonceur",
                                       "ix_films_idimport",
                                       "ix_libellesdiffuseurs_iddiffuseur",
                                       "ix_valeursseconde_iddiffuseur",
                                       "ix_valeursseconde_idimport"};

QStringList startLines() {
  QStringList lines{"Connexion établie"};
  for (const char* t :
       {"Imports", "Annonceurs", "Diffuseurs", "LibellesDiffuseurs", "CodesRubriquesDiffuseurs",
        "Films", "CodesFilms", "CodesFilms", "Diffusions", "Diffusions", "ValeursSeconde"})
    lines << QStringLiteral("Mise à jour de ") + QLatin1String(t);
  return lines;
}

struct Start {
  std::unique_ptr<MessageRecorder> messages = std::make_unique<MessageRecorder>();
  std::unique_ptr<TDM> dm = std::make_unique<TDM>();
  explicit Start(const QStringList& args) { dm->DataModuleCreate(args); }
};

// The foreign keys of the schema whose referring column leads no index of its table: each
// delete of a referred row reads that whole table once.
QStringList unindexedReferences(const ScratchDatabase& db) {
  return db.column(
      "SELECT c.conrelid::regclass || '.' || a.attname FROM pg_constraint c JOIN pg_attribute a "
      "ON a.attrelid = c.conrelid AND a.attnum = c.conkey[1] WHERE c.contype = 'f' AND "
      "c.connamespace = 'public'::regnamespace AND NOT EXISTS (SELECT 1 FROM pg_index i WHERE "
      "i.indrelid = c.conrelid AND i.indkey[0] = c.conkey[1]) ORDER BY 1");
}

// The base an older program left: the designed schema, without the step's indexes.
void dropReferenceIndexes(const ScratchDatabase& db) {
  for (const QString& index : kReferenceIndexes) db.exec("DROP INDEX " + index);
}

QStringList referenceIndexes(const ScratchDatabase& db) {
  return db.column(
      "SELECT indexname || ' ' || indexdef FROM pg_indexes WHERE schemaname = 'public' AND "
      "indexname LIKE 'ix\\_%' AND indexname NOT IN ('ix_codesfilms_idfilm', "
      "'ix_diffusions_idfilm', 'ix_vs_unique') ORDER BY 1");
}

TEST(ReferenceIndexes, AnOldBaseGetsOneOnEveryReferringColumnAndTheSameLines) {
  ScratchDatabase db;
  { Start first(db.args()); }
  dropReferenceIndexes(db);
  ASSERT_EQ(unindexedReferences(db).size(), 12);
  Start start(db.args());
  EXPECT_TRUE(start.messages->messages.empty()) << start.messages->texts().join('\n').toStdString();
  EXPECT_EQ(start.dm->infoLines(), startLines());
  EXPECT_EQ(unindexedReferences(db), QStringList());
  const QStringList indexes = referenceIndexes(db);
  ASSERT_EQ(indexes.size(), kReferenceIndexes.size()) << indexes.join('\n').toStdString();
  EXPECT_EQ(indexes[6].toStdString(),
            "ix_diffusions_idimport CREATE INDEX ix_diffusions_idimport ON public.diffusions USING "
            "btree (idimport)");
  // Owned by the owner role, as every object of the schema.
  EXPECT_EQ(db.column("SELECT DISTINCT tableowner FROM pg_tables WHERE schemaname = 'public'"),
            QStringList{"postgres"});
}

TEST(ReferenceIndexes, AColumnAnOldBaseLacksIsLeftWithoutOne) {
  ScratchDatabase db;
  db.exec(
      "CREATE TABLE diffusions (iddiffusion SERIAL PRIMARY KEY, idfilm INTEGER, periode "
      "INTEGER)");
  Start start(db.args());
  EXPECT_TRUE(start.messages->messages.empty()) << start.messages->texts().join('\n').toStdString();
  EXPECT_EQ(db.column("SELECT indexname FROM pg_indexes WHERE tablename = 'diffusions' ORDER BY 1"),
            QStringList({"diffusions_pkey", "ix_diffusions_idfilm"}));
  EXPECT_EQ(db.scalar("SELECT count(*) FROM pg_indexes WHERE indexname = 'ix_films_idannonceur'"),
            "1");
}

TEST(ReferenceIndexes, ACurrentBaseIsNotTouchedWhileAnotherUserHoldsEveryTable) {
  ScratchDatabase db;
  { Start first(db.args()); }
  const QStringList before = db.column(
      "SELECT indexrelid::text FROM pg_index i JOIN pg_class c ON c.oid = i.indrelid "
      "WHERE c.relnamespace = 'public'::regnamespace ORDER BY 1");
  // Any DDL of the steps would wait for this transaction, say so, and give up.
  QSqlDatabase other = db.db();
  ASSERT_TRUE(other.transaction());
  QSqlQuery lock(other);
  ASSERT_TRUE(
      lock.exec("LOCK TABLE imports, annonceurs, diffuseurs, libellesdiffuseurs, "
                "codesrubriquesdiffuseurs, films, codesfilms, diffusions, valeursseconde IN SHARE "
                "ROW EXCLUSIVE MODE"));
  {
    Start start(db.args());
    EXPECT_TRUE(start.messages->messages.empty())
        << start.messages->texts().join('\n').toStdString();
    EXPECT_EQ(start.dm->infoLines(), startLines());
  }
  other.rollback();
  EXPECT_EQ(db.column("SELECT indexrelid::text FROM pg_index i JOIN pg_class c ON c.oid = "
                      "i.indrelid WHERE c.relnamespace = 'public'::regnamespace ORDER BY 1"),
            before);
}

// Two imports: the first's advertisers, films, broadcasters and labels, the second's own
// advertiser, films with codes and broadcasts on the first's broadcasters, and one broadcast of
// the first import on the second's film (which keeps the second from being undone until it goes).
void seedTwoImports(const ScratchDatabase& db) {
  db.exec("INSERT INTO imports (idimport, nom) VALUES (1, 'Import 1'), (2, 'Import 2')");
  db.exec(
      "INSERT INTO annonceurs (idannonceur, idimport, nomoriginal, nom) VALUES (1, 1, 'A', 'A'), "
      "(2, 2, 'B', 'B')");
  db.exec("INSERT INTO diffuseurs (iddiffuseur, idimport, nom) VALUES (1, 1, 'TF1'), (2, 1, 'M6')");
  db.exec("INSERT INTO libellesdiffuseurs (iddiffuseur, libelle) VALUES (1, 'TF1'), (2, 'M6')");
  db.exec(
      "INSERT INTO films (idfilm, idimport, idannonceur, titresacem, duree, documentesacem) VALUES "
      "(1, 1, 1, 'Un', 30, false), (2, 2, 2, 'Deux', 20, false), (3, 2, 2, 'Trois', 10, false)");
  db.exec(
      "INSERT INTO codesfilms (idimport, idfilm, codetype, code) VALUES (1, 1, 'SACEM', 'S1'), "
      "(2, 2, 'SACEM', 'S2'), (2, 3, 'SACEM', 'S3')");
  db.exec(
      "INSERT INTO diffusions (idimport, iddiffuseur, idannonceur, idfilm, periode) VALUES "
      "(1, 1, 1, 1, 630), (2, 1, 2, 2, 630), (2, 2, 2, 3, 631), (1, 2, 2, 3, 631)");
}

QStringList rows(const ScratchDatabase& db) {
  QStringList out;
  for (const char* t : {"imports", "annonceurs", "diffuseurs", "libellesdiffuseurs", "films",
                        "codesfilms", "diffusions"})
    out << QString(t) + " " + db.scalar(QStringLiteral("SELECT count(*) FROM %1").arg(t));
  return out;
}

// What an un-import said and what it left, one line each.
QStringList unimportOutcome(const ScratchDatabase& db, TDM& dm, int idImport) {
  QStringList outcome;
  try {
    unimport(dm.PgConnection1(), idImport, {});
    outcome << "done";
  } catch (const std::exception& e) {
    outcome << QString::fromUtf8(e.what());
  }
  return outcome + rows(db);
}

TEST(ReferenceIndexes, AnUnimportDeletesAndRefusesAsItDidWithoutThem) {
  QList<QStringList> outcomes;
  for (const bool indexed : {false, true}) {
    SCOPED_TRACE(indexed);
    ScratchDatabase db;
    Start start(db.args());
    if (!indexed) dropReferenceIndexes(db);
    seedTwoImports(db);
    // Refused while a broadcast of the first import shows the second's film, then done.
    QStringList outcome = unimportOutcome(db, *start.dm, 2);
    db.exec("DELETE FROM diffusions WHERE idimport = 1 AND idfilm = 3");
    outcome += unimportOutcome(db, *start.dm, 2);
    outcomes << outcome;
  }
  EXPECT_EQ(outcomes[1], outcomes[0]);
  EXPECT_FALSE(outcomes[0][0] == "done") << outcomes[0][0].toStdString();
  EXPECT_EQ(outcomes[0].mid(8),
            QStringList({"done", "imports 1", "annonceurs 1", "diffuseurs 2",
                         "libellesdiffuseurs 2", "films 1", "codesfilms 1", "diffusions 1"}));
}

}  // namespace
