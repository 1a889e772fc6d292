#pragma once
// "Configuration": the editor of the per-second values, one row per broadcaster and period with
// its DEP and DRM amounts; each row is tied to a broadcaster chosen by name, which is what the
// rights of the film screens join on.
#include "catalogue/ValeursSecondeTable.h"
#include "common/Template.h"

class QLabel;
class QPushButton;
class QTableView;
class QToolButton;

class TFConfiguration : public TFTemplate {
  Q_OBJECT

 public:
  explicit TFConfiguration(QWidget* parent = nullptr);
  ~TFConfiguration() override;
  QSize sizeHint() const override { return {793, 450}; }

  ValeursSecondeTable* qValeursSeconde;
  QTableView* cxGrid1DBTableView1;
  QLabel* LStatus;
  QToolButton* BInsert;
  QToolButton* BDelete;
  QToolButton* BPost;
  QToolButton* BNavCancel;
  QPushButton* BCancel;
  QPushButton* BSave;

  void BSaveClick();
  void BCancelClick();
  void insertRow();
  void deleteFocusedRow();
  // Writes the row being edited; false (after showing the server's error) when refused.
  bool post();

 private:
  void FormCreate();
  bool closing_ = false;
};
