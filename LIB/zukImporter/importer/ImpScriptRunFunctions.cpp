// The script functions that act on the run: a level's serial, reload and resave through the
// host, dropping the current records or zone, stopping the file or the whole run.
#include "ImpEngineState.h"
#include "ImpDeclarations.h"
#include "ImpFilterModel.h"
#include "ImpRunState.h"
#include "ImpNames.h"
#include "ImpScriptFunctions.h"

namespace impscript {

int32_t GetLastSerial(const QString& level) {
  TImpLevel* l = runningDeclarations().Levels().FindLevel(impAsciiLower(level));
  return l ? l->Serial : 0;
}

bool reload(const QString& zonename, int32_t index) {
  const ImpRunState& run = runningRun();
  for (const auto& z : runningModel().Zones())
    if (z->fname == zonename) {
      CurrentZone = z.get();
      return run.Reload(z.get(), index);
    }
  return false;
}

void resave() {
  runningRun().Resave(CurrentZone);
}

void AbortThisLine() {
  if (!CurrentZone) return;
  const ImpRunState& run = runningRun();
  TImpLevel* level = CurrentZone->fLevel;
  run.Log(QStringLiteral("* %1.codeAbortThisLine (Line=%2)")
              .arg(level ? level->fname : QString())
              .arg(run.currligne()),
          true, 0);
  if (level) run.Log(QStringLiteral("Serial-- %1 [codeAbortThisLine]").arg(level->Serial), true, 0);
  runningModel().IgnoreZoneRecords(CurrentZone);
}

void AbortWholeFile(const QString& s) {
  ImpRunState& run = runningRun();
  run.Log(s, false, 0);
  run.face().status_lasterror = s;
  run.StopFile();
}

void Fatal(const QString& s) {
  ImpRunState& run = runningRun();
  run.Log(s, false, 0);
  run.Fatal();
}

void abortzone() {
  if (!CurrentZone) return;
  runningRun().Log(QStringLiteral("* %1.AbortZone").arg(CurrentZone->fname), true, 0);
  CurrentZone->CloseRecord(true);
  CurrentZone->isvalid = false;
}

}  // namespace impscript
