// New labels and new records write nothing before they are saved, and the lists that opened a
// record show what it saved, keeping the user's place; a closed record brings back its list.
#include "GuiFixture.h"
#include "TestSupport.h"
#include "catalogue/Configuration.h"
#include "catalogue/FicheAnnonceur.h"
#include "catalogue/FicheDiffuseur.h"
#include "catalogue/FicheFilm.h"
#include "catalogue/ListeAnnonceurs.h"
#include "catalogue/ListeDiffuseurs.h"
#include "catalogue/ListeFilms.h"
#include "widgets/EditTable.h"
#include "widgets/GridView.h"

#include <QApplication>
#include <QLabel>
#include <QMdiSubWindow>
#include <QLineEdit>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {

class RecordListsGui : public ScreensGui {
 protected:
  void SetUp() override {
    ScreensGui::SetUp();
    area.resize(1600, 900);
    // The keys go where the focus is, as in the program's active window.
    area.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&area));
  }
  template <class T>
  T* only() {
    const std::vector<T*> open = screens<T>();
    return open.size() == 1 ? open[0] : nullptr;
  }
  QStringList labelsOf(int id) {
    return column(QStringLiteral("SELECT libelle FROM libellesdiffuseurs WHERE iddiffuseur=%1 "
                                 "ORDER BY idlibellediffuseur")
                      .arg(id));
  }
  static QStringList broadcasters() {
    return column(
        "SELECT iddiffuseur || ':' || coalesce(nom, '(sans nom)') FROM diffuseurs "
        "ORDER BY 1");
  }
  // The editor that has the keys, inside `view` (none when the keys are elsewhere).
  static QLineEdit* editorIn(QTableView* view) {
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    return editor && view->isAncestorOf(editor) ? editor : nullptr;
  }
  static std::vector<QVariant> idsOf(GridView* grid, const std::vector<int>& rows,
                                     const char* field) {
    std::vector<QVariant> ids;
    for (int r : rows) ids.push_back(grid->model()->value(r, field));
    return ids;
  }
};

TEST_F(RecordListsGui, ANewLabelIsARowWithItsEditorOpenWrittenOnlyWhenPosted) {
  auto* r = static_cast<TFFicheDiffuseur*>(addScreen(new TFFicheDiffuseur(nullptr, difTF1)));
  r->lgTabs->setCurrentIndex(1);
  QTest::mouseClick(r->BAddLibelle, Qt::LeftButton);
  QLineEdit* editor = editorIn(r->GLibelles);
  ASSERT_NE(editor, nullptr) << "the keys stayed on the button";
  // Spaces go into the label, not to the button.
  QTest::keyClicks(editor, "TF1 Nord  ");
  EXPECT_EQ(editor->text(), "TF1 Nord  ");
  EXPECT_EQ(r->qLibellesDiffuseur->rowCount(), 3);
  testsupport::saveScreenshot(r->parentWidget(), "libelle-nouveau");
  QTest::keyClick(editor, Qt::Key_Return);
  EXPECT_EQ(labelsOf(difTF1), QStringList({"TF1", "TF 1"}));
  // "Annuler" drops it.
  QTest::mouseClick(r->BCancel, Qt::LeftButton);
  flush();
  EXPECT_EQ(labelsOf(difTF1), QStringList({"TF1", "TF 1"}));

  // Typed and saved, it is written.
  r = static_cast<TFFicheDiffuseur*>(addScreen(new TFFicheDiffuseur(nullptr, difTF1)));
  r->lgTabs->setCurrentIndex(1);
  QTest::mouseClick(r->BAddLibelle, Qt::LeftButton);
  ASSERT_NE(editorIn(r->GLibelles), nullptr);
  QTest::keyClicks(editorIn(r->GLibelles), "TF1 Nord");
  QTest::mouseClick(r->BSave, Qt::LeftButton);
  flush();
  EXPECT_EQ(only<TFFicheDiffuseur>(), nullptr);
  EXPECT_EQ(labelsOf(difTF1), QStringList({"TF1", "TF 1", "TF1 Nord"}));
  EXPECT_EQ(messages.texts(), QStringList());
}

