// The filter model's lists as the loader fills them, and the two searches of the scripts over its
// zones.

#include "ImpFilterModel.h"

#include "TPSScript.h"

ImpFilterModel::ImpFilterModel(ImpImporter& AOwner) : owner_(AOwner) {}

ImpFilterModel::~ImpFilterModel() = default;

namespace {

// Adds a new default-built T to the list, which takes ownership, and returns the pointer the list
// holds at the index Add gives back.
template <typename T, typename List>
T* append(List& AList) {
  return AList.Items(AList.Add(std::make_unique<T>()));
}

}  // namespace

TImpZone* ImpFilterModel::AddZone() {
  TImpZone* z = append<TImpZone>(Zones_);
  // Each zone gets the importer the model was built for; Validate reaches the run state through
  // it.
  z->fImporter = &owner_;
  return z;
}

TImpSubZone* ImpFilterModel::AddSubZone() {
  return append<TImpSubZone>(SubZones_);
}

TImpTransformer* ImpFilterModel::AddTransformer() {
  return append<TImpTransformer>(Transformers_);
}

TImpLookupTable* ImpFilterModel::AddLookupTable() {
  return append<TImpLookupTable>(LookupTables_);
}

TImpOption* ImpFilterModel::AddOption() {
  return append<TImpOption>(Options_);
}

TImpTable* ImpFilterModel::AddTable(std::unique_ptr<TImpTable> ATable) {
  return Tables_.Items(Tables_.Add(std::move(ATable)));
}

void ImpFilterModel::SetOnBOFProg(std::unique_ptr<TPSScript> AScript) {
  OnBOFProg_ = std::move(AScript);
}

void ImpFilterModel::SetOnEOFProg(std::unique_ptr<TPSScript> AScript) {
  OnEOFProg_ = std::move(AScript);
}

TPSScript* ImpFilterModel::KeepScript(std::unique_ptr<TPSScript> AScript) {
  // A null script is not stored, so CompiledScripts never holds an empty entry.
  if (!AScript) return nullptr;
  CompiledScripts_.push_back(std::move(AScript));
  return CompiledScripts_.back().get();
}

TImpZoneField* ImpFilterModel::FindFieldOfLevel(TImpLevel* ALevel,
                                                const QString& AFieldName) const {
  // A null level matches nothing, not even zones that have no level.
  if (!ALevel) return nullptr;
  for (const auto& z : Zones_) {
    if (z->fLevel != ALevel) continue;
    for (const auto& f : *z->fFields)
      if (f->fFieldDef && f->fFieldDef->fname == AFieldName) return f.get();
  }
  // No zone of the level holds it: its parents may; the last zone of the level decides.
  TImpZoneField* found = nullptr;
  // Each zone of the level overwrites found: with zones A then B, only B's parents are searched,
  // and a B without a parent gives null even when A's parent holds the field.
  for (const auto& z : Zones_)
    if (z->fLevel == ALevel) found = z->fParent ? z->fParent->FindFieldUp(AFieldName) : nullptr;
  return found;
}

void ImpFilterModel::IgnoreZoneRecords(TImpZone* AZone) const {
  // Children go first, depth first, so each sub-zone drops its record before its parent closes its
  // own; the check against AZone keeps a zone listed as its own parent from recursing forever.
  for (const auto& z : Zones_)
    if (z->fParent == AZone && z.get() != AZone) IgnoreZoneRecords(z.get());
  AZone->IgnoreCurrentRec = true;
  AZone->CloseRecord(false);
}
