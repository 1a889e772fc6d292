/*
 * Runs the program's start-up (DataModuleCreate) on scratch databases and checks what its schema
 * steps leave: tables, columns with their types and defaults, indexes, foreign keys, the progress
 * lines and any message raised. Start bundles a MessageRecorder with the data module; members are
 * built in declaration order and destroyed in reverse, so the recorder exists before the start-up
 * runs in the constructor and outlives the data module. Most tests first shape the database,
 * partly built, conflicting or with odd names, and then check that what is missing is added, that
 * failures are reported with their kind, and that the login role is back afterwards. The
 * Connection tests check the session settings made at connect time and the failures that end the
 * program.
 */
#include "AppTestSupport.h"
#include "db/Datamodule.h"
#include "SchemaTables.h"

#include <gtest/gtest.h>

#include <QSqlQuery>

using testsupport::MessageRecorder;
using testsupport::ScratchDatabase;

namespace {

// One connect line, then one "Mise à jour de" line per step: CodesFilms and Diffusions each appear
// twice, so a full start prints eleven step lines.
QStringList expectedLines() {
  QStringList lines{"Connexion établie"};
  for (const char* t :
       {"Imports", "Annonceurs", "Diffuseurs", "LibellesDiffuseurs", "CodesRubriquesDiffuseurs",
        "Films", "CodesFilms", "CodesFilms", "Diffusions", "Diffusions", "ValeursSeconde"})
    lines << QStringLiteral("Mise à jour de ") + QLatin1String(t);
  return lines;
}

// What a start leaves behind: every column with its type and default, and every index.
QStringList schemaSnapshot(const ScratchDatabase& db, const QString& schema = "public") {
  // Each column becomes "table.column type default nullable", with "-" for no default, as in
  // "valeursseconde.idimport integer - YES"; ordering by table and position lets two snapshots be
  // compared line by line.
  QStringList rows = db.column(
      "SELECT table_name || '.' || column_name || ' ' || data_type || ' ' || "
      "coalesce(column_default, '-') || ' ' || is_nullable FROM information_schema.columns "
      "WHERE table_schema = '" +
      schema + "' ORDER BY table_name, ordinal_position");
  // Index definitions follow the columns, ordered by index name.
  rows << db.column("SELECT indexdef FROM pg_indexes WHERE schemaname = '" + schema +
                    "' ORDER BY indexname");
  return rows;
}

struct Start {
  std::unique_ptr<MessageRecorder> messages = std::make_unique<MessageRecorder>();
  std::unique_ptr<TDM> dm = std::make_unique<TDM>();
  explicit Start(const QStringList& args) { dm->DataModuleCreate(args); }
};

// The first start builds the schema from nothing; the second must change nothing, so its snapshot
// must equal the first.
TEST(Schema, EmptyDatabaseGetsEverythingAndASecondStartChangesNothing) {
  ScratchDatabase db;
  QStringList firstSnapshot;
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    Start start(db.args());
    EXPECT_TRUE(start.messages->messages.empty())
        << start.messages->texts().join('\n').toStdString();
    EXPECT_FALSE(start.dm->terminateRequested());
    EXPECT_EQ(start.dm->infoLines(), expectedLines());
    EXPECT_EQ(db.column("SELECT table_name FROM information_schema.tables WHERE table_schema = "
                        "'public' AND table_type = 'BASE TABLE' ORDER BY 1"),
              kTables);
    const QStringList snapshot = schemaSnapshot(db);
    // In run 0 the snapshot is compared with itself; the comparison that counts is the one in run
    // 1.
    if (run == 0) firstSnapshot = snapshot;
    EXPECT_EQ(snapshot, firstSnapshot);
  }
  const QString joined = firstSnapshot.join('\n');
  // Spot checks in snapshot form: observe gets a false default, idimport and coderubrique have no
  // default and accept NULL, and documentesacem is NOT NULL.
  EXPECT_TRUE(joined.contains("annonceurs.observe boolean false YES"));
  EXPECT_TRUE(joined.contains("valeursseconde.idimport integer - YES"));
  EXPECT_TRUE(joined.contains("valeursseconde.coderubrique character varying - YES"));
  EXPECT_TRUE(joined.contains("films.documentesacem boolean - NO"));
  EXPECT_TRUE(joined.contains(
      "CREATE INDEX ix_codesfilms_idfilm ON public.codesfilms USING btree (idfilm)"));
  EXPECT_TRUE(joined.contains(
      "CREATE INDEX ix_diffusions_idfilm ON public.diffusions USING btree (idfilm)"));
  EXPECT_TRUE(
      joined.contains("CREATE UNIQUE INDEX ix_vs_unique ON public.valeursseconde USING btree "
                      "(periode, iddiffuseur)"));
  // Foreign keys without delete action.
  EXPECT_EQ(db.scalar("SELECT count(*) FROM information_schema.referential_constraints WHERE "
                      "constraint_schema = 'public' AND delete_rule = 'NO ACTION'"),
            "14");
}

