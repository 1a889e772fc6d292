#pragma once
// An import engine that hands every call to another one (the real engine, most often) and lets
// a test watch the talk of a run between the engine and the run: the callbacks the engine makes,
// the questions the run asks it, and a hook at each line read, where a test acts from within the
// run's own progress rather than racing it.
#include <functional>
#include <memory>

#include "imports/ImportEngine.h"

namespace testsupport {

// What was said during a run, counted where the test keeps it: the engine goes with its run.
struct EngineTalk {
  int lines = 0;     // petNewline events: one per line read
  int progress = 0;  // every progress event, lines included
  int logs = 0;
  int posts = 0;
  // The calls of statusAction, statusTabname, currligne and maxLigne, by the run and its window.
  int questions = 0;
};

class ObservedImportEngine final : public ImportEngine, private ImportCallbacks {
 public:
  ObservedImportEngine(std::unique_ptr<ImportEngine> inner, EngineTalk& talk)
      : inner_(std::move(inner)), talk_(talk) {}

  // After the run has been told of each line read, with that line (from 0).
  std::function<void(int line)> onLine;

  void defineFields(const QString& level, const std::vector<ImportFieldSpec>& fields,
                    const std::vector<ImportGlobalSpec>& globals) override {
    inner_->defineFields(level, fields, globals);
  }
  void loadFilter(const QString& fileName) override { inner_->loadFilter(fileName); }
  void addFileName(const QString& fileName) override { inner_->addFileName(fileName); }
  impProcessResultStatus doImport(ImportCallbacks& callbacks) override;
  QString statusAction() const override;
  QString statusTabname() const override;
  int currligne() const override;
  int maxLigne() const override;
  void requestAbort() override { inner_->requestAbort(); }
  RecordPlace placeOf(const TImpZone* zone, const QString& field) override {
    return inner_->placeOf(zone, field);
  }

 private:
  void ImporterLog(const QString& message, bool isDebug) override;
  void ImporterProgress(impProgressEventType pet) override;
  void ImporterPost(const TImpZone* zone) override;

  std::unique_ptr<ImportEngine> inner_;
  EngineTalk& talk_;
  ImportCallbacks* run_ = nullptr;
};

// A factory of real engines, observed: what they say is counted into `talk`, which must outlive
// them, and `onLine` is given to each.
ImportEngineFactory observedFactory(EngineTalk* talk, std::function<void(int line)> onLine = {});

}  // namespace testsupport
