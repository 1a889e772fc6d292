#pragma once
// "Import de diffusions SACEM": the user picks a statement and a period and presses "Importer";
// the run itself (SacemImportRun) reads the caches, drives the engine and writes the rows.
#include <QDateTime>
#include <QElapsedTimer>
#include <QWidget>
#include <memory>

#include "imports/ImportEngine.h"
#include "imports/ImportRunView.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTimer;
class SacemImportRun;
class PropsStore;
class ImportCloseGuard;

class TFImportDiffusionsSacem : public QWidget, public SacemImportView {
  Q_OBJECT

 public:
  explicit TFImportDiffusionsSacem(QWidget* parent = nullptr);
  ~TFImportDiffusionsSacem() override;
  // Wide enough for the whole file name; the MDI frame opens at this size.
  QSize sizeHint() const override;
  // The counter and the bar follow the lines at least this often (the timer's 300 ms alone
  // would move them three times a second).
  static constexpr int kRefreshMs = 100;

  QLineEdit* EFileName;
  QSpinBox* EPeriode;
  QLabel* LPeriode;
  QPushButton* BImport;
  QLabel* LTime;
  QProgressBar* pb;
  QLabel* LLine;
  QPlainTextEdit* log;
  QLabel* LStatus;
  QTimer* Timer1;
  PropsStore* Props1;
  // The engine of each run; the real one unless a test gives another.
  ImportEngineFactory EngineFactory;

  SacemImportRun& run() { return *run_; }
  // Closed during a run and told to stop it: it closes once the run has ended.
  bool closesAfterRun() const;
  void BImportClick();
  void cxButtonEdit1PropertiesButtonClick();
  void Timer1Timer();

  // SacemImportView
  void clearLog() override;
  void appendLog(const QString& line) override;
  void setStatus(const QString& text) override;
  void processEvents() override;
  void showMessage(const QString& text) override;
  void setRunning(bool running) override;
  void setProgressMaximum(int maximum) override;
  int progressMaximum() const override;
  void refreshProgress() override;
  int periode() const override;
  void showOutcome(const ImportOutcome& outcome) override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void EPeriodePropertiesChange();
  // The counter and the bar on a line of the sheet.
  void showLine(int line);
  std::unique_ptr<SacemImportRun> run_;
  std::unique_ptr<ImportCloseGuard> closeGuard_;
  QElapsedTimer refreshed_;  // since the counter and the bar last showed the line reached
  // The time the run's boxes stayed open: the user reads them, the import does not go on.
  qint64 boxesMs_ = 0;
};
