// The film list's rows as the server gives them: one search always lists them in one order (the
// advertiser and the title, then the broadcaster and the period, then what tells the rest apart),
// and the marking says which films another user deleted since the search.
#include "ScreensFixture.h"
#include "catalogue/FilmColumns.h"
#include "catalogue/FilmSearch.h"
#include "widgets/ScreenSupport.h"

#include <QSqlQuery>

namespace {

class FilmListRows : public ScreensDb {
 protected:
  RowsModel model{filmColumns()};
  FilmSearch search{screenDb()};
  QStringList listed() {
    FilmCriteria all;
    all.advertisers = FilmCriteria::Advertisers::All;
    all.docSacem = FilmCriteria::YesNoAny::Any;
    search.run(all, model);
    QStringList out;
    for (int r = 0; r < model.rowCount(); ++r)
      out << QStringLiteral("%1 %2 %3 %4 %5")
                 .arg(model.value(r, filmfield::annonceur).toString(),
                      model.value(r, filmfield::titresacem).toString(),
                      model.value(r, filmfield::nomdiffuseur).toString())
                 .arg(model.value(r, filmfield::periode).toInt())
                 .arg(model.value(r, filmfield::idfilm).toInt());
    return out;
  }
};

TEST_F(FilmListRows, OneSearchListsItsRowsInOneOrder) {
  // A second film of the same advertiser and title, its broadcasts written in no order.
  exec(
      "INSERT INTO films (idfilm, idimport, idannonceur, titresacem, duree, documentesacem) VALUES "
      "(6, 1, 1, 'Crèmes dessert', 20, FALSE)");
  exec(
      "INSERT INTO diffusions (idimport, iddiffuseur, idannonceur, idfilm, periode, coeffhoraire, "
      "nbdiffusions, titreproduitdiffuseur, titrefilmdiffuseur) VALUES "
      "(1, 1, 1, 6, 631, 1, 1, 'Crème', 'Crème 20s'), (1, 2, 1, 6, 630, 1, 1, 'Crème', 'Crème "
      "20s'), "
      "(1, 1, 1, 6, 630, 1, 1, 'Crème', 'Crème 20s'), (1, 3, 1, 6, 631, 1, 1, 'Crème', 'Crème "
      "20s')");
  const QStringList first = listed();
  QStringList cremes;
  for (const QString& row : first)
    if (row.startsWith("Laiterie Dupont Crèmes dessert")) cremes << row.mid(31);
  EXPECT_EQ(cremes, QStringList({"C8 631 6", "M6 630 1", "M6 630 6", "TF1 630 1", "TF1 630 6",
                                 "TF1 631 1", "TF1 631 6", "TF1 700 1", " 630 1"}));
  // The server's plan may change between two searches; the order does not.
  exec("ANALYZE");
  QSqlQuery plan(screenDb());
  ASSERT_TRUE(plan.exec("SET enable_hashagg = off"));
  EXPECT_EQ(listed(), first);
  ASSERT_TRUE(plan.exec("RESET enable_hashagg"));
}

TEST_F(FilmListRows, TheMarkingSaysWhichFilmsAnotherUserDeleted) {
  exec("DELETE FROM diffusions WHERE idfilm=3");
  exec("DELETE FROM codesfilms WHERE idfilm=3");
  exec("DELETE FROM films WHERE idfilm=3");
  EXPECT_EQ(search.markDocumented({fCremes, fVoiture, fSavon, fVoiture}),
            std::vector<int>{fVoiture});
  EXPECT_EQ(column("SELECT idfilm || ':' || documented FROM films ORDER BY idfilm"),
            QStringList({"1:true", "2:true", "4:false", "5:false"}));
  EXPECT_TRUE(search.markDocumented({fCremes}).empty());
}

}  // namespace
