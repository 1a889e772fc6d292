#pragma once
// A read-only grid over a RowsModel: sortable columns fitted to the width and resizable, keyboard
// search, optional multi-select, a footer row with a summary under chosen columns, and on demand
// the standard header and footer menus.
#include "widgets/GridSummary.h"
#include "widgets/RowsModel.h"

#include <QPointer>
#include <QSettings>
#include <QWidget>

#include <functional>
#include <vector>

class ColumnChooser;
class ColumnFit;
class GridFooter;
class QMenu;
class QSortFilterProxyModel;
class QTableView;

class GridView : public QWidget {
  Q_OBJECT

 public:
  GridView(std::vector<GridColumn> columns, bool multiSelect, QWidget* parent = nullptr);

  RowsModel* model() const { return model_; }
  QTableView* view() const { return view_; }
  QSortFilterProxyModel* proxy() const { return proxy_; }
  ColumnFit* columnFit() const { return fit_; }

  // Shows the footer with the sum of these columns and no summary under the others.
  void setFooterSums(std::vector<FooterSum> sums);
  void setSummary(int column, SummaryKind kind);
  SummaryKind summary(int column) const;
  // The text of a column's footer cell, as of the last change of the rows or the summaries.
  QString footerCellText(int column) const;
  GridFooter* footer() const { return footer_; }

  // The standard header menu (sorting, hiding, the column chooser, best fit) and footer menu
  // (the summary of the column), offered on a right click.
  void setStandardMenus(bool on);
  // A column's menus, built anew each time; the caller shows and frees them.
  QMenu* headerMenu(int column);
  QMenu* footerMenu(int column);
  // The column chooser, one per grid, beside the grid while the user works.
  void showColumnChooser();
  ColumnChooser* columnChooser() const;

  // The layout under a settings group: the columns' widths, order, visibility and sorting, and
  // the footer's summaries. A stored layout of other columns is dropped and the columns fitted.
  void storeLayout(QSettings& settings, const QString& group) const;
  bool restoreLayout(QSettings& settings, const QString& group);

  // Rows of the model: the focused one (-1 without), the selected ones in the order they were
  // selected, and every row in the grid's current order.
  int focusedRow() const;
  std::vector<int> selectedRows() const;
  std::vector<int> rowsInViewOrder() const;
  // Selects rows of the model (as ctrl-clicks would), the first one focused.
  void selectRows(const std::vector<int>& rows);
  // Reads the rows again through `reload`, which fills the model, keeping the focused row and the
  // selected ones where they come back: a row is known by its values under `keys`. What `reload`
  // raises is raised, with nothing selected.
  void reloadKeeping(const QStringList& keys, const std::function<void()>& reload);

  // "[RecordIndex] / [RecordCount]" of the navigator's information panel.
  QString recordInfo() const;

 signals:
  void rowActivated(int row);
  void recordInfoChanged(const QString& text);

 private:
  struct ColumnSummary {
    SummaryKind kind = SummaryKind::None;
    SummaryFormat format;
  };
  void refreshFooter();
  QStringList fieldNames() const;

  RowsModel* model_;
  QSortFilterProxyModel* proxy_;
  QTableView* view_;
  ColumnFit* fit_;
  GridFooter* footer_;
  std::vector<ColumnSummary> summaries_;
  std::vector<QString> texts_;  // each column's footer text, as of the last change of the rows
  QPointer<QWidget> chooser_;
};
