// Every skin keeps the controls legible: check boxes and radio buttons (alone and in the grids'
// cells, on plain and on selected rows), disabled buttons, the grids' texts, captions and sums,
// measured on the pixels the screens render, against what lies behind each of them.
#include "GuiFixture.h"
#include "RenderedPixels.h"
#include "catalogue/FicheAnnonceur.h"
#include "catalogue/FicheFilm.h"
#include "catalogue/ListeAnnonceurs.h"
#include "catalogue/ListeFilms.h"
#include "common/Skins.h"
#include "common/zukGlyphs.h"
#include "shell/Main.h"
#include "shell/Ribbon.h"
#include "widgets/EditTable.h"
#include "widgets/GridFooter.h"
#include "widgets/GridView.h"
#include "widgets/RowsModel.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QRadioButton>
#include <QSortFilterProxyModel>
#include <QStyleOptionButton>
#include <QStyleOptionTitleBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <iostream>
#include <vector>

using testsupport::Legibility;
using testsupport::measureLegibility;

namespace {

// The contrast a control must keep with its background.
constexpr double kLegible = 3.0;
// Pixels at that contrast a text shows at the least (a few letters' strokes).
constexpr int kTextPixels = 12;

struct Element {
  QString name;
  QWidget* root;  // the window whose picture holds it
  QRect element;  // in the root's coordinates
  QRect around;   // where its background is read (the element itself when empty)
  int minPixels;
};

QRect inRoot(const QWidget* w, const QWidget* root, const QRect& r) {
  return QRect(w->mapTo(root, r.topLeft()), r.size());
}

// A cell of a grid, inside its grid lines.
QRect cellOf(const QTableView* view, const QWidget* root, int row, int column) {
  const QRect r = view->visualRect(view->model()->index(row, column)).adjusted(1, 1, -2, -2);
  return inRoot(view->viewport(), root, r);
}

int columnOf(const QTableView* view, const QString& caption) {
  for (int c = 0; c < view->model()->columnCount(); ++c)
    if (view->model()->headerData(c, Qt::Horizontal).toString() == caption) return c;
  ADD_FAILURE() << "no column " << caption.toStdString();
  return 0;
}

// The first row of the grid (in its order) whose value under `column` is `value`.
int rowWhere(const QTableView* view, int column, const QVariant& value) {
  for (int r = 0; r < view->model()->rowCount(); ++r)
    if (view->model()->index(r, column).data(Qt::EditRole) == value) return r;
  ADD_FAILURE() << "no row with " << value.toString().toStdString();
  return 0;
}

QRect indicatorOf(const QAbstractButton* b, const QWidget* root, QStyle::SubElement kind) {
  QStyleOptionButton opt;
  opt.initFrom(b);
  return inRoot(b, root, b->style()->subElementRect(kind, &opt, b));
}

// A check box or radio button is legible when at least half its outline stands out.
int outlinePixels(const QRect& indicator) {
  return 2 * std::min(indicator.width(), indicator.height());
}

// A check box's cell shows the box alone: at least two sides of its outline must stand out.
constexpr int kBoxPixels = 2 * 13;

// A radio button is legible when at least half its round outline stands out.
int circlePixels(const QRect& indicator) {
  return int(1.5 * std::min(indicator.width(), indicator.height()));
}

void filmGridElements(TFListeFilms* films, QWidget* root, std::vector<Element>& out) {
  QTableView* view = films->gFilms->view();
  const RowsModel* model = films->gFilms->model();
  const int titre = columnOf(view, "Titre SACEM");
  const int documented = model->fieldColumn("documented");
  const int docSacem = model->fieldColumn("documentesacem");
  const int plain = rowWhere(view, documented, false);    // both boxes unchecked
  const int sacem = rowWhere(view, docSacem, true);       // its SACEM box checked
  const int selected = rowWhere(view, documented, true);  // checked, then unchecked
  // The focus is on the selected row's first cell, so that no focus frame crosses what is
  // measured.
  view->selectionModel()->setCurrentIndex(
      view->model()->index(selected, 0),
      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  out.push_back(
      {"grille des films : texte", root, cellOf(view, root, plain, titre), {}, kTextPixels});
  out.push_back({"grille des films : case non cochée",
                 root,
                 cellOf(view, root, plain, documented),
                 {},
                 kBoxPixels});
  out.push_back({"grille des films : case cochée",
                 root,
                 cellOf(view, root, sacem, docSacem),
                 {},
                 kBoxPixels});
  out.push_back(
      {"ligne sélectionnée : texte", root, cellOf(view, root, selected, titre), {}, kTextPixels});
  out.push_back({"ligne sélectionnée : case cochée",
                 root,
                 cellOf(view, root, selected, documented),
                 {},
                 kBoxPixels});
  out.push_back({"ligne sélectionnée : case non cochée",
                 root,
                 cellOf(view, root, selected, docSacem),
                 {},
                 kBoxPixels});
  const QHeaderView* h = view->horizontalHeader();
  const QRect caption(h->sectionViewportPosition(titre) + 2, 2, h->sectionSize(titre) - 4,
                      h->height() - 4);
  out.push_back(
      {"grille des films : en-tête", root, inRoot(h->viewport(), root, caption), {}, kTextPixels});
  GridFooter* footer = films->gFilms->footer();
  const QRect sum = footer->cellRect(model->fieldColumn("depdrm"));
  out.push_back({"grille des films : pied",
                 root,
                 inRoot(footer, root, sum.adjusted(3, 3, -3, -3)),
                 {},
                 kTextPixels});
}

// Measures an element on its root's picture, prints the figures and keeps the failure.
void measure(const QImage& picture, const QString& skin, const Element& e,
             std::vector<std::string>& failures) {
  const Legibility l = measureLegibility(picture, e.element, e.around, kLegible);
  const std::string what = skin.toStdString() + " | " + e.name.toStdString() + " | " +
                           QString::number(l.best, 'f', 1).toStdString() + ":1 | " +
                           std::to_string(l.legiblePixels) + " px";
  std::cout << what << std::endl;
  if (l.legiblePixels < e.minPixels) failures.push_back(what);
}

// A title bar's part, in the window's coordinates, as the window lays its bar out.
QRect titleBarRect(const QMdiSubWindow* sub, bool active, QStyle::SubControl part) {
  QStyleOptionTitleBar opt;
  opt.initFrom(sub);
  opt.text = sub->windowTitle();
  opt.icon = sub->windowIcon();
  opt.subControls = QStyle::SC_All;
  opt.titleBarFlags = sub->windowFlags();
  opt.titleBarState = sub->windowState();
  if (active) {
    opt.state |= QStyle::State_Active;
    opt.titleBarState |= QStyle::State_Active;
  } else {
    opt.state &= ~QStyle::State_Active;
  }
  const int border = 4;
  const int height = sub->style()->pixelMetric(QStyle::PM_TitleBarHeight, &opt, sub) - border;
  opt.rect = QRect(border, border, sub->width() - 2 * border, height);
  return sub->style()->subControlRect(QStyle::CC_TitleBar, &opt, part, sub);
}

// A button's symbol (a cross) shows its strokes.
constexpr int kSymbolPixels = 8;

}  // namespace

class SkinsLegibility : public ScreensGui {
 protected:
  void SetUp() override {
    ScreensGui::SetUp();
    // The windows' icon, as the program block gives it (the pictures taken show it).
    QApplication::setWindowIcon(programIcon());
  }
};

TEST_F(SkinsLegibility, EverySkinKeepsBoxesDisabledButtonsTextsAndSelectionsLegible) {
  area.resize(1600, 900);
  // The main window's ribbon: a disabled button ("Oeuvres" has no screen) and an enabled one.
  TFMain main;
  setScreenArea(&area);  // the screens open in the test's area, not the main window's
  main.resize(1200, 300);
  main.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));

  TFListeFilms* films = ShowUniqueForm<TFListeFilms>();
  films->EDocSacemAny->setChecked(true);  // a film documented by SACEM shows a checked box
  films->BSearchClick();
  TFListeAnnonceurs* annonceurs = ShowUniqueForm<TFListeAnnonceurs>();
  auto* fiche = new TFFicheFilm(nullptr, fCremes, 0, 999);
  addScreen(fiche);
  QApplication::processEvents();

  std::vector<std::string> failures;
  // Each window in front while its picture is taken, then each of its elements measured.
  auto check = [&failures](const QString& skin, const std::vector<Element>& elements) {
    std::vector<QWidget*> roots;
    for (const Element& e : elements)
      if (std::find(roots.begin(), roots.end(), e.root) == roots.end()) roots.push_back(e.root);
    for (QWidget* root : roots) {
      root->raise();
      QApplication::processEvents();
      const QImage picture = root->grab().toImage();
      for (const Element& e : elements) {
        if (e.root != root) continue;
        measure(picture, skin, e, failures);
      }
    }
  };
  for (const Skin& skin : availableSkins()) {
    // Chosen in the gallery, as the user does.
    QToolButton* current = main.dxSkinChooserGalleryItem1->button(skin.name);
    ASSERT_NE(current, nullptr);
    current->click();
    std::vector<Element> elements;
    for (QAction* a : {main.aListeOeuvres, main.aListeFilms}) {
      QToolButton* b = nullptr;
      for (QToolButton* t : main.dxRibbon1->findChildren<QToolButton*>())
        if (t->defaultAction() == a && t->toolButtonStyle() == Qt::ToolButtonTextUnderIcon) b = t;
      ASSERT_NE(b, nullptr);
      // The caption, under the picture.
      const int h = b->fontMetrics().height() + 4;
      elements.push_back(
          {(a->isEnabled() ? "ruban : bouton " : "ruban : bouton désactivé ") + a->text(),
           &main,
           inRoot(b, &main, QRect(2, b->height() - h - 2, b->width() - 4, h)),
           {},
           kTextPixels});
    }
    elements.push_back({"ruban : thème en cours",
                        &main,
                        inRoot(current, &main, current->rect().adjusted(3, 3, -3, -3)),
                        {},
                        kTextPixels});

    // The search tab: a radio button not chosen, and one chosen.
    QWidget* filmsWindow = films->parentWidget();
    films->lcMain->setCurrentIndex(0);
    QApplication::processEvents();
    std::vector<Element> search;
    for (QRadioButton* r : {films->rbAnnonceursTous, films->rbAnnonceursObserves}) {
      const QRect dot = indicatorOf(r, filmsWindow, QStyle::SE_RadioButtonIndicator);
      search.push_back({QStringLiteral("recherche : bouton radio « ") + r->text() +
                            (r->isChecked() ? " » choisi" : " »"),
                        filmsWindow, dot, dot.adjusted(-4, -4, 4, 4), circlePixels(dot)});
    }
    check(skin.name, search);
    if (skin.name == "Black" || skin.name == "Blue")
      testsupport::saveScreenshot(filmsWindow, "theme-" + skin.name + "-recherche");
    films->lcMain->setCurrentIndex(TFListeFilms::kFilmsTab);
    filmsWindow->raise();
    QApplication::processEvents();
    filmGridElements(films, filmsWindow, elements);

    QWidget* annWindow = annonceurs->parentWidget();
    QTableView* ann = annonceurs->VAnnonceurs;
    const int observe = columnOf(ann, "Observé");
    const int row = rowWhere(ann, annonceurs->qAnnonceurs->fieldIndex("observe"), false);
    elements.push_back({"annonceurs : case non cochée",
                        annWindow,
                        cellOf(ann, annWindow, row, observe),
                        {},
                        kBoxPixels});
    elements.push_back({"annonceurs : texte",
                        annWindow,
                        cellOf(ann, annWindow, row, columnOf(ann, "Nom")),
                        {},
                        kTextPixels});

    QWidget* ficheWindow = fiche->parentWidget();
    const QRect box = indicatorOf(fiche->CBDocumente, ficheWindow, QStyle::SE_CheckBoxIndicator);
    elements.push_back({"fiche film : case « Documenté »", ficheWindow, box,
                        box.adjusted(-4, -4, 4, 4), outlinePixels(box)});
    elements.push_back(
        {"fiche film : « Durée » en lecture seule",
         ficheWindow,
         inRoot(fiche->EDuree, ficheWindow, fiche->EDuree->rect().adjusted(3, 3, -3, -3)),
         {},
         6});

    check(skin.name, elements);
    if (skin.name == "Black" || skin.name == "Blue") {
      testsupport::saveScreenshot(&main, "theme-" + skin.name + "-ruban");
      testsupport::saveScreenshot(filmsWindow, "theme-" + skin.name + "-films");
      testsupport::saveScreenshot(annWindow, "theme-" + skin.name + "-annonceurs");
      testsupport::saveScreenshot(ficheWindow, "theme-" + skin.name + "-fiche-film");
    }
  }
  SkinController().setSkinName(kDefaultSkin);
  for (const std::string& f : failures) ADD_FAILURE() << "illisible : " << f;
}

