// The script functions on the filter's lookup tables: count, clear, key test, get, key at a
// position, set and dump.
#include "ImpEngineState.h"
#include "ImpFilterModel.h"
#include "ImpRunState.h"
#include "ImpScriptFunctions.h"
#include "ImpTypes.h"
#include "PsVariant.h"

namespace impscript {

namespace {

// Tables are matched by exact name in order; an unknown name is logged under the caller's name and
// yields null, which each function turns into its own neutral answer.
TImpLookupTable* lookupTable(const QString& name, const char* who) {
  for (const auto& t : runningModel().LookupTables())
    if (t->FName == name) return t.get();
  runningRun().Log(
      QStringLiteral("%1: Lookup table %2 not found").arg(QString::fromLatin1(who), name), false,
      0);
  return nullptr;
}

}  // namespace

int32_t lookup_count(const QString& name) {
  TImpLookupTable* t = lookupTable(name, "codeLookup_Count");
  // -1 tells a missing table apart from an empty one, which counts 0.
  return t ? t->GetCount() : -1;
}

void lookup_clear(const QString& name) {
  if (TImpLookupTable* t = lookupTable(name, "codeLookup_Clear")) t->Clear();
}

bool Lookup_HasKey(const QString& name, const QString& key) {
  TImpLookupTable* t = lookupTable(name, "codeLookup_HasKey");
  return t && t->IndexOf(key) >= 0;
}

ImpValue Lookup_Get(const QString& name, const QString& key) {
  TImpLookupTable* t = lookupTable(name, "codeLookup_Get");
  // A missing table gives the integer -1, not a null value.
  return t ? t->GetValue(key) : ImpValue::fromInt32(-1);
}

QString Lookup_GetKey(const QString& name, int32_t indice) {
  TImpLookupTable* t = lookupTable(name, "codeLookup_GetKey");
  if (!t) return {};
  // A negative index throws and stops the calling script, while an index past the end only shows a
  // message and gives an empty key: with 3 entries, index 3 reports max=2.
  if (indice < 0)
    throw EImporterException(QStringLiteral("List index out of bounds (%1)").arg(indice));
  if (indice > t->GetCount() - 1) {
    impShowMessage(QStringLiteral("Lookup_GetKey hors limite : [%1] %2 (max=%3)")
                       .arg(name)
                       .arg(indice)
                       .arg(t->GetCount() - 1));
    return {};
  }
  const QString& key = t->FList[size_t(indice)].key;
  // Only the text before the first '=' is returned, so "a=b" gives "a"; a key without '=' comes
  // back whole.
  const qsizetype eq = key.indexOf(u'=');
  return eq < 0 ? key : key.left(eq);
}

void Lookup_Set(const QString& name, const QString& key, const ImpValue& value) {
  if (TImpLookupTable* t = lookupTable(name, "codeLookup_Set")) t->SetValue(key, value);
}

void lookup_dump(const QString& name) {
  TImpLookupTable* t = lookupTable(name, "codeLookup_Dump");
  if (!t) return;
  const ImpRunState& run = runningRun();
  if (t->FList.empty()) {
    run.Log(QStringLiteral("Lookup table %1 is empty").arg(name), false, 0);
    return;
  }
  // Each entry logs as key = value, with an empty or null value shown as nothing after the equals
  // sign.
  for (const auto& e : t->FList)
    run.Log(e.key + QStringLiteral(" = ") +
                (e.value.isEmptyOrNull() ? QString() : ps::varToStr(e.value)),
            false, 0);
}

}  // namespace impscript
