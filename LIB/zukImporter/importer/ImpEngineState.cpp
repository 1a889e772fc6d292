/*
 * Defines the process-wide import state and the accessors that reach the running importer's parts,
 * raising EImporterException when no importer is set.
 */
#include "ImpEngineState.h"

#include "ImpException.h"
#include "ImpImporter.h"

ImpImporter* CurrentImporter = nullptr;
TImpZone* CurrentZone = nullptr;
ImpValue HelperValue;

namespace {

ImpImporter& runningImporter() {
  if (!CurrentImporter) throw EImporterException(QStringLiteral("Aucun import en cours"));
  return *CurrentImporter;
}

}  // namespace

ImpDeclarations& runningDeclarations() {
  return runningImporter().declarations();
}

ImpFilterModel& runningModel() {
  return runningImporter().model();
}

ImpRunState& runningRun() {
  return runningImporter().run();
}

ImpValue& impFileNameCell() {
  // A function-local static, built on first use and shared by every caller.
  static ImpValue cell;
  return cell;
}

ImpValue& impTabNameCell() {
  static ImpValue cell;
  return cell;
}