TEST_F(RecordListsGui, AnEmptyLabelIsNeverWritten) {
  auto* r = static_cast<TFFicheDiffuseur*>(addScreen(new TFFicheDiffuseur(nullptr, difM6)));
  r->lgTabs->setCurrentIndex(1);
  // Pressed again and again, the button adds one blank row, never a label.
  for (int i = 0; i < 5; ++i) QTest::mouseClick(r->BAddLibelle, Qt::LeftButton);
  EXPECT_EQ(r->qLibellesDiffuseur->rowCount(), 2);
  QTest::keyClicks(editorIn(r->GLibelles), "   ");
  QTest::keyClick(editorIn(r->GLibelles), Qt::Key_Return);
  QTest::mouseClick(r->BSave, Qt::LeftButton);
  flush();
  EXPECT_EQ(only<TFFicheDiffuseur>(), nullptr);
  EXPECT_EQ(labelsOf(difM6), QStringList({"M6"}));
  EXPECT_EQ(messages.texts(), QStringList());

  // A label emptied is refused, and the window stays with it.
  r = static_cast<TFFicheDiffuseur*>(addScreen(new TFFicheDiffuseur(nullptr, difM6)));
  EditTable* m = r->qLibellesDiffuseur;
  ASSERT_TRUE(m->setData(m->index(0, m->fieldIndex("libelle")), ""));
  r->BSave->click();
  flush();
  EXPECT_EQ(messages.texts(), QStringList{"Un libellé vide ne désigne aucun diffuseur : "
                                          "saisissez-le, ou supprimez la ligne."});
  EXPECT_EQ(only<TFFicheDiffuseur>(), r);
  EXPECT_EQ(labelsOf(difM6), QStringList({"M6"}));
}

TEST_F(RecordListsGui, PlusInTheBroadcasterListWritesNothingUntilTheRecordIsSavedWithAName) {
  TFListeDiffuseurs* f = ShowUniqueForm<TFListeDiffuseurs>();
  const QStringList before = broadcasters();
  f->BInsert->click();
  TFFicheDiffuseur* r = only<TFFicheDiffuseur>();
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->LIdDiffuseur->text(), "");
  EXPECT_EQ(broadcasters(), before);
  QTest::keyClicks(r->ENom, "Arte");
  r->BCancel->click();
  flush();
  EXPECT_EQ(broadcasters(), before);
  EXPECT_EQ(f->VDiffuseurs->model()->rowCount(), 3);

  // A label typed, no name: refused, the window stays, nothing is written.
  f->BInsert->click();
  r = only<TFFicheDiffuseur>();
  ASSERT_NE(r, nullptr);
  r->lgTabs->setCurrentIndex(1);
  QTest::mouseClick(r->BAddLibelle, Qt::LeftButton);
  QTest::keyClicks(editorIn(r->GLibelles), "ARTE");
  QTest::mouseClick(r->BSave, Qt::LeftButton);
  flush();
  EXPECT_EQ(messages.texts(),
            QStringList{"Donnez un nom au diffuseur avant de l'enregistrer, ou fermez la fiche "
                        "avec « Annuler » : rien n'a été enregistré."});
  EXPECT_EQ(only<TFFicheDiffuseur>(), r);
  EXPECT_EQ(broadcasters(), before);
  r->lgTabs->setCurrentIndex(0);
  QTest::keyClicks(r->ENom, "Arte");
  testsupport::saveScreenshot(r->parentWidget(), "fiche-diffuseur-nouveau");
  r->BSave->click();
  flush();
  EXPECT_EQ(only<TFFicheDiffuseur>(), nullptr);
  const QString id = scalar("SELECT iddiffuseur FROM diffuseurs WHERE nom='Arte'");
  ASSERT_FALSE(id.isEmpty());
  EXPECT_EQ(labelsOf(id.toInt()), QStringList{"ARTE"});
  // The list shows it at once.
  QStringList names;
  for (int row = 0; row < f->VDiffuseurs->model()->rowCount(); ++row)
    names << f->VDiffuseurs->model()->value(row, "nom").toString();
  EXPECT_EQ(names, QStringList({"Arte", "C8", "M6", "TF1"}));
}