// The title bars of the windows inside the main window, the one in front (active) and those
// behind (inactive): their titles and the symbols of their buttons stand out from the bar.
TEST_F(SkinsLegibility, EverySkinKeepsTheTitleBarsOfActiveAndInactiveWindowsLegible) {
  area.resize(1000, 560);
  TFListeAnnonceurs* behind = ShowUniqueForm<TFListeAnnonceurs>();
  auto* front = static_cast<TFFicheFilm*>(addScreen(new TFFicheFilm(nullptr, fCremes, 0, 999)));
  auto* behindWindow = qobject_cast<QMdiSubWindow*>(behind->parentWidget());
  auto* frontWindow = qobject_cast<QMdiSubWindow*>(front->parentWidget());
  behindWindow->setGeometry(10, 10, 520, 300);
  frontWindow->setGeometry(440, 220, 520, 300);
  area.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&area));
  area.setActiveSubWindow(frontWindow);
  std::vector<std::string> failures;
  for (const Skin& skin : availableSkins()) {
    SkinController().setSkinName(skin.name);
    QApplication::processEvents();
    ASSERT_EQ(area.activeSubWindow(), frontWindow);
    const QImage picture = area.grab().toImage();
    for (QMdiSubWindow* sub : {frontWindow, behindWindow}) {
      const bool active = sub == frontWindow;
      const QString which = active ? "fenêtre active" : "fenêtre inactive";
      const Element bar[] = {
          {"barre de titre, " + which + " : titre",
           &area,
           inRoot(sub, &area,
                  titleBarRect(sub, active, QStyle::SC_TitleBarLabel).adjusted(2, 3, -2, -3)),
           {},
           kTextPixels},
          {"barre de titre, " + which + " : bouton de fermeture",
           &area,
           inRoot(sub, &area,
                  titleBarRect(sub, active, QStyle::SC_TitleBarCloseButton).adjusted(2, 2, -2, -2)),
           {},
           kSymbolPixels},
      };
      for (const Element& e : bar) measure(picture, skin.name, e, failures);
    }
    testsupport::saveScreenshot(&area, "theme-" + skin.name + "-fenetres");
  }
  SkinController().setSkinName(kDefaultSkin);
  for (const std::string& f : failures) ADD_FAILURE() << "illisible : " << f;
}