// Tables shaped as a partial schema, already holding rows: the start must add each missing column,
// fill the existing rows from that column's default or with NULL, and create the missing index.
TEST(Schema, MissingColumnsAreAddedWithTheirDefaults) {
  ScratchDatabase db;
  db.exec(
      "CREATE TABLE imports (idimport SERIAL PRIMARY KEY, created TIMESTAMP DEFAULT now(), nom "
      "VARCHAR(100), fichier TEXT)");
  db.exec("CREATE TABLE annonceurs (idannonceur SERIAL PRIMARY KEY, nom VARCHAR(100))");
  db.exec("INSERT INTO annonceurs (nom) VALUES ('ACME'), ('Zeta')");
  db.exec(
      "CREATE TABLE diffusions (iddiffusion SERIAL PRIMARY KEY, idfilm INTEGER, periode INTEGER)");
  db.exec("INSERT INTO diffusions (idfilm, periode) VALUES (1, 630)");
  db.exec(
      "CREATE TABLE valeursseconde (idvaleurseconde SERIAL PRIMARY KEY, iddiffuseur INTEGER, "
      "periode INTEGER NOT NULL, dep FLOAT, drm FLOAT)");
  db.exec("INSERT INTO valeursseconde (iddiffuseur, periode, dep) VALUES (1, 630, 1.5)");
  Start start(db.args());
  EXPECT_TRUE(start.messages->messages.empty()) << start.messages->texts().join('\n').toStdString();
  // Both existing annonceurs rows take observe = false from the added column's default.
  EXPECT_EQ(db.column("SELECT observe::text FROM annonceurs ORDER BY idannonceur"),
            QStringList({"false", "false"}));
  EXPECT_EQ(db.scalar("SELECT count(*) FROM diffusions WHERE nomdiffuseur IS NULL"), "1");
  EXPECT_EQ(db.scalar("SELECT count(*) FROM valeursseconde WHERE idimport IS NULL AND "
                      "coderubrique IS NULL"),
            "1");
  EXPECT_EQ(db.scalar("SELECT count(*) FROM pg_indexes WHERE indexname = 'ix_diffusions_idfilm'"),
            "1");
}

// The first start copies each broadcaster's id and name into libellesdiffuseurs, a NULL name
// included; after one label is deleted, the second start does not copy it again, leaving 2 rows
// rather than 3.
TEST(Schema, LabelsAreSeededOnceFromTheBroadcasters) {
  ScratchDatabase db;
  db.exec("CREATE TABLE imports (idimport SERIAL PRIMARY KEY)");
  db.exec(
      "CREATE TABLE diffuseurs (iddiffuseur SERIAL PRIMARY KEY, created TIMESTAMP DEFAULT "
      "now(), idimport INTEGER, nom VARCHAR(100))");
  db.exec("INSERT INTO diffuseurs (nom) VALUES ('TF1'), ('M6'), (NULL)");
  { Start start(db.args()); }
  EXPECT_EQ(db.column("SELECT iddiffuseur || ':' || coalesce(libelle, '<null>') FROM "
                      "libellesdiffuseurs ORDER BY iddiffuseur"),
            QStringList({"1:TF1", "2:M6", "3:<null>"}));
  db.exec("DELETE FROM libellesdiffuseurs WHERE iddiffuseur = 2");
  { Start start(db.args()); }
  EXPECT_EQ(db.scalar("SELECT count(*) FROM libellesdiffuseurs"), "2");
}

