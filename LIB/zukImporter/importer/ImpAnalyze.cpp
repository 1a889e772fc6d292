// Line analysis: zone activity, subzones, new-record conditions, and the closing of levels that
// hands each complete record to the host.

#include <QRegularExpression>

#include "ImpConvert.h"
#include "ImpImporter.h"
#include "ImpRegexCache.h"
#include "ImpPatterns.h"
#include "ImpVariantOps.h"
#include "ImpScripts.h"
#include "ImpTextCut.h"

using namespace imppattern;

namespace {

// A zone's record counts only when every zone above it holds an open record too.
bool openAlongChain(const TImpZone* zone) {
  // Walks from the zone up through fParent until a null parent, so a zone with no parent counts
  // only its own isopen and one closed ancestor anywhere in the chain is enough to refuse.
  for (const TImpZone* z = zone; z != nullptr; z = z->fParent)
    if (!z->isopen) return false;
  return true;
}

// A condition as the loader names it: its number among the zone's conditions.
QString conditionPlace(const TImpZone* zone, const TImpNewrecCondition* c, const QString& attr) {
  // Numbering starts at 1, so the first condition is n°1; a condition not found in the zone's list
  // would get the list's size plus one.
  int n = 1;
  for (const auto& other : zone->fNewrecConditions) {
    if (other.get() == c) break;
    ++n;
  }
  return zonePlace(zone, QStringLiteral("newrec condition n°%1, %2").arg(QString::number(n), attr));
}

bool notEmptyCondition(const TImpZoneField* f) {
  // A sticky field with an empty current value is judged on its OldValue, the same choice
  // normaliseBeforePost makes before a post.
  const ImpValue& v = (f->fIsSticky && f->Value.isEmptyOrNull()) ? f->OldValue : f->Value;
  switch (f->fFieldDef->ftype) {
    case iftString:
      return !ValueToText(v).isEmpty();
    case iftInteger:
    case iftFloat:
      if (v.isEmptyOrNull()) return false;
      // A numeric or Boolean value counts only when nonzero, e.g. 0 and false are empty but 3.5 is
      // not; a non-empty value that is neither numeric nor Boolean always counts.
      return !(v.isNumeric() || v.isBool()) || v.asDouble() != 0;
    case iftBoolean:
    case iftDate:
      return !v.isEmptyOrNull();
    case iftNull:
      return false;
  }
  return false;
}

// The values come from the lines of the whole record: no one line is named.
bool saveRegexesPass(const TImpZone* zone) {
  // Only fields with a saveif pattern are tested, so a zone without any passes; the first pattern
  // that fails to match the field's text refuses the whole record.
  for (const auto& f : *zone->fFields) {
    if (f->fSaveRegex.isEmpty()) continue;
    const TImpZoneField* field = f.get();
    const auto where = [field] { return fieldPlace(field, QStringLiteral("saveif")); };
    const ImpRegexEntry& saveIf = impRegexEntry(f->fSaveRegex, kSaveIfPatternOptions);
    if (!saveIf.hasMatch(ValueToText(f->Value), where, -1)) return false;
  }
  return true;
}

void normaliseBeforePost(TImpZone* zone) {
  // Runs on every zone of the closing level, before its post script, so the script sees sticky
  // fields already refilled and "*NULL*" strings already emptied.
  for (const auto& f : *zone->fFields) {
    if (f->fIsSticky && f->Value.isEmptyOrNull())
      f->Value = f->OldValue;
    else if (f->fFieldDef->ftype == iftString && f->Value.isText() &&
             f->Value.text() == QLatin1String("*NULL*"))
      f->Value = ImpValue::fromText(QString());
  }
}

// The script may have lengthened the values that were cut when they were read.
void cutToMaxLength(TImpZone* zone) {
  for (const auto& f : *zone->fFields) {
    const int maxLen = f->fFieldDef->fMaxLength;
    // Only fields read from a position of at least 1 with a positive fMaxLength are cut, e.g. a
    // 12-character text with fMaxLength 10 goes through cutToWholeCharacters with 10.
    if (f->fStart >= 1 && maxLen >= 1 && f->Value.isText() && f->Value.text().size() > maxLen)
      f->Value = ImpValue::fromText(cutToWholeCharacters(f->Value.text(), maxLen));
  }
}

void storeTableRow(TImpZone* zone) {
  // A zone without a table, or whose table has no vt, stores nothing.
  ImpMemTable* table = zone->fImpTable ? zone->fImpTable->vt.get() : nullptr;
  if (table == nullptr) return;
  // One cell per column, all starting null, so a column that no field fills stays null in the row.
  std::vector<ImpValue> row(table->Columns.size(), ImpValue::null());
  for (const auto& f : *zone->fFields) {
    // Empty fields and fields whose name matches no column are left out of the row.
    if (f->Value.isEmptyOrNull()) continue;
    const int col = table->FindColumn(f->fFieldDef->fname);
    if (col < 0) continue;
    ImpValue v = f->Value;
    // Text columns of the in-memory tables hold 200 characters.
    if (v.isText() && v.text().size() > 200)
      v = ImpValue::fromText(cutToWholeCharacters(v.text(), 200));
    row[static_cast<size_t>(col)] = v;
  }
  // Rows are appended, so the table keeps the order in which records closed.
  table->Rows.push_back(std::move(row));
}

void nullChildZoneValues(const ImpFilterModel& model, const TImpZone* parent) {
  // Only zones whose direct parent is the given zone are cleared. With Value null, the next
  // non-empty read counts as a change in ChangeCondition.
  for (const auto& z : model.Zones()) {
    if (z->fParent != parent) continue;
    for (const auto& f : *z->fFields) {
      f->Value = ImpValue::null();
      f->OldValue = ImpValue::null();
      f->LastLineValue = ImpValue::null();
      f->LastNonEmptyValue = ImpValue::null();
    }
  }
}

}  // namespace