TEST_F(RecordListsGui, PlusInTheOtherListsWritesNothingBeforeTheUserDoes) {
  const auto counts = [] {
    return scalar("SELECT count(*) FROM annonceurs") + "/" +
           scalar("SELECT count(*) FROM valeursseconde");
  };
  const QString before = counts();
  // "Configuration": a new row, then "Annuler".
  auto* c = ShowUniqueForm<TFConfiguration>();
  c->BInsert->click();
  c->qValeursSeconde->setData(c->qValeursSeconde->index(c->qValeursSeconde->rowCount() - 1,
                                                        c->qValeursSeconde->fieldIndex("periode")),
                              640);
  EXPECT_EQ(counts(), before);
  c->BCancel->click();
  flush();
  EXPECT_EQ(counts(), before);
  // The advertisers: a new row left without a value, then the window closed.
  auto* a = ShowUniqueForm<TFListeAnnonceurs>();
  a->VAnnonceurs->setFocus();
  a->VAnnonceurs->setCurrentIndex(a->qAnnonceurs->index(0, a->qAnnonceurs->fieldIndex("nom")));
  QTest::keyClick(a->VAnnonceurs, Qt::Key_Insert);
  EXPECT_EQ(a->qAnnonceurs->rowCount(), 4);
  a->VAnnonceurs->setCurrentIndex(a->qAnnonceurs->index(0, a->qAnnonceurs->fieldIndex("nom")));
  area.closeAllSubWindows();
  flush();
  EXPECT_EQ(counts(), before);
  EXPECT_EQ(messages.texts(), QStringList());
}

TEST_F(RecordListsGui, TheBroadcasterListShowsWhatItsRecordSavedAndKeepsItsSelection) {
  TFListeDiffuseurs* f = ShowUniqueForm<TFListeDiffuseurs>();
  GridView* g = f->VDiffuseurs;
  const auto rowOf = [g](int id) {
    for (int r = 0; r < g->model()->rowCount(); ++r)
      if (g->model()->value(r, "iddiffuseur").toInt() == id) return r;
    return -1;
  };
  g->selectRows({rowOf(difTF1), rowOf(difC8)});
  f->VDiffuseursDblClick();  // TF1, the focused row
  TFFicheDiffuseur* r = only<TFFicheDiffuseur>();
  ASSERT_NE(r, nullptr);
  r->ENom->selectAll();
  QTest::keyClicks(r->ENom, "Antenne 1");
  r->BSave->click();
  flush();
  EXPECT_EQ(g->model()->value(rowOf(difTF1), "nom").toString(), "Antenne 1");
  EXPECT_EQ(idsOf(g, g->selectedRows(), "iddiffuseur"), std::vector<QVariant>({difTF1, difC8}));
  EXPECT_EQ(g->model()->value(g->focusedRow(), "iddiffuseur").toInt(), difTF1);
  testsupport::saveScreenshot(f->parentWidget(), "liste-diffuseurs-apres-fiche");
}

