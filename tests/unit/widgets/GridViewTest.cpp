// The shared grid on the offscreen platform: columns fitted to the width and kept at their
// minimum widths, resized by the user, the standard header and footer menus, the footer cells
// under their columns and the layout kept in the settings.
#include "widgets/GridView.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QVBoxLayout>

#include "AppTestSupport.h"
#include "widgets/ColumnChooser.h"
#include "widgets/ColumnFit.h"
#include "widgets/GridFooter.h"

using testsupport::dragMouse;
using testsupport::footerLine;
using testsupport::menuAction;

namespace {

enum { cId, cTitre, cDuree, cDroits, cCree };

std::vector<GridColumn> columns() {
  using K = GridColumn;
  return {{"gId", "idfilm", "Id", K::Number, 60},
          {"gTitre", "titresacem", "Titre SACEM", K::Text, 0},
          {"gDuree", "duree", "Durée", K::Number, 40},
          {"gDroits", "depdrm", "Droits", K::Amount, 100},
          {"gCree", "created", "Créé", K::DateTime, 120}};
}

std::vector<std::vector<QVariant>> rows() {
  const QDateTime d = QDateTime::fromString(QStringLiteral("2015-04-02T10:00:00"), Qt::ISODate);
  return {{2, QStringLiteral("Assurance vie – les grands-parents au jardin"), 30, 1800.0, d},
          {1, QStringLiteral("Yaourt"), 15, 75.0, d},
          {3, QStringLiteral("Crèmes dessert"), 20, QVariant(QMetaType(QMetaType::Double)), d}};
}

// A grid in a window of its own, `width` wide.
struct Shown {
  explicit Shown(int width, bool withRows = true) {
    grid = new GridView(columns(), true, &window);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(grid);
    if (withRows) grid->model()->setRows(rows());
    grid->setFooterSums({{"depdrm", 2, {}}});
    grid->setStandardMenus(true);
    window.resize(width, 300);
    window.show();
    QApplication::processEvents();
  }
  QHeaderView* header() const { return grid->view()->horizontalHeader(); }
  int width(int column) const { return header()->sectionSize(column); }
  int viewport() const { return grid->view()->viewport()->width(); }
  int total() const {
    int sum = 0;
    for (int c = 0; c < header()->count(); ++c)
      if (!header()->isSectionHidden(c)) sum += width(c);
    return sum;
  }
  QWidget window;
  GridView* grid;
};

// The right border of a column in its header, where the user grabs it.
QPoint border(const QHeaderView* h, int column) {
  return {h->sectionViewportPosition(column) + h->sectionSize(column) - 1, h->height() / 2};
}

QStringList texts(QMenu* menu) {
  QStringList out;
  for (QAction* a : menu->actions())
    if (!a->isSeparator()) out << a->text();
  return out;
}

TEST(GridFit, ColumnsShareTheWidthAndNoneIsNarrowerThanItsMinimum) {
  for (int width : {600, 700, 1000, 1600}) {
    SCOPED_TRACE(width);
    Shown s(width);
    EXPECT_EQ(s.total(), s.viewport());  // no gap, no scroll bar
    EXPECT_GE(s.width(cId), 60);
    EXPECT_GE(s.width(cDuree), 40);
    EXPECT_GE(s.width(cDroits), 100);
    EXPECT_GE(s.width(cCree), 120);
    EXPECT_GE(s.width(cDroits), s.grid->footer()->neededWidth(cDroits));  // the sum shows whole
    // The dates show whole too: the long title gives up its room first.
    EXPECT_GE(s.width(cCree),
              static_cast<QAbstractItemView*>(s.grid->view())->sizeHintForColumn(cCree));
    // The long title gets the room the short numbers do not need.
    EXPECT_GT(s.width(cTitre), s.width(cId));
    for (int c = 0; c < s.header()->count(); ++c)
      EXPECT_GE(s.width(c), s.header()->sectionSizeHint(c)) << "caption clipped in " << c;
  }
}

TEST(GridFit, TooNarrowAWindowKeepsTheCaptionsAndScrolls) {
  Shown s(250);
  for (int c = 0; c < s.header()->count(); ++c)
    EXPECT_GE(s.width(c),
              std::max(s.header()->sectionSizeHint(c), s.grid->columnFit()->minimumWidth(c)));
  EXPECT_GT(s.total(), s.viewport());
  EXPECT_GT(s.grid->view()->horizontalScrollBar()->maximum(), 0);
}

TEST(GridFit, ColumnsKeepFillingWhenTheWindowIsResized) {
  Shown s(800);
  const int id = s.width(cId), droits = s.width(cDroits), titre = s.width(cTitre);
  s.window.resize(1300, 300);
  QApplication::processEvents();
  EXPECT_EQ(s.total(), s.viewport());
  // The texts take the room; the numbers keep what they need.
  EXPECT_EQ(s.width(cId), id);
  EXPECT_EQ(s.width(cDroits), droits);
  EXPECT_GT(s.width(cTitre), titre + 200);
  s.window.resize(700, 300);
  QApplication::processEvents();
  EXPECT_EQ(s.total(), s.viewport());
  EXPECT_GE(s.width(cId), 60);
}

TEST(GridFit, TheUserResizesAndMovesColumnsButNotBelowTheirMinimum) {
  Shown s(900);
  QHeaderView* h = s.header();
  EXPECT_EQ(h->sectionResizeMode(cTitre), QHeaderView::Interactive);
  EXPECT_TRUE(h->sectionsMovable());
  const int before = s.width(cTitre);
  dragMouse(h->viewport(), border(h, cTitre), border(h, cTitre) + QPoint(80, 0));
  EXPECT_EQ(s.width(cTitre), before + 80);
  // Dragged far to the left, a column stops at its minimum.
  dragMouse(h->viewport(), border(h, cId), QPoint(h->sectionViewportPosition(cId) + 5, 5));
  EXPECT_EQ(s.width(cId), 60);
  h->resizeSection(cCree, 30);
  EXPECT_EQ(s.width(cCree), 120);
  // A column without a minimum of its own may go narrower than its caption.
  h->resizeSection(cTitre, 30);
  EXPECT_EQ(s.width(cTitre), 30);
  h->moveSection(h->visualIndex(cDroits), 0);
  EXPECT_EQ(h->logicalIndex(0), cDroits);
}

TEST(GridMenus, HeaderMenuSortsHidesChoosesAndFits) {
  Shown s(900);
  std::unique_ptr<QMenu> menu(s.grid->headerMenu(cId));
  EXPECT_EQ(texts(menu.get()), (QStringList{"Tri croissant", "Tri décroissant", "Effacer le tri",
                                            "Masquer cette colonne", "Sélecteur de colonnes",
                                            "Ajuster la largeur", "Ajuster toutes les colonnes"}));
  EXPECT_FALSE(menuAction(menu.get(), "Effacer le tri")->isEnabled());  // nothing sorted yet
  menuAction(menu.get(), "Tri croissant")->trigger();
  EXPECT_EQ(s.grid->rowsInViewOrder(), (std::vector<int>{1, 0, 2}));
  menu.reset(s.grid->headerMenu(cId));
  EXPECT_TRUE(menuAction(menu.get(), "Tri croissant")->isChecked());
  menuAction(menu.get(), "Tri décroissant")->trigger();
  EXPECT_EQ(s.grid->rowsInViewOrder(), (std::vector<int>{2, 0, 1}));
  menu.reset(s.grid->headerMenu(cId));
  menuAction(menu.get(), "Effacer le tri")->trigger();
  EXPECT_EQ(s.grid->rowsInViewOrder(), (std::vector<int>{0, 1, 2}));  // the rows as read

  menu.reset(s.grid->headerMenu(cDuree));
  menuAction(menu.get(), "Masquer cette colonne")->trigger();
  EXPECT_TRUE(s.grid->view()->isColumnHidden(cDuree));

  menu.reset(s.grid->headerMenu(cTitre));
  menuAction(menu.get(), "Sélecteur de colonnes")->trigger();
  ColumnChooser* chooser = s.grid->columnChooser();
  ASSERT_NE(chooser, nullptr);
  EXPECT_TRUE(chooser->isVisible());
  EXPECT_EQ(chooser->list()->item(cDuree)->checkState(), Qt::Unchecked);
  chooser->list()->item(cDuree)->setCheckState(Qt::Checked);
  EXPECT_FALSE(s.grid->view()->isColumnHidden(cDuree));
  // A second request brings the same window forward.
  s.grid->showColumnChooser();
  EXPECT_EQ(s.grid->columnChooser(), chooser);

  s.header()->resizeSection(cTitre, 40);
  menu.reset(s.grid->headerMenu(cTitre));
  menuAction(menu.get(), "Ajuster la largeur")->trigger();
  const int titre = s.width(cTitre);
  EXPECT_GE(titre, s.grid->view()->fontMetrics().horizontalAdvance(rows()[0][1].toString()));
  EXPECT_GE(titre, s.header()->sectionSizeHint(cTitre));
  s.header()->resizeSection(cTitre, 40);
  s.header()->resizeSection(cCree, 500);
  menu.reset(s.grid->headerMenu(cId));
  menuAction(menu.get(), "Ajuster toutes les colonnes")->trigger();
  EXPECT_EQ(s.width(cTitre), titre);
  EXPECT_LT(s.width(cCree), 500);
  EXPECT_GE(s.width(cCree), 120);
}

TEST(GridMenus, TextsSortInFrenchOrder) {
  Shown s(900);
  const QDateTime d = QDateTime::fromString(QStringLiteral("2015-04-02T10:00:00"), Qt::ISODate);
  std::vector<std::vector<QVariant>> named;
  const QStringList titles = {"Voyages", "zèbre", "Électroménager", "eau", "Éclair", "Zoo"};
  for (int i = 0; i < titles.size(); ++i) named.push_back({i, titles[i], 30, 1.0, d});
  s.grid->model()->setRows(named);
  s.grid->view()->sortByColumn(cTitre, Qt::AscendingOrder);
  QStringList sorted;
  for (int row : s.grid->rowsInViewOrder()) sorted << titles[row];
  EXPECT_EQ(sorted, (QStringList{"eau", "Éclair", "Électroménager", "Voyages", "zèbre", "Zoo"}));
}

TEST(GridMenus, TheLastColumnShownCannotBeHidden) {
  Shown s(900);
  for (int c : {cId, cTitre, cDuree, cDroits}) s.grid->view()->setColumnHidden(c, true);
  std::unique_ptr<QMenu> menu(s.grid->headerMenu(cCree));
  EXPECT_FALSE(menuAction(menu.get(), "Masquer cette colonne")->isEnabled());
  s.grid->showColumnChooser();
  s.grid->columnChooser()->list()->item(cCree)->setCheckState(Qt::Unchecked);
  EXPECT_FALSE(s.grid->view()->isColumnHidden(cCree));
  EXPECT_EQ(s.grid->columnChooser()->list()->item(cCree)->checkState(), Qt::Checked);
}

TEST(GridMenus, FooterMenuChoosesTheSummaryOfItsColumn) {
  Shown s(900);
  EXPECT_EQ(footerLine(*s.grid), QStringLiteral("Droits : 1 875,00"));
  struct Case {
    int column;
    const char* kind;
    const char* cell;
  };
  const Case cases[] = {{cDroits, "Moyenne", "937,50"},
                        {cDroits, "Minimum", "75,00"},
                        {cDroits, "Maximum", "1 800,00"},
                        {cDroits, "Nombre", "2"},
                        {cDroits, "Aucun", ""},
                        {cDuree, "Somme", "65"},
                        {cId, "Nombre", "3"},
                        {cTitre, "Nombre", "3"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    std::unique_ptr<QMenu> menu(s.grid->footerMenu(c.column));
    EXPECT_EQ(texts(menu.get()),
              (QStringList{"Somme", "Minimum", "Maximum", "Nombre", "Moyenne", "Aucun"}));
    menuAction(menu.get(), QString::fromUtf8(c.kind))->trigger();
    EXPECT_EQ(s.grid->footerCellText(c.column), QString::fromUtf8(c.cell));
    menu.reset(s.grid->footerMenu(c.column));
    EXPECT_TRUE(menuAction(menu.get(), QString::fromUtf8(c.kind))->isChecked());
  }
  EXPECT_EQ(footerLine(*s.grid), QStringLiteral("Id : 3    Titre SACEM : 3    Durée : 65"));
  // A text has a count only.
  std::unique_ptr<QMenu> menu(s.grid->footerMenu(cTitre));
  for (const char* k : {"Somme", "Minimum", "Maximum", "Moyenne"})
    EXPECT_FALSE(menuAction(menu.get(), QString::fromUtf8(k))->isEnabled()) << k;
  // New rows are summed again.
  s.grid->model()->setRows({rows()[1]});
  EXPECT_EQ(s.grid->footerCellText(cDuree), QStringLiteral("15"));
}

TEST(GridMenus, ARightClickOffersTheMenusOfTheColumnUnderIt) {
  Shown s(900);
  for (bool onFooter : {false, true}) {
    SCOPED_TRACE(onFooter);
    QWidget* target = onFooter ? static_cast<QWidget*>(s.grid->footer()) : s.header()->viewport();
    const QPoint at = onFooter ? s.grid->footer()->cellRect(cDroits).center()
                               : QPoint(s.header()->sectionViewportPosition(cDroits) + 5, 5);
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, target->mapToGlobal(at));
    QApplication::sendEvent(target, &click);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->objectName(), onFooter ? "footerMenu" : "headerMenu");
    if (onFooter) {
      EXPECT_TRUE(menuAction(menu, "Somme")->isChecked());
    }
    menu->close();
    QApplication::processEvents();
  }
}

