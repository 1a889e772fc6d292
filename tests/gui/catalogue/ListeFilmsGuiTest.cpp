// The film list and the film record driven through their widgets on the offscreen platform.
#include "GuiFixture.h"
#include "RenderedPixels.h"
#include "TestSupport.h"
#include "catalogue/FicheFilm.h"
#include "widgets/ColumnFit.h"
#include "widgets/GridFooter.h"
#include "widgets/GridView.h"
#include "catalogue/ListeFilms.h"
#include "common/EditButtons.h"
#include "common/ShowUniqueForm.h"
#include "common/Skins.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QHeaderView>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTest>

#include <memory>
#include <tuple>

using testsupport::dragMouse;
using testsupport::footerLine;
using testsupport::menuAction;

namespace {

class ListeFilmsGui : public ScreensGui {
 protected:
  void SetUp() override {
    ScreensGui::SetUp();
    // The main window maximised on a common screen: the film list's thirteen captions fit.
    area.resize(1600, 900);
  }
  TFListeFilms* open() { return ShowUniqueForm<TFListeFilms>(); }
  // The list closed, as when the program ends, so that its layout is stored.
  void closeAll() {
    area.closeAllSubWindows();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
};

TEST_F(ListeFilmsGui, StartsOnTheSearchTabWithTheDefaults) {
  TFListeFilms* f = open();
  EXPECT_EQ(f->windowTitle(), "Liste des films");
  EXPECT_FALSE(f->lcMain->isTabVisible(TFListeFilms::kFilmsTab));
  EXPECT_EQ(f->EPeriodeMin->value(), 0);
  EXPECT_EQ(f->EPeriodeMax->value(), 999);
  EXPECT_TRUE(f->rbAnnonceursObserves->isChecked());
  EXPECT_FALSE(f->EAnnonceur->isEnabled());
  EXPECT_TRUE(f->rbDocumenteAny->isChecked());
  EXPECT_TRUE(f->EDocSacemNo->isChecked());
  EXPECT_EQ(f->EAnnonceur->count(), 3);
  ASSERT_EQ(editButtons(f->EAnnonceur->lineEdit()).size(), 1);
  EXPECT_EQ(editButtons(f->EAnnonceur->lineEdit())[0]->text(), "Effacer l'annonceur sélectionné");
  f->rbAnnonceursUnSeul->click();
  EXPECT_TRUE(f->EAnnonceur->isEnabled());
  f->rbAnnonceursTous->click();
  EXPECT_FALSE(f->EAnnonceur->isEnabled());
  testsupport::saveScreenshot(f->parentWidget(), "ListeFilms_Recherche");
  // A second open brings the same window forward.
  EXPECT_EQ(open(), f);
}

TEST_F(ListeFilmsGui, SearchShowsTheFilmsTabWithTheSumAndOpensRecords) {
  TFListeFilms* f = open();
  f->BSearch->click();
  ASSERT_TRUE(messages.messages.empty()) << messages.texts().join('\n').toStdString();
  EXPECT_TRUE(f->lcMain->isTabVisible(TFListeFilms::kFilmsTab));
  EXPECT_EQ(f->lcMain->currentIndex(), TFListeFilms::kFilmsTab);
  EXPECT_EQ(f->gFilms->model()->rowCount(), 6);
  EXPECT_EQ(footerLine(*f->gFilms), "Droits : 2 055,00");
  EXPECT_EQ(f->LNavigator->text(), "0 / 6");
  testsupport::saveScreenshot(f->parentWidget(), "ListeFilms_Films");

  // Only "Seulement" with a chosen advertiser narrows the list; the clear button unchooses.
  f->lcMain->setCurrentIndex(0);
  f->rbAnnonceursUnSeul->click();
  f->EAnnonceur->setCurrentIndex(f->EAnnonceur->findText("Savons Martin"));
  f->BSearch->click();
  EXPECT_EQ(f->gFilms->model()->rowCount(), 1);
  editButtons(f->EAnnonceur->lineEdit())[0]->trigger();
  EXPECT_EQ(f->EAnnonceur->currentText(), "");
  f->BSearch->click();
  EXPECT_EQ(f->gFilms->model()->rowCount(), 7);

  // A double click opens a new record window each time, with the search's periods.
  f->EPeriodeMin->setValue(600);
  f->EPeriodeMax->setValue(650);
  QTableView* view = f->gFilms->view();
  const QModelIndex first = view->model()->index(0, 3);
  view->setCurrentIndex(first);
  f->vFilmsDblClick();
  f->vFilmsDblClick();
  const auto records = screens<TFFicheFilm>();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0]->PeriodeMin, 600);
  EXPECT_EQ(records[0]->PeriodeMax, 650);
  EXPECT_EQ(records[0]->LPeriodes->text(), "Périodes 600 à 650");
}

