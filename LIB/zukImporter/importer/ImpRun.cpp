// The run driver: files, sheets and passes, the resets between them, and the final status.

#include <QFileInfo>

#include "ImpEngineState.h"
#include "ImpImporter.h"
#include "ImpReaders.h"
#include "ImpScripts.h"

namespace {

template <typename Fn>
void forEachRootZone(const ImpFilterModel& model, Fn fn) {
  for (const auto& z : model.Zones())
    if (z->fParent == nullptr) fn(z.get());
}

QString validZoneNames(const ImpFilterModel& model) {
  QStringList names;
  for (const auto& z : model.Zones())
    if (z->isvalid && !z->ZoneIsExcluded) names << z->fname;
  return names.join(QStringLiteral(", "));
}

// The transformers of a text file see each raw line first; true when they chose to skip it.
bool skippedByTransformers(ImpInput& input, int line, bool transformText) {
  input.ClearTransformerAction();
  if (transformText) input.ApplyTransformers(input.RawLine(line), line);
  return input.TransformerAction() == itaSkipLine;
}

}  // namespace

// ---------------------------------------------------------------- the steps of one pass

// A sheet-switch zone fired on the current line: the records close and the next pass starts on
// this line (a switch on line 0 leaves nothing before it: the pass goes on, searching its headers
// again).
void ImpImporter::SwitchSheet(int ARestartLine) {
  if (currligne == ARestartLine) {
    // The pass started here because of this very switch: switching again would start the same
    // pass forever. A sheet's first pass has no such line and honours a switch on line 0.
    run_.IgnoreSheetSwitch();
    if (run_.LogsDebug())
      run_.Log(QStringLiteral("--- SheetSwitch %1 ignored: first line of the pass").arg(currligne),
               true);
    return;
  }
  if (run_.Logs())
    run_.Log(QStringLiteral("--- SheetSwitch %1 -------------------------").arg(currligne), false);
  forEachRootZone(model_, [this](TImpZone* z) { CloseLevels(z->fLevel); });
  run_.Progress(petEndTab);
  ResetRunTimeData(ireNewTab);
  run_.SwitchSheet();
}

// One line of the pass: a step of the header search until every level has its headers, then a
// data line that every top zone analyses.
void ImpImporter::ProcessLine(int ARestartLine) {
  CheckZonesValidity();
  if (!run_.AllGlobalHeadersFound()) {
    SearchHeaders();
    CheckZonesValidity();
    StartReading();
    return;
  }
  if (run_.NoteFirstDataLine() && run_.Logs())
    run_.Log(QStringLiteral("Headers found, valid zones : %1").arg(validZoneNames(model_)), false);
  run_.Progress(petNewline);
  forEachRootZone(model_, [this](TImpZone* z) {
    AnalyzeLine(z);
    for (const auto& f : *z->fFields) f->LastLineValue = f->Value;
  });
  if (run_.SheetSwitchTriggered()) SwitchSheet(ARestartLine);
}

// The last records close (or the missing headers are told) and the pass gets its status.
void ImpImporter::EndPass() {
  if (run_.AllGlobalHeadersFound()) {
    run_.NoteHeadersFound();
    forEachRootZone(model_, [this](TImpZone* z) { CloseLevels(z->fLevel); });
  } else if (run_.Logs()) {
    const QString notFound = QStringLiteral("En-têtes non trouvés");
    run_.Log(input_.RealFileType() == ftExcel
                 ? QStringLiteral("Onglet ") + status_tabname + QStringLiteral(" - ") + notFound
                 : notFound,
             false);
    CheckZonesValidity();
    for (const auto& l : declarations_.Levels())
      if (!isNoneLevel(l.get()) && !l->AtLeastOneZoneOk)
        run_.Log(QStringLiteral("Niveau sans zone : %1").arg(l->fname), false);
    DumpZones();
  }
  run_.SetPassStatus();
  run_.Progress(petEndTab);
}

void ImpImporter::ResetRunTimeData(impResetEvent AEvent) {
  for (const auto& z : model_.Zones()) z->Reset(AEvent);  // resets its fields too
  for (const auto& l : declarations_.Levels()) l->ResetRunTimeData(AEvent);
  run_.ResetSheetState();
  input_.ForgetStreamLine();
  if (AEvent != ireNewTab) return;
  CheckZonesValidity();
  StartReading();
}

void ImpImporter::StartReading() {
  if (!run_.AllGlobalHeadersFound()) return;
  status_action = QStringLiteral("Lecture des données");
  run_.Progress(petHeadersFound);
  // Values read while the headers were searched belong to no record.
  for (const auto& z : model_.Zones()) {
    if (!z->isvalid) continue;
    for (const auto& f : *z->fFields) {
      if (f->FillBeforeHeadersFound) continue;
      f->Value = ImpValue::null();
      f->OldValue = ImpValue::null();
    }
  }
}

