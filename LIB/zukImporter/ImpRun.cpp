// The run driver: files, sheets and passes, the resets between them, and the final status.

#include <QFileInfo>

#include "ImpEngineState.h"
#include "ImpImporter.h"
#include "ImpReaders.h"
#include "ImpRunUtil.h"

using namespace imprun;

namespace {

QString userAbortText(const ImpImporter& imp) {
  return QStringLiteral("Interruption utilisateur ligne %1").arg(imp.currligne + 1);
}

void fire(ImpImporter& imp, impProgressEventType pet) {
  if (imp.OnProgress) imp.OnProgress(&imp, pet);
}

template <typename Fn>
void forEachRootZone(ImpImporter& imp, Fn fn) {
  for (const auto& z : imp.Zones)
    if (z->fParent == nullptr) fn(z.get());
}

void closeRootLevels(ImpImporter& imp) {
  forEachRootZone(imp, [&imp](TImpZone* z) { imp.CloseLevels(z->fLevel); });
}

QString validZoneNames(const ImpImporter& imp) {
  QStringList names;
  for (const auto& z : imp.Zones)
    if (z->isvalid && !z->ZoneIsExcluded) names << z->fname;
  return names.join(QStringLiteral(", "));
}

void logHeadersNotFound(ImpImporter& imp) {
  const QString notFound = QStringLiteral("En-têtes non trouvés");
  imp.Log(imp.RealFileType == ftExcel
              ? QStringLiteral("Onglet ") + imp.status_tabname + QStringLiteral(" - ") + notFound
              : notFound,
          false);
  imp.CheckZonesValidity();
  for (const auto& l : imp.Levels)
    if (!isNoneLevel(l.get()) && !l->AtLeastOneZoneOk)
      imp.Log(QStringLiteral("Niveau sans zone : %1").arg(l->fname), false);
  imp.DumpZones();
}

void setPassStatus(ImpImporter& imp) {
  if (imp.UserAbort) {
    imp.status_lastresult = prsUserAbort;
    imp.status_lasterror = userAbortText(imp);
  } else if (imp.FatalError) {
    imp.status_lastresult = prsFatalError;
    imp.status_lasterror = QStringLiteral("Erreur fatale");
  } else if (!imp.AllGlobalHeadersFound) {
    imp.status_lastresult = prsHeadersNotFound;
    imp.status_lasterror = QStringLiteral("En-têtes non trouvés");
  } else if (!imp.SomeDataPosted) {
    imp.status_lastresult = prsNothingImported;
    if (imp.status_lasterror.isEmpty())
      imp.status_lasterror = QStringLiteral("Rien n'a été importé");
  }
}

// ---------------------------------------------------------------- the steps of one pass

// Clears the pass's status, puts currligne before its first line (after a sheet switch, the line
// the switch fired on) and resets the zones for a new sheet. Returns the line a pass that follows
// a sheet switch starts on, -1 for the first pass over a sheet.
int startPass(ImpImporter& imp) {
  if (imp.LogsDebug())
    imp.Log(imp.RealFileType == ftExcel
                ? QStringLiteral("Processing tab \"%1\"").arg(imp.status_tabname)
                : QStringLiteral("Processing file"),
            true);
  imp.AbortTab = false;
  imp.status_lastresult = prsOk;
  imp.status_lasterror.clear();
  imp.SomeDataPosted = false;
  const int restartLine = imp.StartAtLine >= 0 ? imp.StartAtLine + 1 : -1;
  imp.currligne = imp.StartAtLine;
  imp.StartAtLine = -1;
  fire(imp, petNewtab);
  imp.ResetRunTimeData(ireNewTab);
  // The stream source only moves forward: a pass that starts after a sheet switch first walks
  // up to its start line, so that every line it asks for is the next one.
  if (imp.Engine == eeStreamReader && imp.RealFileType != ftExcel)
    for (int i = 0; i <= imp.currligne; ++i) imp.StreamGetLine(i);
  return restartLine;
}

// The transformers of a text file see each raw line first; true when they chose to skip it.
bool skippedByTransformers(ImpImporter& imp, bool transformText) {
  imp.TransformerAction = itaNone;
  if (transformText) imp.ApplyTransformers(imp.RawLine(imp.currligne), imp.currligne);
  return imp.TransformerAction == itaSkipLine;
}

void noteFirstDataLine(ImpImporter& imp) {
  if (imp.FirstLineNumberAfterHeaders != -1) return;
  imp.FirstLineNumberAfterHeaders = imp.currligne;
  if (imp.OnLog)
    imp.Log(QStringLiteral("Headers found, valid zones : %1").arg(validZoneNames(imp)), false);
}

// A sheet-switch zone fired on the current line: the records close and the next pass starts on
// this line (a switch on line 0 leaves nothing before it: the pass goes on, searching its headers
// again).
void switchSheet(ImpImporter& imp, int restartLine) {
  if (imp.currligne == restartLine) {
    // The pass started here because of this very switch: switching again would start the same
    // pass forever. A sheet's first pass has no such line and honours a switch on line 0.
    imp.SheetSwitchTriggered = false;
    if (imp.LogsDebug())
      imp.Log(
          QStringLiteral("--- SheetSwitch %1 ignored: first line of the pass").arg(imp.currligne),
          true);
    return;
  }
  if (imp.OnLog)
    imp.Log(QStringLiteral("--- SheetSwitch %1 -------------------------").arg(imp.currligne),
            false);
  closeRootLevels(imp);
  fire(imp, petEndTab);
  imp.ResetRunTimeData(ireNewTab);
  imp.StartAtLine = imp.currligne - 1;
  ++imp.SubSheetIndex;
  imp.SheetSwitchTriggered = false;
}

// One line of the pass: a step of the header search until every level has its headers, then a
// data line that every top zone analyses.
void processLine(ImpImporter& imp, int restartLine) {
  imp.CheckZonesValidity();
  if (!imp.AllGlobalHeadersFound) {
    imp.SearchHeaders();
    imp.CheckZonesValidity();
    imp.StartReading();
    return;
  }
  noteFirstDataLine(imp);
  fire(imp, petNewline);
  forEachRootZone(imp, [&imp](TImpZone* z) {
    imp.AnalyzeLine(z);
    for (const auto& f : *z->fFields) f->LastLineValue = f->Value;
  });
  if (imp.SheetSwitchTriggered) switchSheet(imp, restartLine);
}

// Whether the pass stops after the current line.
bool passEnds(const ImpImporter& imp, bool checkOnly) {
  // A sheet or file shorter than the pass's first line (an empty one gives -1) ends after that
  // line, as an empty stream does: no equality would ever hold.
  if (imp.currligne >= imp.MaxLigne) return true;
  if (imp.currligne + 1 == imp.MaxHeader && !imp.AllGlobalHeadersFound) return true;
  if (imp.StartAtLine >= 0 || imp.AbortTab || imp.AbortFile || imp.UserAbort || imp.FatalError)
    return true;
  return checkOnly && imp.AllGlobalHeadersFound;
}

// The last records close (or the missing headers are told) and the pass gets its status.
void endPass(ImpImporter& imp) {
  if (imp.AllGlobalHeadersFound) {
    imp.SomeheadersFound = true;
    closeRootLevels(imp);
  } else if (imp.OnLog) {
    logHeadersNotFound(imp);
  }
  setPassStatus(imp);
  fire(imp, petEndTab);
}

}  // namespace