// A field the user cannot type into does not look like one: under every skin its background is
// the window's, an editable field's the cells', and its text stays legible.
TEST_F(SkinsLegibility, ReadOnlyFieldsLookReadOnlyUnderEverySkin) {
  auto* film = static_cast<TFFicheFilm*>(addScreen(new TFFicheFilm(nullptr, fCremes, 0, 999)));
  auto* ann = static_cast<TFFicheAnnonceur*>(addScreen(new TFFicheAnnonceur(nullptr, annObs)));
  struct Field {
    const char* name;
    QLineEdit* edit;
    bool readOnly;
  };
  const Field fields[] = {{"Titre SACEM", film->ETitreSacem, false},
                          {"Durée", film->EDuree, true},
                          {"Nom", ann->ENom, false},
                          {"Créé le", ann->ECreated, true},
                          {"Nom original", ann->ENomOriginal, true}};
  for (const Skin& skin : availableSkins()) {
    SCOPED_TRACE(skin.name.toStdString());
    SkinController().setSkinName(skin.name);
    QApplication::processEvents();
    for (const Field& f : fields) {
      SCOPED_TRACE(f.name);
      EXPECT_EQ(f.edit->isReadOnly(), f.readOnly);
      QWidget* root = f.edit->window();
      const QImage picture = root->grab().toImage();
      // Inside the frame, away from the text: the field's own background.
      const QRect inside = inRoot(f.edit, root, f.edit->rect().adjusted(4, 4, -4, -4));
      const Legibility l = measureLegibility(picture, inside, {}, kLegible);
      const QPalette::ColorRole expected = f.readOnly ? QPalette::Window : QPalette::Base;
      EXPECT_EQ(l.background, skin.palette.color(QPalette::Active, expected));
      EXPECT_GE(l.legiblePixels, 6);  // its text is read as well as ever
    }
    if (skin.name == "Black" || skin.name == "Blue") {
      film->lgTabs->setCurrentIndex(0);
      testsupport::saveScreenshot(film->parentWidget(),
                                  "lecture-seule-" + skin.name + "-fiche-film");
      testsupport::saveScreenshot(ann->parentWidget(),
                                  "lecture-seule-" + skin.name + "-fiche-annonceur");
    }
  }
  SkinController().setSkinName(kDefaultSkin);
}