// Two rows with the same (periode, iddiffuseur) make the unique index ix_vs_unique impossible to
// build. That step fails with a single Information message naming the table, the step and its
// arguments, and the remaining steps still run.
TEST(Schema, AFailingIndexShowsItsMessageAndTheStartGoesOn) {
  ScratchDatabase db;
  db.exec(
      "CREATE TABLE valeursseconde (idvaleurseconde SERIAL PRIMARY KEY, iddiffuseur INTEGER, "
      "periode INTEGER NOT NULL, dep FLOAT, drm FLOAT)");
  db.exec("INSERT INTO valeursseconde (iddiffuseur, periode) VALUES (7, 630), (7, 630)");
  Start start(db.args());
  ASSERT_EQ(start.messages->messages.size(), 1u);
  EXPECT_EQ(start.messages->messages[0].first, MessageKind::Information);
  const QString text = start.messages->texts()[0];
  EXPECT_TRUE(text.startsWith("ValeursSeconde : CreateIndex(ix_vs_unique,periode,iddiffuseur) : "))
      << text.toStdString();
  EXPECT_TRUE(text.contains("ix_vs_unique")) << text.toStdString();
  EXPECT_FALSE(start.dm->terminateRequested());
  EXPECT_EQ(start.dm->infoLines(), expectedLines());
  // The columns after the index step were still completed, and the login role is back.
  EXPECT_EQ(db.scalar("SELECT count(*) FROM information_schema.columns WHERE table_name = "
                      "'valeursseconde' AND column_name IN ('idimport', 'coderubrique')"),
            "2");
  // PgConnection1 is the data module's session; seeing postgres as current_user shows the role set
  // for the steps was reset after the failure.
  QSqlQuery q(start.dm->PgConnection1());
  ASSERT_TRUE(q.exec("SELECT current_user") && q.next());
  EXPECT_EQ(q.value(0).toString(), "postgres");
}

// A view named diffuseurs makes CREATE TABLE diffuseurs fail. That failure is an Error and ends
// the steps at Diffuseurs, so films is never created, yet the program is not asked to end.
TEST(Schema, AnyOtherFailingStatementEndsTheStepsAndRestoresTheLoginRole) {
  ScratchDatabase db;
  // A view named like a table: not a base table, so its CREATE TABLE fails.
  db.exec("CREATE VIEW diffuseurs AS SELECT 1 AS iddiffuseur, 'x'::text AS nom");
  db.exec("CREATE ROLE vornel_owner NOLOGIN");
  db.exec("GRANT CREATE ON SCHEMA public TO vornel_owner");
  // An owner that has CREATE on public makes the steps run under another role, so the later check
  // shows the login role really came back.
  Start start(db.args() << "owner=vornel_owner");
  ASSERT_EQ(start.messages->messages.size(), 1u)
      << start.messages->texts().join('\n').toStdString();
  EXPECT_EQ(start.messages->messages[0].first, MessageKind::Error);
  EXPECT_TRUE(start.messages->texts()[0].contains("diffuseurs"))
      << start.messages->texts()[0].toStdString();
  EXPECT_FALSE(start.dm->terminateRequested());
  EXPECT_EQ(start.dm->infoLines().last(), "Mise à jour de Diffuseurs");
  EXPECT_EQ(db.scalar("SELECT count(*) FROM information_schema.tables WHERE table_name = 'films'"),
            "0");
  QSqlQuery q(start.dm->PgConnection1());
  ASSERT_TRUE(q.exec("SELECT current_user") && q.next());
  EXPECT_EQ(q.value(0).toString(), "postgres");
  db.exec("DROP OWNED BY vornel_owner");
  db.exec("DROP ROLE vornel_owner");
}

