#pragma once
// The frame both import runs share, for one click on "Importer": load the filter, add the file,
// open the transaction, let the engine post its records, then commit or roll back and report.
// A run gives only what is its own: its fields, its transaction, its records and its writes.

#include <QSqlDatabase>
#include <QString>
#include <optional>
#include <vector>

#include "db/CatalogueLock.h"
#include "imports/ImportEngine.h"
#include "imports/ImportRunView.h"

class TImpZone;

class ImportRun : private ImportCallbacks {
 public:
  ImportRun(const ImportRun&) = delete;
  ImportRun& operator=(const ImportRun&) = delete;
  virtual ~ImportRun() = default;

  // The whole click. Returns false when nothing ran (a run is already under way, or the run
  // refuses the file). Errors before the transaction (the filter) are raised to the caller.
  bool run(const QString& fileName, const ImportEngineFactory& makeEngine);

  bool isRunning() const { return running_; }
  // How the last run ended: the status DoImport returned (none when an error ended the run or
  // nothing ran), and whether its rows were committed.
  std::optional<impProcessResultStatus> lastResult() const { return lastResult_; }
  bool lastCommitted() const { return lastCommitted_; }
  // The import row of the last run (committed or not).
  virtual int importId() const { return 0; }
  // Stops the run under way: the engine at its next line, the writes after the file at their next
  // step, or the wait for the catalogue; the run is then rolled back.
  void requestAbort();
  // The engine of the run under way, none between runs: its window reads where it is.
  const ImportEngine* engine() const { return engine_; }

  // The engine's post callback: the zone's values into the bound cells, then postRecord(). A
  // record that fails ends the run with one message: where it was read (sheet or file, line,
  // column), what was wrong with it, and that nothing was kept.
  void ImporterPost(const TImpZone* zone) override;

  // The steps of a run's own, public for the tests that drive them without an engine.
  virtual std::vector<ImportFieldSpec> fieldSpecs() = 0;
  virtual std::vector<ImportGlobalSpec> globalSpecs() { return {}; }
  virtual void beginTransaction(const QString& fileName) = 0;
  virtual void postRecord() = 0;
  virtual void commit() = 0;
  virtual void rollback() = 0;

 protected:
  ImportRun(QSqlDatabase db, ImportRunView& view, QString level, QString filterName);

  // Before the engine is made; false refuses the file and nothing runs.
  virtual bool prepare(const QString& /*fileName*/) { return true; }
  // Once the filter is loaded, just before the file is read.
  virtual void started() {}
  // A progress event other than a line read, before the status line shows it.
  virtual void progressed(impProgressEventType /*pet*/) {}
  // A complete run's writes, before the commit.
  virtual void write() {}
  // After the run, however it ended, before its window is told.
  virtual void ended(const ImportOutcome& /*outcome*/) {}
  // A word of the run's own after its result, once the run was committed; empty for none.
  virtual QString resultNote() const { return {}; }

  // The status line, and the window repainted with it.
  void status(const QString& text);
  // The run's one transaction on db_, holding the catalogue from its start: a run waits there,
  // saying so, while another holds it, so that it reads the other's rows. A refused commit is
  // rolled back and raised; a rollback outside the transaction does nothing.
  void openTransaction();
  void commitTransaction();
  void rollbackTransaction();
  // For the writes while they wait on the server: the window answers meanwhile, and a stop the
  // user asked for ends the writes here.
  void whileWriting();

  QSqlDatabase db_;
  ImportRunView& view_;
  // The engine of the run under way, none between runs.
  ImportEngine* engine_ = nullptr;

 private:
  // From the open transaction to its commit or rollback; false when an error ended the run.
  bool importInTransaction(const QString& fileName, impProcessResultStatus& result,
                           ImportOutcome& outcome);
  // The engine's log and progress callbacks: the user's lines into the log; every event lets
  // the window serve its events, and an event other than a line read is the run's to show.
  void ImporterLog(const QString& message, bool isDebug) override;
  void ImporterProgress(impProgressEventType pet) override;
  // Shows why the record the engine posts cannot be kept and ends the run.
  [[noreturn]] void refuseRecord(const TImpZone* zone, const std::exception& error);

  const QString level_;
  const QString filterName_;
  QString fileName_;  // the file of the run under way
  bool running_ = false;
  std::optional<impProcessResultStatus> lastResult_;
  bool lastCommitted_ = false;
  bool inTransaction_ = false;
  bool abortRequested_ = false;
  std::optional<CatalogueClaim> claim_;  // from the transaction's start to its end
};
