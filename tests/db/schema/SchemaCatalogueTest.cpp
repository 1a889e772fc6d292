// The schema steps decide from one read of the catalogue, comparing names as the server's ILIKE
// does: the comparison is checked against the server's own on the cases that tell them apart.
#include "AppTestSupport.h"
#include "db/SchemaCatalogue.h"

#include <gtest/gtest.h>

#include <QSqlQuery>

using testsupport::ScratchDatabase;

namespace {

// Each case is asked twice, once of the server's own ILIKE on a scratch database and once of
// likeMatches, and the two answers must agree, so no case carries an expected value of its own.
// The cases cover letter case (including accented letters), "_" as exactly one character, "\_" and
// "\%" as literal characters, "%" spanning zero or more characters, and empty names and patterns.
TEST(SchemaCatalogue, NamesMatchAsTheServersIlikeMatchesThem) {
  struct Case {
    const char* pattern;
    const char* name;
  };
  const Case cases[] = {
      {"Imports", "imports"},
      {"Imports", "importsx"},
      {"ix_vs_unique", "ix_vs_unique"},
      {"ix_vs_unique", "ixAvsBunique"},
      {"ix_vs_unique", "ix_vs_uniqu"},
      {"ix\\_vs", "ix_vs"},
      {"ix\\_vs", "ixAvs"},
      {"a%b", "ab"},
      {"a%b", "aXYZb"},
      {"a%b", "aXYZbc"},
      {"%", ""},
      {"_", ""},
      {"", ""},
      {"Été", "été"},
      {"%%x", "yx"},
      {"v\\%", "v%"},
  };
  ScratchDatabase db;
  for (const Case& c : cases) {
    // Names the pattern and name on any failure, since every case shares the same assertion.
    SCOPED_TRACE(std::string(c.pattern) + " / " + c.name);
    QSqlQuery q(db.db());
    // The name is bound first and the pattern second, as in "name ILIKE pattern", while
    // likeMatches takes the pattern first; both casts give the parameters a type the server can
    // compare.
    q.prepare("SELECT ?::text ILIKE ?::text");
    q.addBindValue(QString::fromUtf8(c.name));
    q.addBindValue(QString::fromUtf8(c.pattern));
    // Stops at a failed query rather than comparing likeMatches with a value that was never read.
    ASSERT_TRUE(q.exec() && q.next());
    EXPECT_EQ(SchemaCatalogue::likeMatches(QString::fromUtf8(c.pattern), QString::fromUtf8(c.name)),
              q.value(0).toBool());
  }
}

// The schema is created quoted as "Ventes" but read with the pattern "ventes": the
// case-insensitive match finds it, and the objects of autre stay out of the catalogue.
TEST(SchemaCatalogue, ReadsTheTablesColumnsAndIndexesOfTheMatchingSchemasOnly) {
  ScratchDatabase db;
  db.exec("CREATE SCHEMA \"Ventes\"");
  db.exec("CREATE SCHEMA autre");
  db.exec("CREATE TABLE \"Ventes\".films (idfilm INTEGER, titre TEXT)");
  db.exec("CREATE INDEX ix_films_titre ON \"Ventes\".films (titre)");
  // A view, so its column appears among columns while the view itself is not a table.
  db.exec("CREATE VIEW \"Ventes\".vue AS SELECT 1 AS colonne");
  db.exec("CREATE TABLE autre.annonceurs (nom TEXT)");
  db.exec("CREATE INDEX ix_annonceurs_nom ON autre.annonceurs (nom)");
  QSqlDatabase conn = db.db();
  SchemaCatalogue catalogue;
  // After read, every has* call answers from what this one read returned.
  catalogue.read(conn, "ventes");
  EXPECT_TRUE(catalogue.hasTable("Films"));
  EXPECT_FALSE(catalogue.hasTable("vue"));  // a view is no base table
  EXPECT_TRUE(catalogue.hasColumn("vue", "colonne"));
  // Table and column names match without regard to case, so "FILMS" and "Titre" find films.titre.
  EXPECT_TRUE(catalogue.hasColumn("FILMS", "Titre"));
  EXPECT_FALSE(catalogue.hasColumn("films", "nom"));
  EXPECT_TRUE(catalogue.hasIndex("IX_FILMS_TITRE"));
  EXPECT_FALSE(catalogue.hasTable("annonceurs"));
  EXPECT_FALSE(catalogue.hasIndex("ix_annonceurs_nom"));
}

}  // namespace