void ImpImporter::ProcessTab(bool CheckOnly) {
  if (run_.LogsDebug())
    run_.Log(input_.RealFileType() == ftExcel
                 ? QStringLiteral("Processing tab \"%1\"").arg(status_tabname)
                 : QStringLiteral("Processing file"),
             true);
  const int restartLine = run_.StartPass();
  run_.Progress(petNewtab);
  ResetRunTimeData(ireNewTab);
  // The stream source only moves forward: a pass that starts after a sheet switch first walks
  // up to its start line, so that every line it asks for is the next one.
  if (input_.Engine() == eeStreamReader && input_.RealFileType() != ftExcel)
    for (int i = 0; i <= currligne; ++i) input_.StreamGetLine(i);

  const bool transformText = model_.Transformers().Count() > 0 && input_.RealFileType() != ftExcel;
  const int maxHeader = model_.settings().MaxHeader;
  while (MaxLigne != kMaxLigneUnknown) {
    run_.NextLine();
    if (!skippedByTransformers(input_, currligne, transformText)) ProcessLine(restartLine);
    if (run_.PassEnds(maxHeader, CheckOnly)) break;
  }
  EndPass();
}

impProcessResultStatus ImpImporter::DoImport(bool CheckOnly, int AMaxLigne,
                                             TImporterLogCallback AOnLog,
                                             TImporterProgressCallback AOnProgress,
                                             TImporterPostCallback AOnPost,
                                             TImporterReloadCallback AOnReload,
                                             TImporterResaveCallback AOnResave) {
  CurrentImporter = this;
  CurrentZone = nullptr;
  // However the run ends, the host hears its last status; an exception then goes on.
  auto finalReport = [this]() {
    run_.Progress(petStatusupdate);
    run_.Log(status_action, false, 0);
  };
  impProcessResultStatus result = prsOk;
  try {
    run_.SetCallbacks(std::move(AOnLog), std::move(AOnProgress), std::move(AOnPost),
                      std::move(AOnReload), std::move(AOnResave));
    result = RunFiles(CheckOnly, AMaxLigne);
  } catch (...) {
    finalReport();
    throw;
  }
  finalReport();
  return result;
}

impProcessResultStatus ImpImporter::RunFiles(bool CheckOnly, int AMaxLigne) {
  run_.StartRun();
  status_action = QStringLiteral("Analyse du fichier");
  run_.Progress(petStatusupdate);
  const QStringList& files = declarations_.FFilenames();
  if (files.isEmpty()) {
    status_action = QStringLiteral("Aucun fichier à traiter");
    return prsFatalError;
  }
  AddGlobalField(QStringLiteral("filename"), iftString, &impFileNameCell(), true);
  AddGlobalField(QStringLiteral("tabname"), iftString, &impTabNameCell(), true);
  impFileNameCell() = ImpValue::fromText(QString());
  impTabNameCell() = ImpValue::fromText(QString());

  for (currFilenumber = 0; currFilenumber < files.size() && !run_.Stopped(); ++currFilenumber) {
    run_.StartFile();
    run_.Progress(petNewfile);
    const QString path = files.at(currFilenumber);
    input_.OpenFile(path);
    impFileNameCell() = ImpValue::fromText(QFileInfo(path).fileName());
    if (status_lastresult == prsOk)
      RunPasses(CheckOnly, AMaxLigne);
    else
      run_.Log(status_lasterror, false);
    run_.Progress(petEndFile);
    run_.Log(QString(), false, 0);
  }
  return run_.EndRun();
}

void ImpImporter::RunPasses(bool CheckOnly, int AMaxLigne) {
  ResetRunTimeData(ireNewFile);
  run_.StartSheets();
  if (TPSScript* bof = model_.OnBOFProg()) RunFileScript(run_, bof);

  while (run_.MorePasses(input_.MaxSheetIndex())) {
    PreparePass();
    impTabNameCell() = ImpValue::fromText(status_tabname);
    if (AMaxLigne > 0) MaxLigne = AMaxLigne - 1;
    ProcessTab(CheckOnly);
    if (CheckOnly && run_.SomeheadersFound()) break;
    run_.NextPass();
  }
  const impFileType type = model_.settings().FileType;
  if ((type == ftCSV || type == ftFix) && input_.Engine() == eeMemoryMap)
    input_.ReleaseMappedText();
  if (TPSScript* eof = model_.OnEOFProg()) RunFileScript(run_, eof);
}
