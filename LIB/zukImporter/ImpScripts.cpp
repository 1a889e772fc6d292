// Filter scripts on the engine's side: compilation with its error text, the declarations made
// to every script, the moves of values in and out of OnPost and code scripts, and the runs.
#include <QStringList>

#include "ImpConvert.h"
#include "ImpEngineState.h"
#include "ImpImporter.h"
#include "ImpScriptFunctions.h"
#include "PsRuntime.h"
#include "TPSScript.h"

namespace {
// Scripts read and write numbers with the engine's regional decimal separator.
void syncRegionalSettings() {
  ps::formatSettings().decimalSeparator = impDecimalSeparator();
}
}  // namespace

std::unique_ptr<TPSScript> ImpImporter::CompileScript(const QString& AName, const QString& AText) {
  auto script = std::make_unique<TPSScript>();
  script->Script = AText;
  script->CompilerOptions = icBooleanShortCircuit;
  script->OnCompile = [this](TPSScript* s) { OnScriptCompile(this, s); };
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

void ImpImporter::OnScriptCompile(ImpImporter* Sender, TPSScript* Script) {
  Script->RegisterDateTimeDeclarations();
  impscript::RegisterScriptFunctions(Script);
  for (const auto& fd : Sender->FieldDefs) {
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
  if (Sender->OnAddCode) Sender->OnAddCode(Sender, Script);
}

namespace {
// The field variables of an OnPost script: a table zone's definitions are named "zone.field",
// which no script can write and which the functions cannot resolve, so they take no part.
TPSVariable* fieldVariable(TPSScript* Script, const TImpZoneField* f) {
  if (!f->fFieldDef || f->fFieldDef->fname.contains(u'.')) return nullptr;
  return Script->GetVariable(f->fFieldDef->fname);
}
}  // namespace

void ImpImporter::OnPostScriptExecute(ImpImporter*, TPSScript* Script) {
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

void ImpImporter::OnPostScriptAfterExecute(ImpImporter*, TPSScript* Script) {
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

void ImpImporter::OnHelperScriptExecute(ImpImporter*, TPSScript* Script) {
  if (TPSVariable* v = Script->GetVariable(QStringLiteral("value"))) v->SetVariant(HelperValue);
}

void ImpImporter::OnHelperScriptAfterExecute(ImpImporter*, TPSScript* Script) {
  if (TPSVariable* v = Script->GetVariable(QStringLiteral("value"))) HelperValue = v->GetVariant();
}

bool ImpImporter::ExecuteScript(TPSScript* AScript) {
  syncRegionalSettings();
  if (AScript->Execute()) return true;
  if (OnLog)
    Log(AScript->ExecErrorToString() + QStringLiteral(" at ") +
            QString::number(AScript->ExecErrorProcNo()) + QStringLiteral(".") +
            QString::number(AScript->ExecErrorByteCodePosition()),
        false, 0);
  return false;
}

void ImpImporter::RunFileScript(TPSScript* AScript) {
  CurrentZone = nullptr;
  if (!AScript) return;
  AScript->OnExecute = nullptr;
  AScript->OnAfterExecute = nullptr;
  ExecuteScript(AScript);
}

void ImpImporter::RunZoneOpenScript(TImpZone* AZone) {
  if (!AZone || !AZone->OnOpenProg) return;
  CurrentZone = AZone;
  AZone->OnOpenProg->OnExecute = nullptr;
  AZone->OnOpenProg->OnAfterExecute = nullptr;
  ExecuteScript(AZone->OnOpenProg);
}

void ImpImporter::RunZonePostScript(TImpZone* AZone) {
  if (!AZone || !AZone->OnPostProg) return;
  CurrentZone = AZone;
  TPSScript* s = AZone->OnPostProg;
  s->OnExecute = [this](TPSScript* sc) { OnPostScriptExecute(this, sc); };
  s->OnAfterExecute = [this](TPSScript* sc) { OnPostScriptAfterExecute(this, sc); };
  ExecuteScript(s);
}

ImpValue ImpImporter::RunHelperScript(TPSScript* AScript, const ImpValue& AValue) {
  if (!AScript) return AValue;
  HelperValue = AValue;
  AScript->OnExecute = [this](TPSScript* sc) { OnHelperScriptExecute(this, sc); };
  AScript->OnAfterExecute = [this](TPSScript* sc) { OnHelperScriptAfterExecute(this, sc); };
  ExecuteScript(AScript);
  return HelperValue;
}

TImpZoneField* ImpImporter::FindFieldOfLevel(TImpLevel* ALevel, const QString& AFieldName) const {
  if (!ALevel) return nullptr;
  for (const auto& z : Zones) {
    if (z->fLevel != ALevel) continue;
    for (const auto& f : *z->fFields)
      if (f->fFieldDef && f->fFieldDef->fname == AFieldName) return f.get();
  }
  // No zone of the level holds it: its parents may; the last zone of the level decides.
  TImpZoneField* found = nullptr;
  for (const auto& z : Zones)
    if (z->fLevel == ALevel) found = z->fParent ? z->fParent->FindFieldUp(AFieldName) : nullptr;
  return found;
}

void ImpImporter::IgnoreZoneRecords(TImpZone* AZone) {
  for (const auto& z : Zones)
    if (z->fParent == AZone && z.get() != AZone) IgnoreZoneRecords(z.get());
  AZone->IgnoreCurrentRec = true;
  AZone->CloseRecord(false);
}