TEST_F(ListeFilmsGui, MarkingSelectedRowsRefreshesAndTellsItIsDone) {
  TFListeFilms* f = open();
  f->rbAnnonceursTous->setChecked(true);
  f->BSearchClick();
  // Three rows of two films: every row of film 1 but one, and the row of film 2.
  std::vector<int> pick;
  int film1 = 0;
  for (int r = 0; r < f->gFilms->model()->rowCount(); ++r) {
    const int id = f->gFilms->model()->value(r, "idfilm").toInt();
    if ((id == fCremes && film1++ < 2) || id == fSavon) pick.push_back(r);
  }
  ASSERT_EQ(pick.size(), 3u);
  f->gFilms->selectRows(pick);
  f->Dfinircommedocument1->trigger();
  EXPECT_EQ(messages.texts(), QStringList({"Traitement terminé"}));
  EXPECT_EQ(column("SELECT idfilm FROM films WHERE documented ORDER BY 1"),
            QStringList({"1", "2", "3"}));
  EXPECT_EQ(f->gFilms->model()->rowCount(), 7);
  EXPECT_TRUE(f->gFilms->model()->value(0, "documented").toBool() ||
              f->gFilms->model()->value(1, "documented").toBool());
  // With nothing selected nothing happens.
  messages.messages.clear();
  f->gFilms->selectRows({});
  f->Dfinircommedocument1Click();
  EXPECT_TRUE(messages.messages.empty());
}

TEST_F(ListeFilmsGui, ExportWritesTheRowsInTheGridsOrder) {
  TFListeFilms* f = open();
  QTemporaryDir dir;
  const QString base = dir.filePath("films");
  f->exportTo(base);  // no search yet: nothing happens
  EXPECT_FALSE(QFile::exists(base + ".XLS"));
  f->BSearchClick();
  f->gFilms->view()->sortByColumn(f->gFilms->model()->fieldColumn("depdrm"), Qt::DescendingOrder);
  f->exportTo(base);
  ASSERT_TRUE(QFile::exists(base + ".XLS"));
  EXPECT_EQ(messages.texts().last(), "Fichier " + base + ".XLS créé");
  EXPECT_TRUE(f->gFilms->view()->updatesEnabled());
  QString out;
  ASSERT_TRUE(testsupport::runProgram(
      "/usr/bin/python3",
      {"-c",
       "import sys, xlrd; s = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)\n"
       "for r in range(s.nrows): print('|'.join(str(v) for v in s.row_values(r)))",
       base + ".XLS"},
      &out))
      << out.toStdString();
  const QStringList lines = out.trimmed().split('\n');
  ASSERT_EQ(lines.size(), 7);
  EXPECT_EQ(lines[0], "Annonceur|Film|Durée|Droits|CFCV|Titre diffuseur");
  EXPECT_TRUE(lines[1].startsWith("Laiterie Dupont|Crèmes dessert|30|1800.0|"))
      << out.toStdString();
  // Rows without rights keep their D cell empty.
  EXPECT_TRUE(lines.last().contains("||")) << out.toStdString();
  // An unwritable file is reported.
  messages.messages.clear();
  f->exportTo("/nonexistent-folder/films.xls");
  ASSERT_EQ(messages.messages.size(), 1u);
  EXPECT_EQ(messages.messages[0].first, MessageKind::Error);
  EXPECT_TRUE(f->gFilms->view()->updatesEnabled());
}