// The isactive test of the field a condition looks at; a field without a pattern passes.
bool ImpImporter::FieldActiveForCondition(TImpZone* zone, TImpZoneField* f) {
  if (f->fIsActiveRegex.isEmpty()) return true;
  return MatchAtPos(zone, f->fIsActiveRegex, f->fIsActiveStart, f->fIsActiveLength,
                    f->fIsActiveRowDelta, hwBeforeCheckActive, f->fHelpers.get(),
                    [f] { return fieldPlace(f, QStringLiteral("isactiveregex")); });
}

bool ImpImporter::ChangeCondition(TImpZone* zone, TImpZoneField* f) {
  // A failing read or helper is logged and the test goes on with what was computed: nothing at
  // all when the read itself failed, which never counts as a change.
  ImpValue v;
  try {
    v = input_.ValueForZoneField(f);
    v = ApplyHelpers(zone, hwAfterRead, f->fHelpers.get(), v);
    v = ApplyHelpers(zone, hwBeforePost, f->fHelpers.get(), v);
  } catch (const EImpPatternLimit&) {
    // The limit exception passes through unchanged; every other std::exception is logged and v
    // keeps whatever the last step that succeeded assigned.
    throw;  // ends the run, not the condition
  } catch (const std::exception& e) {
    if (run_.Logs())
      run_.Log(QStringLiteral("Exception: zone %1, condition field %2, error %3")
                   .arg(zone->fname, f->fFieldDef->fname, exceptionText(e)),
               false);
  }
  // An empty string read is no change, whatever the field held before.
  if (f->fFieldDef->ftype == iftString && v.isText() && v.text().isEmpty()) return false;
  if (v.isEmptyOrNull()) return false;
  // With nothing stored yet, e.g. just after nullChildZoneValues, any non-empty read is a change.
  if (f->Value.isEmptyOrNull()) return true;
  return !impVariantEquals(v, f->Value);
}

