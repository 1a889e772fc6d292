// Filter scripts on the engine's side: compilation with its error text, the declarations made
// to every script, the moves of values in and out of OnPost and code scripts, and the runs.
#include <QStringList>

#include "ImpConvert.h"
#include "ImpEngineState.h"
#include "ImpDeclarations.h"
#include "ImpRunState.h"
#include "ImpScriptFunctions.h"
#include "ImpScripts.h"
#include "PsRuntime.h"
#include "TPSScript.h"

namespace {

// Scripts read and write numbers with the engine's regional decimal separator.
void syncRegionalSettings() {
  ps::formatSettings().decimalSeparator = impDecimalSeparator();
}

// The compile hook: date and time routines, the 32 functions, one variable per field
// definition, "value", then the host's OnAddCode.
void OnScriptCompile(const ImpDeclarations& ADeclarations, TImporter& Sender, TPSScript* Script) {
  Script->RegisterDateTimeDeclarations();
  impscript::RegisterScriptFunctions(Script);
  for (const auto& fd : ADeclarations.FieldDefs()) {
    switch (fd->ftype) {
      case iftString:
        Script->AddRegisteredVariable(fd->fname, QStringLiteral("string"));
        break;
      case iftInteger:
        Script->AddRegisteredVariable(fd->fname, QStringLiteral("integer"));
        break;
      case iftFloat:
      case iftDate:
        Script->AddRegisteredVariable(fd->fname, QStringLiteral("double"));
        break;
      default:
        break;  // booleans and nulls are reached through the functions only
    }
  }
  Script->AddRegisteredVariable(QStringLiteral("value"), QStringLiteral("variant"));
  if (Sender.OnAddCode) Sender.OnAddCode(&Sender, Script);
}

}  // namespace

std::unique_ptr<TPSScript> CompileScript(const ImpDeclarations& ADeclarations,
                                         const ImpRunState& ARun, const QString& AName,
                                         const QString& AText) {
  auto script = std::make_unique<TPSScript>();
  script->Script = AText;
  script->CompilerOptions = icBooleanShortCircuit;
  TImporter& sender = ARun.face();
  script->OnCompile = [&ADeclarations, &sender](TPSScript* s) {
    OnScriptCompile(ADeclarations, sender, s);
  };
  syncRegionalSettings();
  if (script->Compile()) return script;
  // A message row counts from 1: the source line shown is the one the message is about.
  const QStringList lines = AText.split(QStringLiteral("\n"));
  QString text;
  for (int i = 0; i < script->CompilerMessageCount(); ++i) {
    const int row = script->GetCompMsg(i).row;
    text += QString::number(row) + QStringLiteral(": ") + script->CompilerErrorToStr(i);
    if (row >= 1 && row <= lines.size()) {
      QString line = lines[row - 1];
      if (line.endsWith(u'\r')) line.chop(1);
      text += QStringLiteral(" : ") + line;
    }
    text += QStringLiteral("\r\n");
  }
  throw EImporterException(QStringLiteral("Erreur de compilation pour %1\r\n%2").arg(AName, text));
}

namespace {

// The field variables of an OnPost script: a table zone's definitions are named "zone.field",
// which no script can write and which the functions cannot resolve, so they take no part.
TPSVariable* fieldVariable(TPSScript* Script, const TImpZoneField* f) {
  if (!f->fFieldDef || f->fFieldDef->fname.contains(u'.')) return nullptr;
  return Script->GetVariable(f->fFieldDef->fname);
}

void OnPostScriptExecute(TPSScript* Script) {
  if (!CurrentZone) return;
  for (const auto& f : *CurrentZone->fFields) {
    TPSVariable* v = fieldVariable(Script, f.get());
    if (!v) continue;
    const QString& name = f->fFieldDef->fname;
    switch (f->fFieldDef->ftype) {
      case iftString:
        v->SetString(impscript::GetString(name));
        break;
      case iftInteger:
        v->SetInt(impscript::GetInteger(name));
        break;
      case iftFloat:
        v->SetReal(impscript::GetFloat(name));
        break;
      case iftDate:
        v->SetReal(impscript::GetDate(name));
        break;
      default:
        break;
    }
  }
}

void OnPostScriptAfterExecute(TPSScript* Script) {
  if (!CurrentZone) return;
  for (const auto& f : *CurrentZone->fFields) {
    TPSVariable* v = fieldVariable(Script, f.get());
    if (!v) continue;
    const QString name = f->fFieldDef->fname;
    switch (f->fFieldDef->ftype) {
      case iftString:
        impscript::PutString(name, v->GetString());
        break;
      case iftInteger:
        impscript::PutInteger(name, v->GetInt());
        break;
      case iftFloat:
        impscript::PutFloat(name, v->GetReal());
        break;
      case iftDate:
        impscript::PutDate(name, v->GetReal());
        break;
      default:
        break;
    }
  }
}

void OnHelperScriptExecute(TPSScript* Script) {
  if (TPSVariable* v = Script->GetVariable(QStringLiteral("value"))) v->SetVariant(HelperValue);
}

void OnHelperScriptAfterExecute(TPSScript* Script) {
  if (TPSVariable* v = Script->GetVariable(QStringLiteral("value"))) HelperValue = v->GetVariant();
}

}  // namespace

bool ExecuteScript(const ImpRunState& ARun, TPSScript* AScript) {
  syncRegionalSettings();
  if (AScript->Execute()) return true;
  if (ARun.Logs())
    ARun.Log(AScript->ExecErrorToString() + QStringLiteral(" at ") +
                 QString::number(AScript->ExecErrorProcNo()) + QStringLiteral(".") +
                 QString::number(AScript->ExecErrorByteCodePosition()),
             false, 0);
  return false;
}

void RunFileScript(const ImpRunState& ARun, TPSScript* AScript) {
  CurrentZone = nullptr;
  if (!AScript) return;
  AScript->OnExecute = nullptr;
  AScript->OnAfterExecute = nullptr;
  ExecuteScript(ARun, AScript);
}

void RunZoneOpenScript(const ImpRunState& ARun, TImpZone* AZone) {
  if (!AZone || !AZone->OnOpenProg) return;
  CurrentZone = AZone;
  AZone->OnOpenProg->OnExecute = nullptr;
  AZone->OnOpenProg->OnAfterExecute = nullptr;
  ExecuteScript(ARun, AZone->OnOpenProg);
}

void RunZonePostScript(const ImpRunState& ARun, TImpZone* AZone) {
  if (!AZone || !AZone->OnPostProg) return;
  CurrentZone = AZone;
  TPSScript* s = AZone->OnPostProg;
  s->OnExecute = OnPostScriptExecute;
  s->OnAfterExecute = OnPostScriptAfterExecute;
  ExecuteScript(ARun, s);
}

ImpValue RunHelperScript(const ImpRunState& ARun, TPSScript* AScript, const ImpValue& AValue) {
  if (!AScript) return AValue;
  HelperValue = AValue;
  AScript->OnExecute = OnHelperScriptExecute;
  AScript->OnAfterExecute = OnHelperScriptAfterExecute;
  ExecuteScript(ARun, AScript);
  return HelperValue;
}