// The owner name holds a space, double quotes and accented letters. In SQL it is written quoted,
// with its inner quotes doubled; on the command line it is passed exactly as typed.
TEST(Schema, OwnerNamesReachSetRoleAsTyped) {
  ScratchDatabase db;
  const QString owner = "Vornel \"Owner\" Été";
  db.exec("CREATE ROLE \"Vornel \"\"Owner\"\" Été\" NOLOGIN");
  db.exec("GRANT CREATE ON SCHEMA public TO \"Vornel \"\"Owner\"\" Été\"");
  {
    Start start(db.args() << "owner=" + owner);
    EXPECT_TRUE(start.messages->messages.empty())
        << start.messages->texts().join('\n').toStdString();
    // Every table in public is owned by that role, and myvars.owner holds the name unchanged.
    EXPECT_EQ(db.column("SELECT DISTINCT tableowner FROM pg_tables WHERE schemaname = 'public'"),
              QStringList{owner});
    QSqlQuery q(start.dm->PgConnection1());
    ASSERT_TRUE(q.exec("SELECT current_user, current_setting('myvars.owner')") && q.next());
    EXPECT_EQ(q.value(0).toString(), "postgres");
    EXPECT_EQ(q.value(1).toString(), owner);
  }
  db.exec("DROP OWNED BY \"Vornel \"\"Owner\"\" Été\"");
  db.exec("DROP ROLE \"Vornel \"\"Owner\"\" Été\"");
  // A role that differs only by letter case is another role: SET ROLE refuses it and the program
  // ends.
  Start refused(db.args() << "owner=POSTGRES");
  ASSERT_EQ(refused.messages->messages.size(), 1u);
  EXPECT_TRUE(refused.messages->texts()[0].startsWith("Erreur sur SET ROLE POSTGRES : "))
      << refused.messages->texts()[0].toStdString();
  EXPECT_TRUE(refused.dm->terminateRequested());
  EXPECT_EQ(refused.dm->infoLines(), QStringList{"Connexion établie"});
}

// Owner and schema values holding quotes, a semicolon and a DROP statement. The table sentinel
// surviving to the end shows that neither DROP ever ran.
TEST(Schema, TextFromTheCommandLineIsNeverPastedIntoSql) {
  ScratchDatabase db;
  db.exec("CREATE TABLE sentinel (x INTEGER)");
  const QString evilOwner = "x\"; DROP TABLE sentinel; --";
  {
    Start start(db.args() << "owner=" + evilOwner);
    ASSERT_EQ(start.messages->messages.size(), 1u);
    // The whole owner text is refused as one role name, and the message shows it as typed.
    EXPECT_TRUE(start.messages->texts()[0].startsWith("Erreur sur SET ROLE " + evilOwner + " : "));
    EXPECT_TRUE(start.dm->terminateRequested());
  }
  const QString evilSchema = "public'; DROP TABLE sentinel; --";
  {
    Start start(db.args() << "schema=" + evilSchema);
    // The schema does not exist: the first CREATE TABLE fails with the server's text.
    ASSERT_EQ(start.messages->messages.size(), 1u);
    EXPECT_EQ(start.messages->messages[0].first, MessageKind::Error);
    QSqlQuery q(start.dm->PgConnection1());
    ASSERT_TRUE(q.exec("SELECT current_setting('myvars.schema'), current_setting('search_path')") &&
                q.next());
    EXPECT_EQ(q.value(0).toString(), evilSchema);
    // search_path holds the whole schema text, double-quoted as a single identifier.
    EXPECT_EQ(q.value(1).toString(), "\"public'; DROP TABLE sentinel; --\"");
  }
  EXPECT_EQ(
      db.scalar("SELECT count(*) FROM information_schema.tables WHERE table_name = 'sentinel'"),
      "1");
}

