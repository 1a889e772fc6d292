// The schema steps decide from one read of the catalogue, comparing names as the server's ILIKE
// does: the comparison is checked against the server's own on the cases that tell them apart.
#include "AppTestSupport.h"
#include "db/SchemaCatalogue.h"

#include <gtest/gtest.h>

#include <QSqlQuery>

using testsupport::ScratchDatabase;

namespace {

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
    SCOPED_TRACE(std::string(c.pattern) + " / " + c.name);
    QSqlQuery q(db.db());
    q.prepare("SELECT ?::text ILIKE ?::text");
    q.addBindValue(QString::fromUtf8(c.name));
    q.addBindValue(QString::fromUtf8(c.pattern));
    ASSERT_TRUE(q.exec() && q.next());
    EXPECT_EQ(SchemaCatalogue::likeMatches(QString::fromUtf8(c.pattern), QString::fromUtf8(c.name)),
              q.value(0).toBool());
  }
}

TEST(SchemaCatalogue, ReadsTheTablesColumnsAndIndexesOfTheMatchingSchemasOnly) {
  ScratchDatabase db;
  db.exec("CREATE SCHEMA \"Ventes\"");
  db.exec("CREATE SCHEMA autre");
  db.exec("CREATE TABLE \"Ventes\".films (idfilm INTEGER, titre TEXT)");
  db.exec("CREATE INDEX ix_films_titre ON \"Ventes\".films (titre)");
  db.exec("CREATE VIEW \"Ventes\".vue AS SELECT 1 AS colonne");
  db.exec("CREATE TABLE autre.annonceurs (nom TEXT)");
  db.exec("CREATE INDEX ix_annonceurs_nom ON autre.annonceurs (nom)");
  QSqlDatabase conn = db.db();
  SchemaCatalogue catalogue;
  catalogue.read(conn, "ventes");
  EXPECT_TRUE(catalogue.hasTable("Films"));
  EXPECT_FALSE(catalogue.hasTable("vue"));  // a view is no base table
  EXPECT_TRUE(catalogue.hasColumn("vue", "colonne"));
  EXPECT_TRUE(catalogue.hasColumn("FILMS", "Titre"));
  EXPECT_FALSE(catalogue.hasColumn("films", "nom"));
  EXPECT_TRUE(catalogue.hasIndex("IX_FILMS_TITRE"));
  EXPECT_FALSE(catalogue.hasTable("annonceurs"));
  EXPECT_FALSE(catalogue.hasIndex("ix_annonceurs_nom"));
}

}  // namespace