// The three kinds that need no field are answered first; every other kind needs a field with a
// definition and is false without one.
bool ImpImporter::ConditionMet(TImpZone* zone, const TImpNewrecCondition* c) {
  switch (c->fType) {
    case nrctAlways:
      return true;
    case nrctNever:
      return false;
    case nrctEveryNthLine:
      // A condition without a usable "nthline" never fires rather than dividing by zero.
      return c->NthLineModulo > 0 && run_.FirstLineNumberAfterHeaders() >= 0 &&
             (currligne - run_.FirstLineNumberAfterHeaders()) % c->NthLineModulo == 0;
    default:
      break;
  }
  TImpZoneField* f = c->fField;
  if (f == nullptr || f->fFieldDef == nullptr) return false;
  switch (c->fType) {
    case nrctNotEmpty:
      return notEmptyCondition(f);
    case nrctRegex:
      // The field's isactive test must pass before the condition's own pattern is tried at the
      // field's position, on the current line, after the field's AfterRead helpers.
      return FieldActiveForCondition(zone, f) &&
             MatchAtPos(zone, c->fregex, f->fStart, f->fLength, 0, hwAfterRead, f->fHelpers.get(),
                        [&] { return conditionPlace(zone, c, QStringLiteral("regex")); });
    // MatchAtPos trims blanks and control characters first, so a cell of only spaces matches "^$"
    // and counts as empty.
    case nrctEmpty:
      return FieldActiveForCondition(zone, f) &&
             MatchAtPos(zone, QStringLiteral("^$"), f->fStart, f->fLength, 0, hwAfterRead,
                        f->fHelpers.get(),
                        [&] { return conditionPlace(zone, c, QStringLiteral("empty")); });
    case nrctChange:
      return FieldActiveForCondition(zone, f) && ChangeCondition(zone, f);
    default:
      return false;
  }
}

// AND starts true and stops at the first false condition; OR starts false and stops at the first
// true one. A zone without conditions therefore opens a new record on every line under AND and
// never under OR.
bool ImpImporter::NewRecordConditionsMet(TImpZone* zone) {
  const bool isAnd = zone->fNewrecOperator == nroAnd;
  bool result = isAnd;
  for (const auto& c : zone->fNewrecConditions) {
    const bool met = ConditionMet(zone, c.get());
    result = isAnd ? (result && met) : (result || met);
    if (isAnd ? !result : result) break;
  }
  return result;
}

void ImpImporter::DetectSubZone() {
  // Subzones are tried in model order and only the first whose pattern matches at its column is
  // entered; when none matches, the current subzone stays as it was.
  for (const auto& sz : model_.SubZones()) {
    const TImpSubZone* subZone = sz.get();
    const auto where = [subZone] {
      return QStringLiteral("subzone %1, regex").arg(subZone->fname);
    };
    if (!MatchAtPos(nullptr, sz->fRegex, sz->fCol, 0, 0, hwNone, nullptr, where)) continue;
    run_.EnterSubZone(sz.get());
    return;
  }
}

void ImpImporter::CheckZoneActive(TImpZone* AZone) {
  DetectSubZone();
  // A zone tied to the current subzone is active without its own pattern; a zone with neither is
  // active on every line.
  if (AZone->fSubZone != nullptr && AZone->fSubZone == run_.CurrentSubZone())
    AZone->ZoneIsActive = true;
  else if (!AZone->fIsActiveRegex.isEmpty())
    AZone->ZoneIsActive =
        MatchAtPos(AZone, AZone->fIsActiveRegex, AZone->fIsActiveStart, AZone->fIsActiveLength,
                   AZone->fIsActiveRowDelta, hwNone, nullptr,
                   [AZone] { return zonePlace(AZone, QStringLiteral("isactiveregex")); });
  else
    AZone->ZoneIsActive = true;
}

