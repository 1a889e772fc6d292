#include "ImpEngineState.h"

#include "ImpException.h"

ImpImporter* CurrentImporter = nullptr;
TImpZone* CurrentZone = nullptr;
ImpValue HelperValue;

ImpImporter& runningImporter() {
  if (!CurrentImporter) throw EImporterException(QStringLiteral("Aucun import en cours"));
  return *CurrentImporter;
}

ImpValue& impFileNameCell() {
  static ImpValue cell;
  return cell;
}

ImpValue& impTabNameCell() {
  static ImpValue cell;
  return cell;
}
