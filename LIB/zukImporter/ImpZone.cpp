// Zones and zone fields: finding a field, the per-file and per-sheet reset, cloning and closing a
// record. The validity test reads the run's abort flags: it is defined with the zone-validity pass
// (ImpHeaders.cpp).

#include <QRegularExpression>

#include "ImpModel.h"
#include "ImpNames.h"

TImpZoneField::TImpZoneField() : fHelpers(std::make_unique<TImpHelperList>()) {}

TImpZoneField::~TImpZoneField() = default;

void TImpZoneField::Reset() {
  // A column given after a named field ("montant+2") is only known once that field's header
  // has been found again on the new sheet.
  static const QRegularExpression afterNamedField(QStringLiteral("^[A-Za-z0-9]+\\+\\d+$"));
  ghfound = fghregex.isEmpty();
  IsPostable = false;
  fWasDisabled = false;
  fStart = fOriginalStart;
  if (afterNamedField.match(fIsActiveCol).hasMatch()) fIsActiveStart = -2;
  Value = ImpValue::null();
  OldValue = ImpValue::null();
}

TImpZone::TImpZone() : fFields(std::make_unique<TImpZoneFieldList>()) {}

TImpZone::~TImpZone() = default;

TImpZoneField* TImpZone::FindField(const QString& name) const {
  for (const auto& f : *fFields)
    if (f->fFieldDef && impSameAsciiNoCase(f->fFieldDef->fname, name)) return f.get();
  return nullptr;
}

TImpZoneField* TImpZone::FindFieldUp(const QString& name) const {
  for (const TImpZone* z = this; z; z = z->fParent) {
    for (const auto& f : *z->fFields)
      if (f->fFieldDef && f->fFieldDef->fname == name) return f.get();
  }
  return nullptr;
}

void TImpZone::Reset(impResetEvent) {
  ghfound = false;
  isvalid = false;
  isopen = false;
  IgnoreCurrentRec = false;
  ZoneIsActive = true;
  ZoneIsExcluded = false;
  RecordLine = -1;
  fActiveZoneGroupIdentifier.clear();
  for (const auto& f : *fFields) f->Reset();
  if (fZoneType == ztTable && fImpTable && fImpTable->vt) fImpTable->vt->ClearRows();
}

namespace {

void copyFieldSettings(const TImpZoneField& from, TImpZoneField& to) {
  to.fFieldDef = from.fFieldDef;
  to.fOriginalStart = from.fOriginalStart;
  to.fLength = from.fLength;
  to.fCol = from.fCol;
  to.fghregex = from.fghregex;
  to.fCheckType = from.fCheckType;
  to.fCheckRegex = from.fCheckRegex;
  to.fOnFail = from.fOnFail;
  to.fOnFailMessage = from.fOnFailMessage;
  to.fIsActiveCol = from.fIsActiveCol;
  to.fIsActiveRowDelta = from.fIsActiveRowDelta;
  to.fIsActiveRegex = from.fIsActiveRegex;
  to.fIsActiveStart = from.fIsActiveStart;
  to.fIsActiveLength = from.fIsActiveLength;
  to.fSubZone = from.fSubZone;
  to.fIsSticky = from.fIsSticky;
  to.forcedvalue = from.forcedvalue;
  to.defaultvalue = from.defaultvalue;
  to.ReadAsString = from.ReadAsString;
  to.Optional = from.Optional;
  to.FillBeforeHeadersFound = from.FillBeforeHeadersFound;
  to.KeyType = from.KeyType;
  to.AllowEmptyPKey = from.AllowEmptyPKey;
  to.fCodeType = from.fCodeType;
}

std::unique_ptr<TImpHelper> copyHelper(const TImpHelper& h, TImpZoneField* owner) {
  auto c = std::make_unique<TImpHelper>();
  c->fParentZoneField = owner;
  c->fWhen = h.fWhen;
  c->fType = h.fType;
  c->fFind = h.fFind;
  c->fReplace = h.fReplace;
  c->fReplaceElse = h.fReplaceElse;
  c->fSplitChars = h.fSplitChars;
  c->fSplitCount = h.fSplitCount;
  c->fSplitDefaultTo1 = h.fSplitDefaultTo1;
  c->fPadChar = h.fPadChar;
  c->fPadLength = h.fPadLength;
  c->fUDName = h.fUDName;
  c->fLookup = h.fLookup;
  c->fTable = h.fTable;
  c->fKeyField = h.fKeyField;
  c->fValueField = h.fValueField;
  c->fKeepIfLookupFail = h.fKeepIfLookupFail;
  c->OnHlpProg = h.OnHlpProg;
  c->fLogPrefix = h.fLogPrefix;
  return c;
}

// The clone's field that stands for one of the source's fields: same definition name.
TImpZoneField* cloneCounterpart(const TImpZone& clone, const TImpZoneField* sourceField) {
  if (!sourceField || !sourceField->fFieldDef) return nullptr;
  for (const auto& f : *clone.fFields)
    if (f->fFieldDef && f->fFieldDef->fname == sourceField->fFieldDef->fname) return f.get();
  return nullptr;
}

}  // namespace

