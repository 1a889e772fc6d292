#pragma once
// The grids' column customization window: one check box per column, applied at once, and kept
// in step when a column is hidden from the grid's header menu.
#include <QDialog>

class QListWidget;
class QTableView;

class ColumnChooser : public QDialog {
  Q_OBJECT

 public:
  ColumnChooser(QTableView* view, QWidget* parent = nullptr);
  QListWidget* list() const { return list_; }

 private:
  void showStates();
  QTableView* view_;
  QListWidget* list_;
};
