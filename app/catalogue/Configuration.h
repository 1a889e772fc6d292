#pragma once
// "Configuration": the editor of the per-second values, one row per broadcaster and period with
// its DEP and DRM amounts; each row is tied to a broadcaster chosen by name, which is what the
// rights of the film screens join on.
#include "common/Template.h"

#include <vector>

class QLabel;
class QPushButton;
class QTableView;
class QToolButton;
class EditTable;
struct PendingValeurSeconde;

class TFConfiguration : public TFTemplate {
  Q_OBJECT

 public:
  explicit TFConfiguration(QWidget* parent = nullptr);
  ~TFConfiguration() override;
  QSize sizeHint() const override { return {793, 450}; }

  EditTable* qValeursSeconde;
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
  // The rows waiting to be written, for the words of a refusal.
  std::vector<PendingValeurSeconde> pendingRows() const;
  bool closing_ = false;
};
