// The rules of the run's flags: what each step of the run clears, sets and concludes.

#include "ImpRunState.h"

namespace {

// The host reads lines counted from 1 while currligne counts from 0, so an abort during currligne
// 4 reads "ligne 5".
QString userAbortText(const TImporter& face) {
  return QStringLiteral("Interruption utilisateur ligne %1").arg(face.currligne + 1);
}

}  // namespace

void ImpRunState::SetCallbacks(TImporterLogCallback AOnLog, TImporterProgressCallback AOnProgress,
                               TImporterPostCallback AOnPost, TImporterReloadCallback AOnReload,
                               TImporterResaveCallback AOnResave) {
  OnLog_ = std::move(AOnLog);
  OnProgress_ = std::move(AOnProgress);
  OnPost_ = std::move(AOnPost);
  OnReload_ = std::move(AOnReload);
  OnResave_ = std::move(AOnResave);
}

// A debug message reaches the callback only when the host set LogDebugLines; any other message
// goes out whenever a log callback is set.
void ImpRunState::Log(const QString& AMessage, bool IsDebug, int AIndent) const {
  if (OnLog_ && (face_.LogDebugLines || !IsDebug)) OnLog_(&face_, AMessage, IsDebug, AIndent);
}

void ImpRunState::StartRun() {
  face_.UserAbort = false;
  FatalError_ = false;
  SomeDataPosted_ = false;
}

// The causes are tested in rank order: a user abort before a fatal error, then the load error of
// the last file opened (each StartFile clears status_lastresult), then whether any pass of the run
// found its headers.
impProcessResultStatus ImpRunState::EndRun() {
  if (face_.UserAbort) {
    face_.status_action = userAbortText(face_);
    return prsUserAbort;
  }
  if (FatalError_) {
    face_.status_action = QStringLiteral("Erreur fatale");
    return prsFatalError;
  }
  if (face_.status_lastresult == prsFileLoadError) {
    face_.status_action =
        QStringLiteral("Erreur de lecture du fichier : ") + face_.status_lasterror;
    return prsFileLoadError;
  }
  if (SomeheadersFound_) {
    face_.status_action = QStringLiteral("Import terminé");
    return prsOk;
  }
  face_.status_action = QStringLiteral("En-têtes non trouvés");
  return prsHeadersNotFound;
}

void ImpRunState::StartFile() {
  face_.status_lastresult = prsOk;
  face_.status_lasterror.clear();
}

void ImpRunState::NoteLoadError(const QString& AMessage) {
  face_.status_lastresult = prsFileLoadError;
  face_.status_lasterror = AMessage;
}

void ImpRunState::StartSheets() {
  SheetIndex_ = 0;
  SubSheetIndex_ = 0;
  AbortFile_ = false;
  StartAtLine_ = -1;
}

// While a sheet switch has left StartAtLine_ set, the same sheet is read again, so neither index
// moves; otherwise the next sheet starts at sub-sheet 0.
void ImpRunState::NextPass() {
  if (StartAtLine_ != -1) return;
  ++SheetIndex_;
  SubSheetIndex_ = 0;
}

int ImpRunState::StartPass() {
  AbortTab_ = false;
  face_.status_lastresult = prsOk;
  face_.status_lasterror.clear();
  SomeDataPosted_ = false;
  const int restartLine = StartAtLine_ >= 0 ? StartAtLine_ + 1 : -1;
  face_.currligne = StartAtLine_;
  StartAtLine_ = -1;
  return restartLine;
}

void ImpRunState::ResetSheetState() {
  SheetSwitchTriggered_ = false;
  CurrentSubZone_ = nullptr;
  FirstLineNumberAfterHeaders_ = -1;
}

// Only the first call after ResetSheetState records the line and answers true.
bool ImpRunState::NoteFirstDataLine() {
  if (FirstLineNumberAfterHeaders_ != -1) return false;
  FirstLineNumberAfterHeaders_ = face_.currligne;
  return true;
}

bool ImpRunState::PassEnds(int AMaxHeader, bool ACheckOnly) const {
  const int line = face_.currligne;
  // A sheet or file shorter than the pass's first line (an empty one gives -1) ends after that
  // line, as an empty stream does: no equality would ever hold.
  if (line >= face_.MaxLigne) return true;
  if (line + 1 == AMaxHeader && !AllGlobalHeadersFound_) return true;
  // A pending sheet switch, an aborted sheet or file, or a stopped run each end the pass on this
  // line.
  if (StartAtLine_ >= 0 || AbortTab_ || AbortFile_ || Stopped()) return true;
  return ACheckOnly && AllGlobalHeadersFound_;
}

// Only the first matching cause is stored; with headers found and data posted, the prsOk and empty
// error set by StartPass stand.
void ImpRunState::SetPassStatus() {
  if (face_.UserAbort) {
    face_.status_lastresult = prsUserAbort;
    face_.status_lasterror = userAbortText(face_);
  } else if (FatalError_) {
    face_.status_lastresult = prsFatalError;
    face_.status_lasterror = QStringLiteral("Erreur fatale");
  } else if (!AllGlobalHeadersFound_) {
    face_.status_lastresult = prsHeadersNotFound;
    face_.status_lasterror = QStringLiteral("En-têtes non trouvés");
  } else if (!SomeDataPosted_) {
    face_.status_lastresult = prsNothingImported;
    // An error text an earlier step of the pass stored is kept.
    if (face_.status_lasterror.isEmpty())
      face_.status_lasterror = QStringLiteral("Rien n'a été importé");
  }
}

void ImpRunState::SwitchSheet() {
  // One less than the current line, because StartPass puts currligne there so that NextLine lands
  // back on this line.
  StartAtLine_ = face_.currligne - 1;
  ++SubSheetIndex_;
  SheetSwitchTriggered_ = false;
}

void ImpRunState::EnterSubZone(TImpSubZone* ASubZone) {
  CurrentSubZone_ = ASubZone;
  SubZoneFoundStopProcessingLine_ = ASubZone->fSkipLine;
}

// Gives true at most once per EnterSubZone, clearing the flag as it answers.
bool ImpRunState::TakeLineSkip() {
  if (!SubZoneFoundStopProcessingLine_) return false;
  SubZoneFoundStopProcessingLine_ = false;
  return true;
}