// With schema=Ventes all nine tables go to Ventes and none to public. A second start without a
// schema then builds a copy in public with its own three ix_ indexes, even though Ventes already
// holds indexes of those names.
TEST(Schema, ASchemaOfItsOwnHoldsTheTablesAndTheirIndexes) {
  ScratchDatabase db;
  db.exec("CREATE SCHEMA \"Ventes\"");
  {
    Start start(db.args() << "schema=Ventes");
    EXPECT_TRUE(start.messages->messages.empty())
        << start.messages->texts().join('\n').toStdString();
  }
  EXPECT_EQ(db.scalar("SELECT count(*) FROM pg_tables WHERE schemaname = 'Ventes'"), "9");
  EXPECT_EQ(db.scalar("SELECT count(*) FROM pg_tables WHERE schemaname = 'public'"), "0");
  // The same database gets a second copy in public: its indexes too, although Ventes has them.
  Start start(db.args());
  EXPECT_TRUE(start.messages->messages.empty()) << start.messages->texts().join('\n').toStdString();
  // In LIKE, "\_" matches only an underscore, so only the ix_ indexes are counted in each schema.
  for (const char* schema : {"Ventes", "public"})
    EXPECT_EQ(
        db.scalar(QStringLiteral("SELECT count(*) FROM pg_indexes WHERE schemaname = '%1' AND "
                                 "indexname LIKE 'ix\\_%'")
                      .arg(schema)),
        "3")
        << schema;
}

// After connecting, the session holds myvars.owner and myvars.schema (postgres and public here),
// the application name and a UTF-8 client encoding, and pg_stat_ssl shows no TLS.
TEST(Connection, SettingsAndApplicationNameAfterConnect) {
  ScratchDatabase db;
  Start start(db.args());
  QSqlQuery q(start.dm->PgConnection1());
  ASSERT_TRUE(q.exec("SELECT current_setting('myvars.owner'), current_setting('myvars.schema'), "
                     "current_setting('application_name'), current_setting('client_encoding'), "
                     "ssl FROM pg_stat_ssl WHERE pid = pg_backend_pid()") &&
              q.next());
  EXPECT_EQ(q.value(0).toString(), "postgres");
  EXPECT_EQ(q.value(1).toString(), "public");
  EXPECT_EQ(q.value(2).toString(), "Vornel 1.011");
  // Qt asks for UNICODE, libpq's name of UTF8.
  EXPECT_TRUE(QStringList({"UTF8", "UNICODE"}).contains(q.value(3).toString()));
  EXPECT_FALSE(q.value(4).toBool());
  // The settings outlive a transaction: they are connection-wide.
  ASSERT_TRUE(q.exec("BEGIN") && q.exec("ROLLBACK"));
  ASSERT_TRUE(q.exec("SELECT current_setting('myvars.owner')") && q.next());
  EXPECT_EQ(q.value(0).toString(), "postgres");
}

TEST(Connection, AnUnreachableServerEndsTheProgramWithItsMessage) {
  // Nothing listens on closedPort, so the connection is refused before any step runs.
  Start start({"srv=127.0.0.1", QStringLiteral("port=%1").arg(testsupport::closedPort()),
               "db=nowhere", "schema=ventes"});
  // The fixed text, then the client library's reason.
  const QStringList texts = start.messages->texts();
  ASSERT_EQ(texts.size(), 1) << texts.join('\n').toStdString();
  EXPECT_TRUE(texts[0].startsWith(
      "La connexion au serveur PostgreSQL a échoué \r\n ventes.nowhere@127.0.0.1\r\n"));
  EXPECT_TRUE(texts[0].contains("Connection refused")) << texts[0].toStdString();
  EXPECT_TRUE(start.dm->terminateRequested());
  EXPECT_TRUE(start.dm->infoLines().isEmpty());
}

// A wrong password holding spaces and a semicolon fails authentication and ends the program. The
// same arguments with the right password go through, so the password alone decides.
TEST(Connection, AWrongPasswordOnTheCommandLineIsRefused) {
  ScratchDatabase db;
  Start start(db.args() << "pwd=not the password; really");
  ASSERT_EQ(start.messages->messages.size(), 1u);
  EXPECT_TRUE(start.messages->texts()[0].contains("password authentication failed"))
      << start.messages->texts()[0].toStdString();
  EXPECT_TRUE(start.dm->terminateRequested());
  Start good(db.args() << "pwd=" + testsupport::pgPassword());
  EXPECT_FALSE(good.dm->terminateRequested());
}
}  // namespace