TEST_F(ListeFilmsGui, GridLayoutIsKeptBetweenWindows) {
  {
    TFListeFilms* f = open();
    f->gFilms->view()->setColumnHidden(f->gFilms->model()->fieldColumn("created"), true);
    f->window()->close();
    area.closeAllSubWindows();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  EXPECT_TRUE(vornelSettings().contains(TFListeFilms::layoutGroup() + "/Header"));
  TFListeFilms* again = open();
  EXPECT_TRUE(
      again->gFilms->view()->isColumnHidden(again->gFilms->model()->fieldColumn("created")));
  EXPECT_FALSE(again->gFilms->view()->isColumnHidden(0));
}

TEST_F(ListeFilmsGui, EveryCaptionShowsAndTheColumnsFillTheGridAtTheDefaultSize) {
  TFListeFilms* f = open();
  f->BSearchClick();
  QApplication::processEvents();
  QTableView* view = f->gFilms->view();
  QHeaderView* h = view->horizontalHeader();
  int total = 0;
  for (int c = 0; c < h->count(); ++c) {
    // A check-box column keeps no room for a sort indicator it seldom shows.
    if (f->gFilms->model()->columns()[size_t(c)].kind == GridColumn::Boolean)
      EXPECT_TRUE(testsupport::captionShowsWhole(h, c)) << "caption clipped: " << c;
    else
      EXPECT_GE(h->sectionSize(c), h->sectionSizeHint(c)) << "caption clipped: " << c;
    EXPECT_GE(h->sectionSize(c), f->gFilms->model()->columns()[size_t(c)].minWidth) << c;
    total += h->sectionSize(c);
  }
  EXPECT_EQ(total, view->viewport()->width());
  // The two check-box columns take what their captions need, no more: the room goes to the
  // texts.
  QFont bold = h->font();
  bold.setBold(true);
  const int margins = 2 * h->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, h);
  for (const char* field : {"documented", "documentesacem"}) {
    const int c = f->gFilms->model()->fieldColumn(field);
    EXPECT_LE(h->sectionSize(c), QFontMetrics(bold).horizontalAdvance(field) + margins + 4)
        << field;
  }
  // The advertisers' names, the titles, the codes and the dates of creation show whole: their
  // cells have the room they ask for (the text and its margins), or the view would cut them short.
  for (const char* field : {"annonceur", "titresacem", "titreproduitdiffuseur",
                            "titrefilmdiffuseur", "codefilm", "created"}) {
    const int c = f->gFilms->model()->fieldColumn(field);
    EXPECT_LE(static_cast<QAbstractItemView*>(view)->sizeHintForColumn(c), h->sectionSize(c))
        << field;
  }
  testsupport::saveScreenshot(f->parentWidget(), "ListeFilms_Films_taille_initiale");
}

TEST_F(ListeFilmsGui, ColumnsTheGridFittedComeBackAsTheyWereWhenTheWindowDoes) {
  TFListeFilms* f = open();
  f->BSearchClick();
  QApplication::processEvents();
  QHeaderView* h = f->gFilms->view()->horizontalHeader();
  auto widths = [h] {
    std::vector<int> w;
    for (int c = 0; c < h->count(); ++c) w.push_back(h->sectionSize(c));
    return w;
  };
  const std::vector<int> fitted = widths();
  QWidget* frame = f->parentWidget();
  const QSize size = frame->size();
  // Narrowed and widened back, step by step as a user drags the border: no column has lost
  // room to another on the way.
  for (int step : {7, 31, 150, 31, 7}) {
    frame->resize(size.width() - step, size.height());
    QApplication::processEvents();
  }
  frame->resize(size);
  QApplication::processEvents();
  EXPECT_EQ(widths(), fitted);
}

TEST_F(ListeFilmsGui, AColumnWidenedByTheUserAndAFooterChoiceSurviveARestart) {
  int widened = 0;
  const int titre = 3;  // "Titre SACEM"
  int droits = 0;
  {
    TFListeFilms* f = open();
    f->BSearchClick();
    QApplication::processEvents();
    QHeaderView* h = f->gFilms->view()->horizontalHeader();
    ASSERT_EQ(f->gFilms->model()->headerData(titre, Qt::Horizontal).toString(), "Titre SACEM");
    const QPoint edge(h->sectionViewportPosition(titre) + h->sectionSize(titre) - 1, 5);
    const int before = h->sectionSize(titre);
    dragMouse(h->viewport(), edge, edge + QPoint(90, 0));
    widened = h->sectionSize(titre);
    EXPECT_EQ(widened, before + 90);
    // The rights averaged instead of summed, through the footer's menu.
    droits = f->gFilms->model()->fieldColumn("depdrm");
    std::unique_ptr<QMenu> menu(f->gFilms->footerMenu(droits));
    menuAction(menu.get(), "Moyenne")->trigger();
    menu.reset();
    EXPECT_EQ(f->gFilms->footerCellText(droits), "685,00");
    closeAll();
  }
  TFListeFilms* again = open();
  again->BSearchClick();
  QApplication::processEvents();
  EXPECT_EQ(again->gFilms->view()->horizontalHeader()->sectionSize(titre), widened);
  EXPECT_EQ(again->gFilms->summary(droits), SummaryKind::Average);
  EXPECT_EQ(again->gFilms->footerCellText(droits), "685,00");
}

