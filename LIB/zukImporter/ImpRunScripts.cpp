// The run's side of the filter scripts: which zone is current and how a failure is reported.
#include "ImpRunUtil.h"

namespace imprun {

void runScript(TImporter& imp, TPSScript* script, ScriptKind kind, TImpZone* zone) {
  if (script == nullptr) return;
  (void)imp;
  (void)kind;
  (void)zone;
}

}  // namespace imprun

void TImporter::BeginRunScripts() {}
