#pragma once
// Filter scripts on the engine's side: their compilation, with the declarations every script
// gets and the host's own (OnAddCode), and their runs of each kind, each with the current zone and
// the moves of values in and out that its kind needs. A script that fails at run time sends one
// log line ("<error> at <proc>.<position>"); errors of the hooks leave as exceptions.

#include <QString>
#include <memory>

#include "ImpValue.h"

class ImpDeclarations;
class ImpRunState;
class TImpZone;
class TPSScript;

// AName names the script in the error "Erreur de compilation pour %s..." (EImporterException).
std::unique_ptr<TPSScript> CompileScript(const ImpDeclarations& ADeclarations,
                                         const ImpRunState& ARun, const QString& AName,
                                         const QString& AText);
// Executes a script; false when it failed, after its log line.
bool ExecuteScript(const ImpRunState& ARun, TPSScript* AScript);
// A BOF or EOF script: no current zone.
void RunFileScript(const ImpRunState& ARun, TPSScript* AScript);
// A zone's OnOpen script, with the zone current.
void RunZoneOpenScript(const ImpRunState& ARun, TImpZone* AZone);
// A zone's OnPost script: the zone's values go into the field variables and come back.
void RunZonePostScript(const ImpRunState& ARun, TImpZone* AZone);
// A code helper's script: the value goes into "value" and the value it leaves there comes back
// (unchanged when there is no script).
ImpValue RunHelperScript(const ImpRunState& ARun, TPSScript* AScript, const ImpValue& AValue);
