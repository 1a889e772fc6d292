#pragma once
// A window stand-in for the import runs: it records what a run shows instead of showing it.
#include <QList>
#include <QStringList>

#include "imports/ImportRunView.h"

class RecordingView : public SacemImportView {
 public:
  void clearLog() override { log.clear(); }
  void appendLog(const QString& line) override { log << line; }
  void setStatus(const QString& text) override { statuses << text; }
  void processEvents() override { ++pumps; }
  void showMessage(const QString& text) override { messages << text; }
  void setRunning(bool r) override { running << r; }
  void setProgressMaximum(int m) override {
    maximum = m;
    maxima << m;
  }
  int progressMaximum() const override { return maximum; }
  void refreshProgress() override { ++refreshes; }
  int periode() const override {
    ++periodeAsked;
    return periodeValue;
  }
  void showOutcome(const ImportOutcome& o) override {
    outcomes << o;
    SacemImportView::showOutcome(o);
  }

  QStringList log, statuses, messages;
  QList<bool> running;
  QList<int> maxima;
  QList<ImportOutcome> outcomes;
  int pumps = 0, refreshes = 0, maximum = 0, periodeValue = 630;
  mutable int periodeAsked = 0;
};
