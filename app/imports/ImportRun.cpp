#include "imports/ImportRun.h"

#include <QFileInfo>
#include <QScopeGuard>
#include <QSqlError>

#include "ImpException.h"
#include "db/SqlError.h"
#include "imports/EngineValues.h"

namespace {

// A record that could not be kept: its message is shown where it failed, the run ends on it.
class RecordRefused : public MessageError {
 public:
  using MessageError::MessageError;
};

// The user stopped the run where the engine cannot: while it waited for the catalogue, before
// the engine started, or while the rows of its file were being written.
class RunStopped : public std::exception {};

const QString kStopped = QStringLiteral("Interruption utilisateur");

// "Onglet « Janvier », ligne 6", or for a text file "Fichier « valeurs.csv », ligne 6".
QString placeText(const RecordPlace& place) {
  const QString where = place.workbook ? QStringLiteral("Onglet « %1 »").arg(place.sheet)
                                       : QStringLiteral("Fichier « %1 »").arg(place.file);
  return where + QStringLiteral(", ligne %1").arg(place.line);
}

ImportOutcome cancelled(const QString& reason) {
  const QString summary = QStringLiteral("Import annulé");
  return {false, summary, summary + QStringLiteral(" : ") + reason};
}

// A run whose rows were committed: a success, or an end that must not read as one.
ImportOutcome kept(impProcessResultStatus result, const QString& engineStatus) {
  if (result == prsOk) {
    const QString done = QStringLiteral("Import terminé");
    return {true, done, done};
  }
  if (result == prsFileLoadError)
    return {false, QStringLiteral("Erreur de lecture du fichier"), engineStatus};
  const QString message = importResultMessage(result);
  return {false, message, message};
}

}  // namespace

ImportRun::ImportRun(QSqlDatabase db, ImportRunView& view, QString level, QString filterName)
    : db_(std::move(db)),
      view_(view),
      level_(std::move(level)),
      filterName_(std::move(filterName)) {}

void ImportRun::status(const QString& text) {
  view_.setStatus(text);
  view_.processEvents();
}

void ImportRun::openTransaction() {
  claim_.emplace(db_);
  if (!db_.transaction()) {
    claim_.reset();
    throwSqlError(db_.lastError());
  }
  inTransaction_ = true;
  const bool held = lockCatalogue(db_, [this](bool starting) {
    if (starting) view_.setStatus(catalogueWaitText());
    view_.processEvents();
    return !abortRequested_;
  });
  if (!held) throw RunStopped();
}

void ImportRun::commitTransaction() {
  inTransaction_ = false;
  const auto release = qScopeGuard([this] { claim_.reset(); });
  try {
    commitOrThrow(db_, QStringLiteral(
                           "Ouvrez la liste des imports : l'import y figure, avec ce fichier, s'il "
                           "a été enregistré. Importez le fichier de nouveau seulement s'il n'y "
                           "figure pas, pour ne pas l'importer deux fois."));
  } catch (const SqlRefusedError&) {
    db_.rollback();
    throw;
  }
}

void ImportRun::rollbackTransaction() {
  if (inTransaction_) db_.rollback();
  inTransaction_ = false;
  claim_.reset();
}

void ImportRun::requestAbort() {
  if (!running_) return;
  abortRequested_ = true;
  if (engine_) engine_->requestAbort();
}

void ImportRun::whileWriting() {
  view_.processEvents();
  if (abortRequested_) throw RunStopped();
}

void ImportRun::ImporterPost(const TImpZone* zone) {
  try {
    if (zone) copyZoneToCells(*zone);
    postRecord();
  } catch (const SqlRefusedError& e) {
    // A server that stops, cancels or loses the connection says nothing of the file.
    if (isServerFailure(e.refusal())) throw;
    refuseRecord(zone, e);
  } catch (const std::exception& e) {
    refuseRecord(zone, e);
  }
}

void ImportRun::refuseRecord(const TImpZone* zone, const std::exception& error) {
  // A value that cannot be read names its field: by the cell it was read from.
  const auto* fault = dynamic_cast<const EVariantError*>(&error);
  ImportFieldSpec field;
  if (fault)
    for (const ImportFieldSpec& f : fieldSpecs())
      if (f.cell && f.cell == fault->cell()) field = f;
  RecordPlace place;
  try {
    if (engine_) place = engine_->placeOf(zone, field.name);
  } catch (const std::exception&) {
    // Where it was read is a help to the message, never a reason to lose it.
  }
  QString where = placeText(place);
  QString what = exceptionText(error);
  if (!field.name.isEmpty()) {
    const QString heading = !place.heading.isEmpty()   ? place.heading
                            : !field.caption.isEmpty() ? field.caption
                                                       : field.name;
    where += QStringLiteral(", colonne « %1 »").arg(heading);
    // The cell's own text says more than the value the engine made of it ("trente" read as
    // nothing).
    if (!place.text.isEmpty())
      what = valueFaultText(fault->target(), place.text, fault->outOfRange());
  }
  const QString message = where + QStringLiteral(" : ") + what +
                          QStringLiteral(
                              "\n\nCorrigez le fichier puis importez-le à nouveau : "
                              "rien de ce fichier n'a été enregistré.");
  view_.showMessage(message);
  throw RecordRefused(message);
}

