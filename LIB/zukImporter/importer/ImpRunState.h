#pragma once
// The state of one run: the host's callbacks as DoImport was given them, the flags of the run,
// of the file and of the pass, the sheet being read and where the next pass starts, and the
// subzone in force. The line being read and the statuses are TImporter's public fields, which the
// host reads: the run state keeps them through the face it was made for. Each rule by which the
// flags change is one operation here; the steps of the run call them.

#include <QString>

#include "ImpModel.h"
#include "ImpTypes.h"
#include "TImporter.h"

class ImpRunState {
 public:
  explicit ImpRunState(TImporter& AFace) : face_(AFace) {}
  ImpRunState(const ImpRunState&) = delete;
  ImpRunState& operator=(const ImpRunState&) = delete;

  // The importer the host holds: the sender of every callback, and its public fields.
  TImporter& face() const { return face_; }
  int currligne() const { return face_.currligne; }

  // --- The host's callbacks, each possibly none, and the log they receive.
  void SetCallbacks(TImporterLogCallback AOnLog, TImporterProgressCallback AOnProgress,
                    TImporterPostCallback AOnPost, TImporterReloadCallback AOnReload,
                    TImporterResaveCallback AOnResave);
  // One callback alone: the loader's warnings and the tests have a log before any run.
  void SetOnLog(TImporterLogCallback AOnLog) { OnLog_ = std::move(AOnLog); }
  void SetOnReload(TImporterReloadCallback AOnReload) { OnReload_ = std::move(AOnReload); }
  void SetOnResave(TImporterResaveCallback AOnResave) { OnResave_ = std::move(AOnResave); }
  // A log callback is set: callers test it before they format a line meant for the user.
  bool Logs() const { return bool(OnLog_); }
  // A debug line would reach the callback (the host may drop them: LogDebugLines).
  bool LogsDebug() const { return OnLog_ && face_.LogDebugLines; }
  void Log(const QString& AMessage, bool IsDebug = true, int AIndent = 0) const;
  void Progress(impProgressEventType pet) const {
    if (OnProgress_) OnProgress_(&face_, pet);
  }
  // A post callback is set: only then does a record count as posted.
  bool Posts() const { return bool(OnPost_); }
  void Post(TImpZone* AZone) const {
    if (OnPost_) OnPost_(&face_, AZone);
  }
  // The host's answer to the script function reload; false without a callback.
  bool Reload(TImpZone* AZone, int ASerial) const {
    return OnReload_ ? OnReload_(&face_, AZone, ASerial) : false;
  }
  void Resave(TImpZone* AZone) const {
    if (OnResave_) OnResave_(&face_, AZone);
  }

  // --- The run: it goes on while neither the host (UserAbort) nor a fatal error stopped it.
  void StartRun();
  bool Stopped() const { return face_.UserAbort || FatalError_; }
  bool FatalError() const { return FatalError_; }
  // A fatal error: the file stops and no other is read (on-fail "fatalerror", script Fatal).
  void Fatal() {
    FatalError_ = true;
    AbortFile_ = true;
  }
  // At least one pass of the run found all its headers.
  bool SomeheadersFound() const { return SomeheadersFound_; }
  // The run's result, with its text in status_action, once every file is read.
  impProcessResultStatus EndRun();

  // --- One file: opened with the statuses cleared, then read in passes over its sheets.
  void StartFile();
  // The file could not be opened: the statuses say why (prsFileLoadError).
  void NoteLoadError(const QString& AMessage);
  void StartSheets();
  bool AbortFile() const { return AbortFile_; }
  void StopFile() { AbortFile_ = true; }
  int SheetIndex() const { return SheetIndex_; }
  int SubSheetIndex() const { return SubSheetIndex_; }
  // -1, or the line after which the next pass over the same sheet starts (a sheet switch).
  int StartAtLine() const { return StartAtLine_; }
  // Another pass is due: a sheet is left, or a sheet switch asks for one on the same sheet.
  bool MorePasses(int AMaxSheetIndex) const {
    return (SheetIndex_ <= AMaxSheetIndex || StartAtLine_ > -1) && !Stopped();
  }
  // After a pass: the next sheet, unless a sheet switch keeps the same one.
  void NextPass();

  // --- One pass over a sheet or a text file.
  // Clears the pass's flags and statuses and puts currligne before the pass's first line;
  // returns the line a pass after a sheet switch starts on, -1 for a sheet's first pass.
  int StartPass();
  // The per-sheet reset of the run's own state (no switch fired, no subzone, no data line yet).
  void ResetSheetState();
  void NextLine() { ++face_.currligne; }
  bool AbortTab() const { return AbortTab_; }
  void StopTab() { AbortTab_ = true; }
  bool AllGlobalHeadersFound() const { return AllGlobalHeadersFound_; }
  void SetAllGlobalHeadersFound(bool AFound) { AllGlobalHeadersFound_ = AFound; }
  // -1 until the pass reads its first data line.
  int FirstLineNumberAfterHeaders() const { return FirstLineNumberAfterHeaders_; }
  // The current line is a data line: true when it is the pass's first.
  bool NoteFirstDataLine();
  // A record of the pass reached the post step.
  bool SomeDataPosted() const { return SomeDataPosted_; }
  void NoteDataPosted() { SomeDataPosted_ = true; }
  // Whether the pass stops after the current line.
  bool PassEnds(int AMaxHeader, bool ACheckOnly) const;
  // The pass found all its headers.
  void NoteHeadersFound() { SomeheadersFound_ = true; }
  // The pass's status at its end (status_lastresult, status_lasterror).
  void SetPassStatus();

  // --- Sheet switches: a zone fires one on the current line; the pass honours or ignores it.
  bool SheetSwitchTriggered() const { return SheetSwitchTriggered_; }
  void TriggerSheetSwitch() { SheetSwitchTriggered_ = true; }
  void IgnoreSheetSwitch() { SheetSwitchTriggered_ = false; }
  // The next pass starts over on the same sheet at the current line.
  void SwitchSheet();

  // --- The subzone detected last in the pass, and whether its line is to be skipped.
  TImpSubZone* CurrentSubZone() const { return CurrentSubZone_; }
  void EnterSubZone(TImpSubZone* ASubZone);
  // Whether the subzone found on the current line skips it; the answer is given once.
  bool TakeLineSkip();

 private:
  TImporter& face_;
  TImporterLogCallback OnLog_;
  TImporterProgressCallback OnProgress_;
  TImporterPostCallback OnPost_;
  TImporterReloadCallback OnReload_;
  TImporterResaveCallback OnResave_;

  bool SomeheadersFound_ = false;
  bool SomeDataPosted_ = false;
  bool FatalError_ = false;
  int SheetIndex_ = 0;
  int SubSheetIndex_ = 0;
  int StartAtLine_ = -1;
  int FirstLineNumberAfterHeaders_ = -1;
  bool AllGlobalHeadersFound_ = false;
  bool AbortTab_ = false;
  bool AbortFile_ = false;
  bool SheetSwitchTriggered_ = false;
  TImpSubZone* CurrentSubZone_ = nullptr;
  bool SubZoneFoundStopProcessingLine_ = false;
};
