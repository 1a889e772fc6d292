#pragma once
// What the import runs ask of their window: the window implements it with its controls, tests
// record the calls.

#include <QString>

// How a run ended, as its window tells it once the run is over.
struct ImportOutcome {
  // Committed with every line read: the only end that shows a full bar.
  bool succeeded = false;
  // A few words the bar can carry ("Import terminé", "Import annulé", "En-têtes non trouvés").
  QString summary;
  // The status line's last text: the summary and, when there is one, its reason.
  QString status;
};

class ImportRunView {
 public:
  virtual ~ImportRunView() = default;
  virtual void clearLog() = 0;
  virtual void appendLog(const QString& line) = 0;
  virtual void setStatus(const QString& text) = 0;
  // Lets the window repaint and serve its timer while the engine works.
  virtual void processEvents() = 0;
  // An information box with an OK button.
  virtual void showMessage(const QString& text) = 0;
  // Hourglass, "Importer" disabled and the window held open while a run is under way.
  virtual void setRunning(bool running) = 0;
  // The end of a run, before its result message.
  virtual void showOutcome(const ImportOutcome& outcome) { setStatus(outcome.status); }
};

// The SACEM screen adds its progress bar, its timer and its period.
class SacemImportView : public ImportRunView {
 public:
  // 0 shows the bar busy, with no end known yet (a workbook being opened).
  virtual void setProgressMaximum(int maximum) = 0;
  virtual int progressMaximum() const = 0;
  // Refreshes the elapsed time, the bar and the line counter (the timer's tick), which show the
  // line the run's engine reads.
  virtual void refreshProgress() = 0;
  // The period of the statement, asked once as a run begins.
  virtual int periode() const = 0;
};