TEST(GridFooter, CellsLineUpWithTheirColumns) {
  Shown s(500);  // narrow: the grid scrolls
  GridFooter* f = s.grid->footer();
  EXPECT_TRUE(f->isVisible());
  const int offset = s.grid->view()->viewport()->mapTo(&s.window, QPoint()).x() -
                     f->mapTo(&s.window, QPoint()).x();
  auto expectUnder = [&](int column) {
    const int left = s.header()->sectionViewportPosition(column) + offset;
    const QRect cell = f->cellRect(column);
    EXPECT_EQ(cell.left(), std::max(left, offset));
    EXPECT_EQ(f->columnAt(cell.center()), column);
  };
  expectUnder(cDroits);
  s.header()->resizeSection(cId, 150);
  expectUnder(cDroits);
  s.grid->view()->horizontalScrollBar()->setValue(60);
  expectUnder(cDroits);
  s.grid->view()->setColumnHidden(cDroits, true);
  EXPECT_TRUE(f->cellRect(cDroits).isEmpty());
}

TEST(GridLayout, WidthsOrderVisibilitySortingAndSummariesComeBack) {
  testsupport::PrivateSettings settings;
  const QString group = QStringLiteral("Essai/Main");
  {
    Shown s(900);
    s.header()->resizeSection(cTitre, 633);  // wider than the grid has room for
    s.header()->moveSection(s.header()->visualIndex(cCree), 0);
    s.grid->view()->setColumnHidden(cDuree, true);
    s.grid->view()->sortByColumn(cDroits, Qt::DescendingOrder);
    s.grid->setSummary(cId, SummaryKind::Count);
    s.grid->setSummary(cDroits, SummaryKind::Average);
    QSettings st;
    s.grid->storeLayout(st, group);
  }
  Shown again(900, false);
  QSettings st;
  EXPECT_TRUE(again.grid->restoreLayout(st, group));
  again.grid->model()->setRows(rows());
  EXPECT_EQ(again.width(cTitre), 633);
  EXPECT_EQ(again.header()->logicalIndex(0), cCree);
  EXPECT_TRUE(again.grid->view()->isColumnHidden(cDuree));
  EXPECT_EQ(again.grid->rowsInViewOrder(), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(again.header()->sortIndicatorSection(), cDroits);
  EXPECT_EQ(again.grid->summary(cId), SummaryKind::Count);
  EXPECT_EQ(again.grid->footerCellText(cDroits), QStringLiteral("937,50"));
  // The window resized afterwards leaves a layout wider than the grid as the user made it.
  again.window.resize(1000, 300);
  QApplication::processEvents();
  EXPECT_EQ(again.width(cTitre), 633);
}

TEST(GridLayout, ALayoutOfOtherColumnsIsDroppedAndTheColumnsFitted) {
  testsupport::PrivateSettings settings;
  const QString group = QStringLiteral("Essai/Main");
  {
    QSettings st;
    QWidget w;
    GridView other({{"a", "a", "A", GridColumn::Text, 0}}, false, &w);
    other.view()->horizontalHeader()->resizeSection(0, 700);
    other.storeLayout(st, group);
  }
  QWidget window;
  auto* grid = new GridView(columns(), false, &window);
  (new QVBoxLayout(&window))->addWidget(grid);
  QSettings st;
  EXPECT_FALSE(grid->restoreLayout(st, group));
  window.resize(900, 300);
  window.show();
  QApplication::processEvents();
  int total = 0;
  for (int c = 0; c < int(columns().size()); ++c) total += grid->view()->columnWidth(c);
  EXPECT_EQ(total, grid->view()->viewport()->width());
}

}  // namespace
