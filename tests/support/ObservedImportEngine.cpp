#include "ObservedImportEngine.h"

#include "imports/EngineBridge.h"

namespace testsupport {

impProcessResultStatus ObservedImportEngine::doImport(ImportCallbacks& callbacks) {
  run_ = &callbacks;
  return inner_->doImport(*this);
}

QString ObservedImportEngine::statusAction() const {
  ++talk_.questions;
  return inner_->statusAction();
}

QString ObservedImportEngine::statusTabname() const {
  ++talk_.questions;
  return inner_->statusTabname();
}

int ObservedImportEngine::currligne() const {
  ++talk_.questions;
  return inner_->currligne();
}

int ObservedImportEngine::maxLigne() const {
  ++talk_.questions;
  return inner_->maxLigne();
}

void ObservedImportEngine::ImporterLog(const QString& message, bool isDebug) {
  ++talk_.logs;
  run_->ImporterLog(message, isDebug);
}

void ObservedImportEngine::ImporterProgress(impProgressEventType pet) {
  ++talk_.progress;
  if (pet == petNewline) ++talk_.lines;
  run_->ImporterProgress(pet);
  // Asked of the engine itself: the hook's own question is not the run's.
  if (pet == petNewline && onLine) onLine(inner_->currligne());
}

void ObservedImportEngine::ImporterPost(const TImpZone* zone) {
  ++talk_.posts;
  run_->ImporterPost(zone);
}

ImportEngineFactory observedFactory(EngineTalk* talk, std::function<void(int line)> onLine) {
  // A talk of their own for the engines whose talk nobody reads.
  auto own = std::make_shared<EngineTalk>();
  return [talk, own, onLine]() -> std::unique_ptr<ImportEngine> {
    auto e = std::make_unique<ObservedImportEngine>(makeEngineBridge(), talk ? *talk : *own);
    e->onLine = onLine;
    return e;
  };
}

}  // namespace testsupport
