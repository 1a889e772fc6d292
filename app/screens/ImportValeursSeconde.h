#pragma once
// Placeholder until the screen itself is built: a modal window, a new one on each request.
#include <QDialog>

class TFImportValeursSeconde : public QDialog {
  Q_OBJECT

 public:
  explicit TFImportValeursSeconde(QWidget* parent = nullptr);
};
