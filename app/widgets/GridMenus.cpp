/*
 * Builds the context menus of a GridView's header and footer. The header menu offers sorting,
 * hiding the column, the column chooser and width fitting; the footer menu lists the summary kinds
 * for one column. Each menu is parented to the grid, and its actions capture the grid, view and
 * column, so they act on the grid when chosen.
 */
#include "widgets/GridMenus.h"

#include "widgets/ColumnFit.h"
#include "widgets/GridView.h"

#include <QActionGroup>
#include <QHeaderView>
#include <QMenu>
#include <QTableView>

namespace {

int visibleCount(const QHeaderView* header) {
  return header->count() - header->hiddenSectionCount();
}

// The sort actions are checked from the header's sort indicator and disabled while the view does
// not sort.
void addSorting(QMenu* menu, QTableView* view, int column) {
  const QHeaderView* header = view->horizontalHeader();
  const bool sortable = view->isSortingEnabled();
  const bool sortedHere = header->sortIndicatorSection() == column;
  QAction* asc = menu->addAction(QStringLiteral("Tri croissant"), view, [view, column] {
    view->sortByColumn(column, Qt::AscendingOrder);
  });
  QAction* desc = menu->addAction(QStringLiteral("Tri décroissant"), view, [view, column] {
    view->sortByColumn(column, Qt::DescendingOrder);
  });
  QAction* clear = menu->addAction(QStringLiteral("Effacer le tri"), view,
                                   [view] { view->sortByColumn(-1, Qt::AscendingOrder); });
  asc->setCheckable(true);
  desc->setCheckable(true);
  asc->setChecked(sortedHere && header->sortIndicatorOrder() == Qt::AscendingOrder);
  desc->setChecked(sortedHere && header->sortIndicatorOrder() == Qt::DescendingOrder);
  asc->setEnabled(sortable);
  desc->setEnabled(sortable);
  // Sorting cleared gives the rows back in the order the query read them.
  clear->setEnabled(sortable && header->sortIndicatorSection() >= 0);
}

}  // namespace

QMenu* makeHeaderMenu(GridView& grid, int column) {
  auto* menu = new QMenu(&grid);
  menu->setObjectName(QStringLiteral("headerMenu"));
  QTableView* view = grid.view();
  addSorting(menu, view, column);
  menu->addSeparator();
  QAction* hide = menu->addAction(QStringLiteral("Masquer cette colonne"), view,
                                  [view, column] { view->setColumnHidden(column, true); });
  // The last column shown stays: a grid without columns could not offer its menu again.
  hide->setEnabled(!view->isColumnHidden(column) && visibleCount(view->horizontalHeader()) > 1);
  menu->addAction(QStringLiteral("Sélecteur de colonnes"), &grid,
                  [&grid] { grid.showColumnChooser(); });
  menu->addSeparator();
  ColumnFit* fit = grid.columnFit();
  menu->addAction(QStringLiteral("Ajuster la largeur"), fit,
                  [fit, column] { fit->bestFit(column); });
  menu->addAction(QStringLiteral("Ajuster toutes les colonnes"), fit, [fit] { fit->bestFitAll(); });
  return menu;
}

// A column outside the model gives an empty menu.
QMenu* makeFooterMenu(GridView& grid, int column) {
  auto* menu = new QMenu(&grid);
  menu->setObjectName(QStringLiteral("footerMenu"));
  if (column < 0 || column >= grid.model()->columnCount()) return menu;
  // The actions share one exclusive group so that only the current summary is checked; kinds that
  // do not apply to the column's kind are disabled.
  auto* group = new QActionGroup(menu);
  const GridColumn::Kind kind = grid.model()->columns()[size_t(column)].kind;
  for (SummaryKind k : summaryKinds()) {
    QAction* a = menu->addAction(summaryCaption(k), &grid,
                                 [&grid, column, k] { grid.setSummary(column, k); });
    a->setCheckable(true);
    a->setChecked(grid.summary(column) == k);
    a->setEnabled(summaryApplies(k, kind));
    group->addAction(a);
  }
  return menu;
}