void TImpZone::CloneFrom(const TImpZone* source, bool withHelpers) {
  if (!source) return;
  fname = QStringLiteral("*clone of ") + source->fname + QStringLiteral("*");
  fIsClone = true;
  fLevel = source->fLevel;
  fStart = source->fStart;
  fCol = source->fCol;
  fghregex = source->fghregex;
  fNewrecOperator = source->fNewrecOperator;
  fZoneType = source->fZoneType;
  fParent = source->fParent;
  OnOpenProg = source->OnOpenProg;
  OnPostProg = source->OnPostProg;
  fIsActiveCol = source->fIsActiveCol;
  fIsActiveRegex = source->fIsActiveRegex;
  fIsActiveStart = source->fIsActiveStart;
  fIsActiveLength = source->fIsActiveLength;
  fIsActiveRowDelta = source->fIsActiveRowDelta;
  fSubZone = source->fSubZone;
  fHasStorableFields = source->fHasStorableFields;
  fZoneGroupIdentifier = source->fZoneGroupIdentifier;
  fActiveZoneGroupIdentifier.clear();

  for (const auto& f : *source->fFields) {
    auto nf = std::make_unique<TImpZoneField>();
    nf->fZone = this;
    copyFieldSettings(*f, *nf);
    fFields->Add(std::move(nf));
  }
  // Helpers are copied once every field exists, so that a concat helper naming a later field
  // of the zone finds the clone's own field too.
  if (withHelpers) {
    for (int i = 0; i < source->fFields->Count(); ++i) {
      TImpZoneField* nf = fFields->Items(i);
      for (const auto& h : *source->fFields->Items(i)->fHelpers) {
        auto nh = copyHelper(*h, nf);
        nh->fSecondZoneField = cloneCounterpart(*this, h->fSecondZoneField);
        nf->fHelpers->Add(std::move(nh));
      }
    }
  }
  for (const auto& c : source->fNewrecConditions) {
    auto nc = std::make_unique<TImpNewrecCondition>();
    nc->fField = cloneCounterpart(*this, c->fField);
    nc->fType = c->fType;
    nc->fregex = c->fregex;
    nc->NthLineModulo = c->NthLineModulo;
    fNewrecConditions.Add(std::move(nc));
  }
}

void TImpZone::CloseRecord(bool abandon) {
  isopen = false;
  if (abandon) return;
  for (const auto& f : *fFields) {
    // A never-assigned value compares equal to the empty text, like the platform's variants.
    const bool emptyText = f->fFieldDef && f->fFieldDef->ftype == iftString &&
                           (f->Value.isEmpty() || (f->Value.isText() && f->Value.text().isEmpty()));
    if (!f->Value.isNull() && !emptyText) f->LastNonEmptyValue = f->Value;
    f->OldValue = std::move(f->Value);
    f->Value = ImpValue::null();
  }
}