TEST_F(RecordListsGui, TheFilmListAndItsExportShowWhatItsRecordSaved) {
  TFListeFilms* f = ShowUniqueForm<TFListeFilms>();
  f->BSearchClick();
  GridView* g = f->gFilms;
  std::vector<int> cremes;
  for (int r = 0; r < g->model()->rowCount(); ++r)
    if (g->model()->value(r, "idfilm").toInt() == fCremes) cremes.push_back(r);
  ASSERT_GE(cremes.size(), 2u);
  g->selectRows({cremes[1], cremes[0]});
  const auto keyOf = [g](int r) {
    return g->model()->value(r, "periode").toString() + "/" +
           g->model()->value(r, "nomdiffuseur").toString();
  };
  const QString focused = keyOf(cremes[1]);
  f->vFilmsDblClick();
  TFFicheFilm* fiche = only<TFFicheFilm>();
  ASSERT_NE(fiche, nullptr);
  EXPECT_EQ(fiche->IdFilm, fCremes);
  // Changed in the list's search tab since: the list still shows the search it ran.
  f->ECodeFilm->setText("CF-200");
  fiche->ETitreSacem->selectAll();
  QTest::keyClicks(fiche->ETitreSacem, "Desserts lactes");
  fiche->BSave->click();
  flush();
  EXPECT_EQ(messages.texts(), QStringList());
  int shown = 0;
  for (int r = 0; r < g->model()->rowCount(); ++r)
    if (g->model()->value(r, "idfilm").toInt() == fCremes) {
      ++shown;
      EXPECT_EQ(g->model()->value(r, "titresacem").toString(), "Desserts lactes");
    }
  EXPECT_EQ(shown, int(cremes.size()));
  ASSERT_EQ(g->selectedRows().size(), 2u);
  EXPECT_EQ(keyOf(g->focusedRow()), focused);
  QTemporaryDir dir;
  const QString file = dir.filePath("films.xls");
  f->exportTo(file);
  QString out;
  ASSERT_TRUE(testsupport::runProgram(
      "/usr/bin/python3",
      {"-c",
       "import sys, xlrd; s = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)\n"
       "print('\\n'.join(s.col_values(1)))",
       file},
      &out))
      << out.toStdString();
  EXPECT_TRUE(out.contains("Desserts lactes")) << out.toStdString();
  EXPECT_FALSE(out.contains("Crèmes dessert")) << out.toStdString();
}

TEST_F(RecordListsGui, TheAdvertiserListAndRecordShowWhatTheirRecordsSaved) {
  auto* list = ShowUniqueForm<TFListeAnnonceurs>();
  EditTable* m = list->qAnnonceurs;
  const auto nomOf = [m](int id) {
    return m->data(m->index(m->rowOfKey(id), m->fieldIndex("nom"))).toString();
  };
  list->VAnnonceurs->setCurrentIndex(m->index(m->rowOfKey(annObs), m->fieldIndex("nom")));
  list->VAnnonceursDblClick();
  TFFicheAnnonceur* fiche = only<TFFicheAnnonceur>();
  ASSERT_NE(fiche, nullptr);
  // A film opened from the advertiser's record: its "Films" tab follows the film's save.
  fiche->VFilmsAnnonceur->selectRows({0});
  const int idFilm = fiche->VFilmsAnnonceur->model()->value(0, "idfilm").toInt();
  fiche->VFilmsAnnonceurDblClick();
  TFFicheFilm* film = only<TFFicheFilm>();
  ASSERT_NE(film, nullptr);
  film->ETitreSacem->selectAll();
  QTest::keyClicks(film->ETitreSacem, "Titre nouveau");
  film->BSave->click();
  flush();
  EXPECT_EQ(fiche->VFilmsAnnonceur->model()->value(0, "titresacem").toString(), "Titre nouveau");
  EXPECT_EQ(fiche->VFilmsAnnonceur->model()
                ->value(fiche->VFilmsAnnonceur->focusedRow(), "idfilm")
                .toInt(),
            idFilm);
  fiche->ENom->selectAll();
  QTest::keyClicks(fiche->ENom, "Laiterie Durand");
  fiche->BSave->click();
  flush();
  EXPECT_EQ(nomOf(annObs), "Laiterie Durand");
  EXPECT_EQ(list->VAnnonceurs->currentIndex().row(), m->rowOfKey(annObs));
  EXPECT_FALSE(m->editing());
  EXPECT_EQ(messages.texts(), QStringList());
}

TEST_F(RecordListsGui, ClosingARecordBringsBackTheWindowThatOpenedIt) {
  // The film list opened first, as the user's walk left it; then the broadcasters.
  ShowUniqueForm<TFListeFilms>();
  TFListeDiffuseurs* list = ShowUniqueForm<TFListeDiffuseurs>();
  auto* listWindow = qobject_cast<QMdiSubWindow*>(list->parentWidget());
  area.setActiveSubWindow(listWindow);
  list->VDiffuseurs->selectRows({0});
  list->VDiffuseursDblClick();
  TFFicheDiffuseur* record = only<TFFicheDiffuseur>();
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(area.activeSubWindow(), record->parentWidget());
  record->BCancel->click();
  flush();
  QApplication::processEvents();
  EXPECT_EQ(area.activeSubWindow(), listWindow);
}

}  // namespace