void ImpImporter::ResetRunTimeData(impResetEvent AEvent) {
  SheetSwitchTriggered = false;
  for (const auto& z : Zones) z->Reset(AEvent);  // resets its fields too
  for (const auto& l : Levels) l->ResetRunTimeData(AEvent);
  CurrentSubZone = nullptr;
  zsr_lastlinenumber = -1;
  FirstLineNumberAfterHeaders = -1;
  if (AEvent != ireNewTab) return;
  CheckZonesValidity();
  StartReading();
}

void ImpImporter::StartReading() {
  if (!AllGlobalHeadersFound) return;
  status_action = QStringLiteral("Lecture des données");
  fire(*this, petHeadersFound);
  // Values read while the headers were searched belong to no record.
  for (const auto& z : Zones) {
    if (!z->isvalid) continue;
    for (const auto& f : *z->fFields) {
      if (f->FillBeforeHeadersFound) continue;
      f->Value = ImpValue::null();
      f->OldValue = ImpValue::null();
    }
  }
}

void ImpImporter::ProcessTab(bool CheckOnly) {
  const int restartLine = startPass(*this);
  const bool transformText = Transformers.Count() > 0 && RealFileType != ftExcel;
  while (MaxLigne != kMaxLigneUnknown) {
    ++currligne;
    if (!skippedByTransformers(*this, transformText)) processLine(*this, restartLine);
    if (passEnds(*this, CheckOnly)) break;
  }
  endPass(*this);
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
    fire(*this, petStatusupdate);
    Log(status_action, false, 0);
  };
  impProcessResultStatus result = prsOk;
  try {
    OnLog = std::move(AOnLog);
    OnProgress = std::move(AOnProgress);
    OnPost = std::move(AOnPost);
    OnReload = std::move(AOnReload);
    OnResave = std::move(AOnResave);
    result = RunFiles(CheckOnly, AMaxLigne);
  } catch (...) {
    finalReport();
    throw;
  }
  finalReport();
  return result;
}