void ImportRun::ImporterLog(const QString& message, bool isDebug) {
  if (!isDebug) view_.appendLog(message);
}

void ImportRun::ImporterProgress(impProgressEventType pet) {
  // A line read only lets the window serve its events: the window reads the engine's line
  // itself when it repaints its counter.
  if (pet != petNewline) {
    progressed(pet);
    if (pet == petStatusupdate)
      view_.setStatus(engine_->statusAction());
    else if (pet == petNewtab)
      view_.setStatus(QStringLiteral("Import de l'onglet ") + engine_->statusTabname());
    else if (pet == petNewfile)
      // Opening a large workbook takes a while before its first line: say so.
      view_.setStatus(QStringLiteral("Ouverture du fichier ") + QFileInfo(fileName_).fileName());
  }
  view_.processEvents();
}

bool ImportRun::run(const QString& fileName, const ImportEngineFactory& makeEngine) {
  if (running_) return false;
  running_ = true;
  abortRequested_ = false;
  const auto notRunning = qScopeGuard([this] { running_ = false; });
  lastResult_.reset();
  lastCommitted_ = false;
  abortRequested_ = false;
  if (!prepare(fileName)) return false;

  std::unique_ptr<ImportEngine> engine = makeEngine();
  engine_ = engine.get();
  view_.setRunning(true);
  const auto release = qScopeGuard([this] {
    engine_ = nullptr;
    view_.setRunning(false);
  });

  engine->defineFields(level_, fieldSpecs(), globalSpecs());
  engine->loadFilter(filterName_);
  fileName_ = fileName;
  started();
  status(QStringLiteral("Lecture de ") + fileName);
  engine->addFileName(fileName);

  impProcessResultStatus result = prsOk;
  ImportOutcome outcome;
  const bool finished = importInTransaction(fileName, result, outcome);
  ended(outcome);
  view_.showOutcome(outcome);
  if (finished) {
    // A file that could not be read has no text of its own: the engine's says why.
    const QString msg = result == prsFileLoadError ? outcome.status : importResultMessage(result);
    if (!msg.isEmpty()) view_.showMessage(msg);
    const QString note = lastCommitted_ ? resultNote() : QString();
    if (!note.isEmpty()) view_.showMessage(note);
  }
  return true;
}

bool ImportRun::importInTransaction(const QString& fileName, impProcessResultStatus& result,
                                    ImportOutcome& outcome) {
  try {
    const QFileInfo fi(fileName);
    beginTransaction(fi.isFile() ? fi.absoluteFilePath() : fileName);
    // The engine clears its own flag when it starts: an abort asked for before must end here.
    if (abortRequested_) throw RunStopped();
    result = engine_->doImport(*this);
    view_.processEvents();
    // Stopped after the last line: the engine had nothing left to stop.
    const bool stoppedAfter = abortRequested_ && result != prsUserAbort;
    if (stoppedAfter) result = prsUserAbort;
    lastResult_ = result;
    if (result == prsFatalError || result == prsUserAbort) {
      // Half a file would give half its rights without a word: keep nothing of an interrupted
      // run.
      rollback();
      outcome = cancelled(stoppedAfter ? kStopped : engine_->statusAction());
      return true;
    }
    write();
    whileWriting();
    commit();
    lastCommitted_ = true;
    outcome = kept(result, engine_->statusAction());
    return true;
  } catch (const RunStopped&) {
    rollback();
    result = prsUserAbort;
    lastResult_ = result;
    outcome = cancelled(kStopped);
    return true;
  } catch (const RecordRefused& e) {
    // Its message was shown where the record failed.
    outcome = cancelled(e.message().section(QLatin1Char('\n'), 0, 0));
  } catch (const CommitUnknownError& e) {
    // Neither "annulé" nor "terminé": the list of imports tells which.
    view_.showMessage(e.message());
    const QString summary = QStringLiteral("Import peut-être enregistré");
    outcome = {false, summary,
               summary + QStringLiteral(" : la connexion au serveur a été perdue pendant son "
                                        "enregistrement ; voyez la liste des imports")};
  } catch (const SqlRefusedError& e) {
    // The base's refusal says itself what happened and what to do; the status line, what
    // happened.
    view_.showMessage(e.message());
    QString what = e.message().section(QLatin1Char('\n'), 0, 0).trimmed();
    const qsizetype stop = what.indexOf(QLatin1String(". "));
    if (stop > 0) what.truncate(stop + 1);
    outcome = cancelled(what);
  } catch (const std::exception& e) {
    const QString text = exceptionText(e);
    view_.showMessage(QStringLiteral("Exception: ") + text);
    outcome = cancelled(text.section(QLatin1Char('\n'), 0, 0).trimmed());
  } catch (...) {
    view_.showMessage(QStringLiteral("Exception: erreur inconnue"));
    outcome = cancelled(QStringLiteral("erreur inconnue"));
  }
  rollback();
  return false;
}
