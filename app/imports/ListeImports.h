#pragma once
// "Liste des imports": every import, newest first, renamed in place; "Désimporter" undoes the
// focused import completely.
#include <QWidget>

class QTableView;
class QToolBar;
class QAction;
class QLabel;
class EditTable;
class TFInfo;
class PropsStore;

class TFListeImports : public QWidget {
  Q_OBJECT

 public:
  explicit TFListeImports(QWidget* parent = nullptr);
  ~TFListeImports() override;
  QSize sizeHint() const override { return {643, 267}; }

  QToolBar* dxBarManager1Bar1;
  QAction* BUnimport;
  EditTable* qImports;
  QTableView* VImports;
  QLabel* LStatus;
  PropsStore* Props1;

  void BUnimportClick();
  // The information window of the un-import running now (none between un-imports).
  TFInfo* currentInfo() const { return info_; }

 private:
  void FormCreate();
  TFInfo* info_ = nullptr;
};