impProcessResultStatus ImpImporter::RunFiles(bool CheckOnly, int AMaxLigne) {
  UserAbort = false;
  FatalError = false;
  SomeDataPosted = false;
  status_action = QStringLiteral("Analyse du fichier");
  fire(*this, petStatusupdate);
  if (FFilenames.isEmpty()) {
    status_action = QStringLiteral("Aucun fichier à traiter");
    return prsFatalError;
  }
  AddGlobalField(QStringLiteral("filename"), iftString, &impFileNameCell(), true);
  AddGlobalField(QStringLiteral("tabname"), iftString, &impTabNameCell(), true);
  impFileNameCell() = ImpValue::fromText(QString());
  impTabNameCell() = ImpValue::fromText(QString());

  for (currFilenumber = 0; currFilenumber < FFilenames.size() && !UserAbort && !FatalError;
       ++currFilenumber) {
    status_lastresult = prsOk;
    status_lasterror.clear();
    fire(*this, petNewfile);
    const QString path = FFilenames.at(currFilenumber);
    OpenFile(path);
    impFileNameCell() = ImpValue::fromText(QFileInfo(path).fileName());
    if (status_lastresult == prsOk)
      RunPasses(CheckOnly, AMaxLigne);
    else
      Log(status_lasterror, false);
    fire(*this, petEndFile);
    Log(QString(), false, 0);
  }

  if (UserAbort) {
    status_action = userAbortText(*this);
    return prsUserAbort;
  }
  if (FatalError) {
    status_action = QStringLiteral("Erreur fatale");
    return prsFatalError;
  }
  if (status_lastresult == prsFileLoadError) {
    status_action = QStringLiteral("Erreur de lecture du fichier : ") + status_lasterror;
    return prsFileLoadError;
  }
  if (SomeheadersFound) {
    status_action = QStringLiteral("Import terminé");
    return prsOk;
  }
  status_action = QStringLiteral("En-têtes non trouvés");
  return prsHeadersNotFound;
}

void ImpImporter::RunPasses(bool CheckOnly, int AMaxLigne) {
  ResetRunTimeData(ireNewFile);
  SheetIndex = 0;
  SubSheetIndex = 0;
  AbortFile = false;
  StartAtLine = -1;
  if (OnBOFProg) RunFileScript(OnBOFProg.get());

  while ((SheetIndex <= MaxSheetIndex || StartAtLine > -1) && !UserAbort && !FatalError) {
    PreparePass();
    impTabNameCell() = ImpValue::fromText(status_tabname);
    if (AMaxLigne > 0) MaxLigne = AMaxLigne - 1;
    ProcessTab(CheckOnly);
    if (CheckOnly && SomeheadersFound) break;
    if (StartAtLine == -1) {
      ++SheetIndex;
      SubSheetIndex = 0;
    }
  }
  if ((FileType == ftCSV || FileType == ftFix) && Engine == eeMemoryMap) mmt.reset();
  if (OnEOFProg) RunFileScript(OnEOFProg.get());
}