TEST_F(ListeFilmsGui, TheFilmGridOffersItsHeaderAndFooterMenus) {
  TFListeFilms* f = open();
  f->BSearchClick();
  QApplication::processEvents();
  const int droits = f->gFilms->model()->fieldColumn("depdrm");
  QHeaderView* h = f->gFilms->view()->horizontalHeader();
  const QPoint onHeader(h->sectionViewportPosition(droits) + 5, 5);
  const QPoint onFooter = f->gFilms->footer()->cellRect(droits).center();
  const QStringList headerItems = {"Tri croissant",
                                   "Tri décroissant",
                                   "Effacer le tri",
                                   "Masquer cette colonne",
                                   "Sélecteur de colonnes",
                                   "Ajuster la largeur",
                                   "Ajuster toutes les colonnes"};
  const QStringList footerItems = {"Somme", "Minimum", "Maximum", "Nombre", "Moyenne", "Aucun"};
  for (auto [target, at, items] :
       {std::tuple{h->viewport(), onHeader, headerItems},
        std::tuple{static_cast<QWidget*>(f->gFilms->footer()), onFooter, footerItems}}) {
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, target->mapToGlobal(at));
    QApplication::sendEvent(target, &click);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    QStringList shown;
    for (QAction* a : menu->actions())
      if (!a->isSeparator()) shown << a->text();
    EXPECT_EQ(shown, items);
    menu->close();
    QApplication::processEvents();
  }
  // Sorted by the rights from the header's menu, the export follows the grid's order.
  std::unique_ptr<QMenu> menu(f->gFilms->headerMenu(droits));
  menuAction(menu.get(), "Tri décroissant")->trigger();
  const std::vector<int> order = f->gFilms->rowsInViewOrder();
  EXPECT_EQ(f->gFilms->model()->value(order.front(), "depdrm").toDouble(), 1800.0);
  // The navigator's button opens the same column chooser as the header's menu.
  f->BColumns->click();
  EXPECT_NE(f->gFilms->columnChooser(), nullptr);
}

TEST_F(ListeFilmsGui, FilmRecordShowsBroadcastsWithBroadcasterAndSavesOnlyChanges) {
  auto* r = new TFFicheFilm(nullptr, fCremes, 0, 999);
  addScreen(r);
  EXPECT_EQ(r->windowTitle(), "Fiche film");
  EXPECT_EQ(r->ETitreSacem->text(), "Crèmes dessert");
  EXPECT_EQ(r->EDuree->text(), "30");
  EXPECT_TRUE(r->EDuree->isReadOnly());
  EXPECT_EQ(r->GCodes->count(), 2);
  EXPECT_EQ(r->LPeriodes->text(), "Périodes 0 à 999");
  EXPECT_EQ(r->LIdFilm->text(), "1");
  // The broadcast with no broadcaster id is not listed: 5 of the film's 6.
  EXPECT_EQ(r->GDiffusions->model()->rowCount(), 5);
  EXPECT_EQ(footerLine(*r->GDiffusions),
            "Nb diff : 8    DEP : 1 447,50 €    DRM : 607,50 €    DEP+DRM : 2 055,00 €");
  r->lgTabs->setCurrentIndex(1);
  testsupport::saveScreenshot(r->parentWidget(), "FicheFilm");
  r->lgTabs->setCurrentIndex(0);
  testsupport::saveScreenshot(r->parentWidget(), "FicheFilm_Generalites");

  // Saving with no change writes nothing (the row keeps its title even if changed meanwhile).
  exec("UPDATE films SET titresacem='Changé ailleurs' WHERE idfilm=1");
  r->BSave->click();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(scalar("SELECT titresacem FROM films WHERE idfilm=1"), "Changé ailleurs");
  EXPECT_TRUE(screens<TFFicheFilm>().empty());

  auto* edit = new TFFicheFilm(nullptr, fCremes, 631, 631);
  addScreen(edit);
  EXPECT_EQ(edit->GDiffusions->model()->rowCount(), 1);
  QTest::keyClicks(edit->ETitreSacem, " (v2)");
  edit->CBDocumente->click();
  edit->BSave->click();
  EXPECT_EQ(scalar("SELECT titresacem || '/' || documented FROM films WHERE idfilm=1"),
            "Changé ailleurs (v2)/true");

  // Cancel drops the change.
  auto* cancel = new TFFicheFilm(nullptr, fSavon, 0, 999);
  addScreen(cancel);
  QTest::keyClicks(cancel->ETitreSacem, "X");
  cancel->BCancel->click();
  EXPECT_EQ(scalar("SELECT titresacem FROM films WHERE idfilm=2"), "Savon doux");

  // An id that names no film opens an empty record.
  auto* none = new TFFicheFilm(nullptr, 4242, 0, 999);
  addScreen(none);
  EXPECT_EQ(none->ETitreSacem->text(), "");
  EXPECT_EQ(none->GDiffusions->model()->rowCount(), 0);
  EXPECT_EQ(footerLine(*none->GDiffusions),
            "Nb diff : 0    DEP : 0,00 €    DRM : 0,00 €    DEP+DRM : 0,00 €");
  EXPECT_TRUE(messages.messages.empty()) << messages.texts().join('\n').toStdString();
}

}  // namespace