void ImpImporter::AnalyzeLine(TImpZone* AZone) {
  // An invalid zone returns before the loop at the end, so none of its child zones are analysed on
  // this line.
  if (!AZone->isvalid) return;
  if (run_.LogsDebug()) run_.Log(QStringLiteral("AnalyzeLine(%1)").arg(AZone->fname), true, 5);
  CheckZoneActive(AZone);
  // The line belongs to the subzone's marker: nothing below is read from it.
  if (run_.TakeLineSkip()) return;
  if (AZone->ZoneIsActive) {
    if (NewRecordConditionsMet(AZone)) {
      if (run_.LogsDebug())
        run_.Log(QStringLiteral("All conditions met in zone %1, closing...").arg(AZone->fname),
                 true);
      // Closing comes before FillZoneWithData, so the record posted holds the earlier lines'
      // values and this line starts the next record.
      CloseLevels(AZone->fLevel);
      AZone->IgnoreCurrentRec = false;
      if (isNoneLevel(AZone->fLevel) && AZone->fZoneType == ztSheetSwitch) {
        run_.TriggerSheetSwitch();
        if (run_.Logs())
          run_.Log(QStringLiteral("  SheetSwitch triggered on zone %1").arg(AZone->fname), false);
      }
    }
    // A zone at the level "none" is filled only when it is a table zone or of type none; a
    // sheet-switch zone there only triggers the switch.
    const bool fillable =
        !isNoneLevel(AZone->fLevel) || AZone->fZoneType == ztTable || AZone->fZoneType == ztNone;
    if (fillable && !run_.Stopped()) FillZoneWithData(AZone, false);
  }
  // Children are analysed after their parent has been filled, whether or not the parent was
  // active.
  for (const auto& z : model_.Zones())
    if (z->fParent == AZone) AnalyzeLine(z.get());
  if (run_.LogsDebug())
    run_.Log(QStringLiteral("Exit AnalyzeLine(%1)").arg(AZone->fname), true, -5);
}

void ImpImporter::CloseLevels(TImpLevel* ALevel) {
  const TImpLevelList& levels = declarations_.Levels();
  // Every level is marked first so the recursion in CloseLevel can reach all of them; "none"
  // closes before the level asked for.
  for (const auto& l : levels) l->MustBeClosed = true;
  CloseLevel(levels.FindLevel(QStringLiteral("none")), 0);
  CloseLevel(ALevel, 0);
}

void ImpImporter::CloseLevel(TImpLevel* ALevel, int ADepth) {
  // A null level, or one whose mark a posting zone has already cleared, is skipped.
  if (ALevel == nullptr || !ALevel->MustBeClosed) return;
  if (run_.LogsDebug())
    run_.Log(QString(ADepth * 2, QLatin1Char(' ')) +
                 QStringLiteral("* CloseLevel %1 *").arg(ALevel->fname),
             true);
  const TImpZoneList& zones = model_.Zones();
  // Child levels, found through valid zones whose level has ALevel as parent, close first, so a
  // child record is posted before its parent's.
  for (const auto& z : zones)
    if (z->isvalid && z->fLevel != nullptr && z->fLevel->fParent == ALevel)
      CloseLevel(z->fLevel, ADepth + 1);

  for (const auto& zp : zones) {
    TImpZone* z = zp.get();
    if (z->fLevel != ALevel) continue;
    normaliseBeforePost(z);
    // Posting needs the zone and all its ancestors open, the record not ignored and the zone
    // valid.
    if (openAlongChain(z) && !z->IgnoreCurrentRec && z->isvalid) {
      if (z->OnPostProg != nullptr) {
        RunZonePostScript(run_, z);
        cutToMaxLength(z);
      }
      // Table zones go to their in-memory table and never to the host's Post.
      if (z->fZoneType == ztTable) {
        storeTableRow(z);
      } else if (openAlongChain(z) && z->fHasStorableFields && run_.Posts()) {
        if (saveRegexesPass(z))
          run_.Post(z);
        else if (run_.LogsDebug())
          run_.Log(QStringLiteral("Zone %1 : SaveRegex fail").arg(z->fname), true);
        ALevel->LastSerialPosted = ALevel->Serial;
        run_.NoteDataPosted();
      }
      z->CloseRecord(false);
      ALevel->MustBeClosed = false;
    } else if (z->IgnoreCurrentRec) {
      if (run_.LogsDebug())
        run_.Log(QStringLiteral("Zone %1 : IgnoreCurrentRec").arg(z->fname), true);
      z->CloseRecord(false);
    }
    // Whatever branch was taken, every zone of this level ends closed, not ignored, and with its
    // child zones' values nulled.
    z->isopen = false;
    z->IgnoreCurrentRec = false;
    nullChildZoneValues(model_, z);
  }
}