namespace {
// What information_schema's two views show a role without the owner's rights: the tables it has
// a privilege on, of their columns those it has a privilege on; the catalogue answers the same.
TEST(SchemaCatalogue, ARoleSeesWhatInformationSchemaShowsIt) {
  ScratchDatabase db;
  // Dropping first keeps a role left behind by an earlier run from making CREATE ROLE fail.
  db.exec("DROP ROLE IF EXISTS vornel_lecteur");
  db.exec("CREATE ROLE vornel_lecteur NOLOGIN");
  db.exec("CREATE TABLE films (idfilm INTEGER, titre TEXT)");
  db.exec("CREATE TABLE secrets (code TEXT)");
  db.exec("CREATE TABLE annonceurs (nom TEXT)");
  // films becomes visible through one column privilege, annonceurs through a table privilege, and
  // secrets through none.
  db.exec("GRANT SELECT (titre) ON films TO vornel_lecteur");
  db.exec("GRANT INSERT ON annonceurs TO vornel_lecteur");
  QSqlDatabase conn = db.db();
  QSqlQuery q(conn);
  // The catalogue is read under this role, so it holds only what the role may see.
  ASSERT_TRUE(q.exec("SET ROLE vornel_lecteur"));
  SchemaCatalogue catalogue;
  catalogue.read(conn, "public");
  // Counts the rows of the named information_schema view for public matching the condition, under
  // the same role, so each answer of the catalogue is checked against the server's own.
  const auto seen = [&](const char* view, const char* where) {
    QSqlQuery v(conn);
    EXPECT_TRUE(v.exec(QStringLiteral("SELECT count(*) FROM information_schema.%1 WHERE "
                                      "table_schema = 'public' AND %2")
                           .arg(QLatin1String(view), QLatin1String(where))) &&
                v.next());
    return v.value(0).toInt() > 0;
  };
  EXPECT_TRUE(catalogue.hasTable("films"));
  EXPECT_TRUE(catalogue.hasTable("annonceurs"));
  EXPECT_FALSE(catalogue.hasTable("secrets"));
  EXPECT_TRUE(catalogue.hasColumn("films", "titre"));
  // idfilm carries no privilege, so it is hidden although its table is visible.
  EXPECT_FALSE(catalogue.hasColumn("films", "idfilm"));
  EXPECT_TRUE(catalogue.hasColumn("annonceurs", "nom"));
  EXPECT_FALSE(catalogue.hasColumn("secrets", "code"));
  for (const char* table : {"films", "annonceurs", "secrets"})
    EXPECT_EQ(catalogue.hasTable(table),
              seen("tables", qPrintable(QStringLiteral("table_name = '%1'").arg(table))))
        << table;
  for (const auto& [table, column] : {std::pair{"films", "titre"}, std::pair{"films", "idfilm"},
                                      std::pair{"annonceurs", "nom"}, std::pair{"secrets", "code"}})
    EXPECT_EQ(catalogue.hasColumn(table, column),
              seen("columns", qPrintable(QStringLiteral("table_name = '%1' AND column_name = '%2'")
                                             .arg(table, column))))
        << table << "." << column;
  // The login role comes back before cleanup; DROP OWNED also revokes the role's privileges, which
  // would otherwise keep DROP ROLE from succeeding.
  ASSERT_TRUE(q.exec("RESET ROLE"));
  db.exec("DROP OWNED BY vornel_lecteur");
  db.exec("DROP ROLE vornel_lecteur");
}
}  // namespace
