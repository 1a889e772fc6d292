// The film search on the real server: rights per broadcaster and period, every filter, and the
// marking of films as documented.
#include "ScreensFixture.h"
#include "catalogue/FilmSearch.h"
#include "widgets/ScreenSupport.h"

#include <QSet>
#include <QSqlQuery>
#include <QSqlRecord>

namespace {

using YesNoAny = FilmCriteria::YesNoAny;
using Adv = FilmCriteria::Advertisers;

class FilmSearchTest : public ScreensDb {
 protected:
  RowsModel model{filmColumns()};
  FilmSearch search{screenDb()};

  void run(const FilmCriteria& c) { search.run(c, model); }
  // One line per row: "film/broadcaster/period/title = rights".
  QStringList rows() const {
    QStringList out;
    for (int r = 0; r < model.rowCount(); ++r) {
      const QVariant rights = model.value(r, "depdrm");
      out << QStringLiteral("%1/%2/%3/%4=%5")
                 .arg(model.value(r, "idfilm").toInt())
                 .arg(model.value(r, "nomdiffuseur").toString())
                 .arg(model.value(r, "periode").toInt())
                 .arg(model.value(r, "titrefilmdiffuseur").toString())
                 .arg(rights.isNull() ? QStringLiteral("null")
                                      : QString::number(rights.toDouble()));
    }
    out.sort();
    return out;
  }
  QSet<int> films() const {
    QSet<int> ids;
    for (int r = 0; r < model.rowCount(); ++r) ids << model.value(r, "idfilm").toInt();
    return ids;
  }
};

TEST_F(FilmSearchTest, RightsAreDepPlusDrmTimesCoefficientDurationFiveAndBroadcastsPerRow) {
  FilmCriteria c;
  c.advertisers = Adv::All;
  c.docSacem = YesNoAny::Any;
  run(c);
  EXPECT_EQ(rows(), QStringList({
                        "1//630/Crème 30s=null",    // no broadcaster id: listed, no rights
                        "1/M6/630/Crème 30s=1800",  // (1.5+0.5) x 2.0 x 30 x 5 x 3
                        // (0.1+0.2) x 30 x 5 x (1.5 x 2 + 1.0 x 1): both broadcasts, one row
                        "1/TF1/630/Crème 30s=180",
                        "1/TF1/631/Crème été=75",    // another period, other values
                        "1/TF1/700/Crème 30s=null",  // no values for the period
                        "2/TF1/630/Savon 20s=30",
                        "3/C8/630/Yaourt 15s=null",  // the broadcaster has no values at all
                        "4/TF1/631/Banque 10s=25",
                    }));
  // Film 5 has no advertiser: never listed. The list comes ordered by advertiser and title.
  EXPECT_FALSE(films().contains(fPneus));
  QStringList order;
  for (int r = 0; r < model.rowCount(); ++r)
    order << model.value(r, "annonceur").toString() + "|" + model.value(r, "titresacem").toString();
  QStringList sorted = order;
  std::stable_sort(sorted.begin(), sorted.end());
  EXPECT_EQ(order, sorted);
  // The footer under the list: 180 + 1800 + 75 + 30 + 25, the null rights adding nothing.
  const std::vector<FooterSum> footer = filmFooterSums();
  ASSERT_EQ(footer.size(), 1u);
  EXPECT_EQ(footerSumText(model, footer[0]), QStringLiteral("2 110,00"));
}

TEST_F(FilmSearchTest, FiltersTable) {
  struct Case {
    const char* what;
    FilmCriteria c;
    QSet<int> films;
    int rowCount;
  };
  auto crit = [](auto f) {
    FilmCriteria c;
    f(c);
    return c;
  };
  const Case cases[] = {
      {"default: observed advertisers, not documented by SACEM, periods 0-999",
       FilmCriteria{},
       {fCremes, fVoiture},
       6},
      {"all advertisers",
       crit([](auto& c) { c.advertisers = Adv::All; }),
       {fCremes, fSavon, fVoiture},
       7},
      {"single advertiser",
       crit([](auto& c) {
         c.advertisers = Adv::Single;
         c.idAnnonceur = annOther;
       }),
       {fSavon},
       1},
      {"single with none chosen searches all",
       crit([](auto& c) { c.advertisers = Adv::Single; }),
       {fCremes, fSavon, fVoiture},
       7},
      {"documented SACEM yes", crit([](auto& c) { c.docSacem = YesNoAny::Yes; }), {fBanque}, 1},
      {"documented SACEM any",
       crit([](auto& c) { c.docSacem = YesNoAny::Any; }),
       {fCremes, fVoiture, fBanque},
       7},
      {"documented yes", crit([](auto& c) { c.documente = YesNoAny::Yes; }), {fVoiture}, 1},
      {"documented no", crit([](auto& c) { c.documente = YesNoAny::No; }), {fCremes}, 5},
      {"periods 631 to 631",
       crit([](auto& c) {
         c.periodeMin = 631;
         c.periodeMax = 631;
         c.docSacem = YesNoAny::Any;
       }),
       {fCremes, fBanque},
       2},
      {"periods up to 699 drop period 700",
       crit([](auto& c) { c.periodeMax = 699; }),
       {fCremes, fVoiture},
       5},
      {"reversed range finds nothing",
       crit([](auto& c) {
         c.periodeMin = 700;
         c.periodeMax = 600;
       }),
       {},
       0},
      {"either SACEM code of a film finds it",
       crit([](auto& c) { c.codeFilm = "CF-101"; }),
       {fCremes},
       5},
      {"a code of another type finds its film",
       crit([](auto& c) { c.codeFilm = "YA-1"; }),
       {fVoiture},
       1},
      {"codes compare exactly", crit([](auto& c) { c.codeFilm = "cf-100"; }), {}, 0},
      {"a code no film owns", crit([](auto& c) { c.codeFilm = "NOPE"; }), {}, 0},
      {"a code with SQL in it is only a value",
       crit([](auto& c) { c.codeFilm = "x' OR '1'='1'; DROP TABLE films; --"; }),
       {},
       0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    run(k.c);
    EXPECT_EQ(films(), k.films);
    EXPECT_EQ(model.rowCount(), k.rowCount) << rows().join('\n').toStdString();
  }
  EXPECT_EQ(scalar("SELECT count(*) FROM films"), "5");
}

TEST_F(FilmSearchTest, BothSacemCodesShowJoinedAndOtherTypesDoNot) {
  FilmCriteria c;
  c.advertisers = Adv::All;
  run(c);
  for (int r = 0; r < model.rowCount(); ++r) {
    const int film = model.value(r, "idfilm").toInt();
    const QVariant code = model.value(r, "codefilm");
    SCOPED_TRACE(film);
    if (film == fCremes) {
      const QStringList parts = code.toString().split(", ");
      EXPECT_EQ(QSet<QString>(parts.begin(), parts.end()), QSet<QString>({"CF-100", "CF-101"}));
    } else if (film == fSavon) {
      EXPECT_EQ(code.toString(), "CF-200");
    } else {
      EXPECT_TRUE(code.isNull());  // film 3 owns only a code of another type
    }
  }
}

// The grid reads a row by the names of its columns, and a name the statement does not select
// reads as null: the statement selects exactly the grid's fields.
TEST_F(FilmSearchTest, TheStatementSelectsTheGridsFields) {
  const FilmSearch::Query search = FilmSearch::query(FilmCriteria{});
  QSqlQuery q(screenDb());
  ASSERT_TRUE(q.prepare(search.statement));
  for (const auto& [name, value] : search.values) q.bindValue(name, value);
  ASSERT_TRUE(q.exec());
  QStringList selected, grid;
  for (int i = 0; i < q.record().count(); ++i) selected << q.record().fieldName(i);
  for (const GridColumn& c : filmColumns()) grid << c.field;
  selected.sort();
  grid.sort();
  EXPECT_EQ(selected, grid);
}

// The search reads its rows from libpq itself, a row at a time; every value is the one the
// driver gives for the same statement: its type, its nullness (rights and broadcaster left
// empty), its text beyond ASCII.
TEST_F(FilmSearchTest, EveryValueIsTheDriversOwn) {
  FilmCriteria all;
  all.advertisers = Adv::All;
  all.docSacem = YesNoAny::Any;
  run(all);
  const FilmSearch::Query search = FilmSearch::query(all);
  QSqlQuery q(screenDb());
  q.setForwardOnly(true);
  ASSERT_TRUE(q.prepare(search.statement));
  for (const auto& [name, value] : search.values) q.bindValue(name, value);
  ASSERT_TRUE(q.exec());
  int row = 0, nulls = 0, accented = 0;
  for (; q.next(); ++row) {
    for (const GridColumn& c : filmColumns()) {
      const QVariant driver = q.value(c.field);
      const QVariant ours = model.value(row, c.field);
      EXPECT_EQ(ours.metaType(), driver.metaType()) << row << " " << c.field.toStdString();
      EXPECT_EQ(ours.isNull(), driver.isNull()) << row << " " << c.field.toStdString();
      EXPECT_EQ(ours, driver) << row << " " << c.field.toStdString();
      nulls += driver.isNull();
      accented += driver.toString().contains(QChar(0xE8));  // è
    }
  }
  EXPECT_EQ(row, model.rowCount());
  EXPECT_GT(nulls, 0);
  EXPECT_GT(accented, 0);
}

// libpq numbers the parameters; a cast's colons and the colons of a text are left as they stand.
TEST_F(FilmSearchTest, TheParametersAreNumberedInTheOrderOfTheirValues) {
  FilmCriteria c;
  c.periodeMin = 630;
  c.advertisers = Adv::Single;
  c.idAnnonceur = 3;
  c.codeFilm = QStringLiteral("SP'1 :periodemin");
  const FilmSearch::Positional p = FilmSearch::positional(FilmSearch::query(c));
  const QString sql = QString::fromUtf8(p.statement);
  EXPECT_TRUE(sql.contains("BETWEEN $1 AND $2")) << sql.toStdString();
  EXPECT_TRUE(sql.contains("f.idannonceur=$3"));
  EXPECT_TRUE(sql.contains("cfx.code=$4"));
  EXPECT_TRUE(sql.contains("::VARCHAR(200)"));
  EXPECT_TRUE(sql.contains("HH24:MI:SS"));
  EXPECT_FALSE(sql.contains(":periode"));
  EXPECT_EQ(p.params, (QList<QByteArray>{"630", "999", "3", "SP'1 :periodemin"}));
  // The code is a value, never a part of the statement.
  run(c);
  EXPECT_EQ(model.rowCount(), 0);
}

TEST_F(FilmSearchTest, MarkingSetsDocumentedOnEachFilmOnce) {
  search.markDocumented({fCremes, fSavon, fCremes});
  EXPECT_EQ(column("SELECT idfilm || ':' || documented FROM films ORDER BY idfilm"),
            QStringList({"1:true", "2:true", "3:true", "4:false", "5:false"}));
}

TEST_F(FilmSearchTest, AdvertisersComeOrderedByName) {
  const auto list = search.advertisers();
  QStringList names;
  for (const auto& [id, name] : list) names << QString::number(id) + " " + name;
  EXPECT_EQ(names, QStringList({"3 Banque Populaire", "1 Laiterie Dupont", "2 Savons Martin"}));
}

TEST_F(FilmSearchTest, ADatabaseErrorEmptiesTheListAndIsRaised) {
  run(FilmCriteria{});
  ASSERT_GT(model.rowCount(), 0);
  exec("ALTER TABLE films RENAME TO films_away");
  EXPECT_THROW(run(FilmCriteria{}), std::runtime_error);
  EXPECT_EQ(model.rowCount(), 0);
  EXPECT_THROW(search.markDocumented({fCremes}), std::runtime_error);
  exec("ALTER TABLE films_away RENAME TO films");
}

}  // namespace
