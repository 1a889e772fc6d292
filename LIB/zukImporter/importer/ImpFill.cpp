// Field filling: a zone's fields read from the current line, checked, transformed and stored,
// with the on-fail actions of failed checks and the opening of records.

#include <QVarLengthArray>

#include "ImpConvert.h"
#include "ImpImporter.h"
#include "ImpPatterns.h"
#include "ImpVariantOps.h"
#include "ImpScripts.h"
#include "ImpTextCut.h"

using namespace imppattern;

namespace {

// Line numbers in messages are one-based: currligne 0 shows as "1".
QString lineLabel(const ImpRunState& run) {
  return QString::number(run.currligne() + 1);
}

// Whether one of the field's helpers runs at this moment: ApplyHelpers gives back the value
// unchanged otherwise, so the call and its copies are left out.
bool hasHelpersAt(const TImpZoneField* f, impHelpersWhen when) {
  if (!f->fHelpers) return false;
  for (const auto& h : *f->fHelpers)
    if (h->fWhen == when) return true;
  return false;
}

// True when the value fails the field's check. A text value is matched as it is and any other
// value through ValueToText. ctChange fails when the value equals OldValue, that is, when it did
// not change. ctNone never fails.
bool checkFails(const ImpRunState& run, const TImpZoneField* f, const ImpValue& v) {
  const auto where = [f] { return fieldPlace(f, QStringLiteral("checkregex")); };
  switch (f->fCheckType) {
    case ctRegex:
      if (v.isText()) return !checkPatternMatches(f->fCheckRegex, v.text(), where, run.currligne());
      return !checkPatternMatches(f->fCheckRegex, ValueToText(v), where, run.currligne());
    case ctChange:
      return impVariantEquals(v, f->OldValue);
    case ctNone:
      break;
  }
  return false;
}

// faIgnoreRec and faIgnoreTab share this: the open record is dropped and its serial given back.
void ignoreRecord(ImpRunState& run, TImpZone* zone, TImpZoneField* f, const QString& text,
                  bool abortTab) {
  // Only an open record is closed and logged.
  if (zone->isopen) {
    zone->isopen = false;
    if (run.LogsDebug())
      run.Log(QStringLiteral("Ligne %1: CheckFail/IgnoreRec sur le champ %2 : Valeur=\"%3\" "
                             "Regex=%4")
                  .arg(lineLabel(run), f->fFieldDef->fname, text,
                       f->fCheckType == ctRegex ? bareCheckPattern(f->fCheckRegex) : QString()),
              true);
    // Undoes the increment openRecord made under these same three conditions, so the serial goes
    // back to the last one posted.
    if (!zone->IgnoreCurrentRec && zone->fHasStorableFields && zone->fLevel != nullptr)
      zone->fLevel->Serial = zone->fLevel->LastSerialPosted;
  }
  // Only the first such failure on a valid zone stops the tab. Clearing isvalid keeps later lines
  // from stopping it again.
  if (abortTab && !zone->IgnoreCurrentRec && zone->isvalid) {
    zone->isvalid = false;
    run.StopTab();
    if (run.Logs())
      run.Log(QStringLiteral("Ligne %1: faIgnoreTab pour %2.%3 - Valeur = %4")
                  .arg(lineLabel(run), zone->fname, f->fFieldDef->fname, text),
              false);
  }
  if (run.LogsDebug())
    run.Log(QStringLiteral("CurrZ.IgnoreCurrentRec:=true; (faIgnoreRec sur %1.%2)")
                .arg(zone->fname, f->fFieldDef->fname),
            true);
  // Set last, so the checks above still see whether the record was already being ignored.
  // StoreField then drops the non-sticky values of this record.
  zone->IgnoreCurrentRec = true;
}

// Carries out a failed field's on-fail action; returns whether the value is still retained.
bool onFail(ImpRunState& run, TImpZone* zone, TImpZoneField* f, ImpValue& v, bool beforeHeaders) {
  // Taken before the action, since faNull and faEmpty replace v.
  const QString text = ValueToText(v);
  switch (f->fOnFail) {
    // The value is kept as null. StoreField then writes nothing, unless a sticky OldValue or a
    // before-post helper gives a value.
    case faNull:
      v = ImpValue::null();
      return true;
    case faEmpty:
      // Only a string field becomes empty text. Number, boolean and date fields become null, and
      // iftNull leaves v as it is.
      switch (f->fFieldDef->ftype) {
        case iftString:
          v = ImpValue::fromText(QString());
          break;
        case iftInteger:
        case iftFloat:
        case iftBoolean:
        case iftDate:
          v = ImpValue::null();
          break;
        case iftNull:
          break;
      }
      return true;
    case faIgnoreRec:
    case faIgnoreTab:
      // Before the headers are found, the record is left untouched, but the value is dropped
      // either way.
      if (!beforeHeaders) ignoreRecord(run, zone, f, text, f->fOnFail == faIgnoreTab);
      return false;
    case faIgnoreZone:
      // Acts once per zone: the record is closed, and the zone is marked invalid, excluded and
      // inactive.
      if (zone->isvalid) {
        if (run.Logs())
          run.Log(QStringLiteral("Ligne %1: faIgnoreZone pour %2.%3 - Valeur = %4")
                      .arg(lineLabel(run), zone->fname, f->fFieldDef->fname, text),
                  false);
        zone->CloseRecord(true);
        zone->isvalid = false;
        zone->ZoneIsExcluded = true;
        zone->ZoneIsActive = false;
      }
      return false;
    case faFatalError:
      // Neither this nor faAbortFile acts while the current record is already being ignored.
      if (!zone->IgnoreCurrentRec) run.Fatal();
      return false;
    case faAbortFile:
      if (!zone->IgnoreCurrentRec) run.StopFile();
      return false;
  }
  return false;
}

// A field read as text takes its type's value when it is stored; a text field keeps its text.
void convertReadAsString(TImpZoneField* f, ImpValue& v) {
  const impFieldType type = f->fFieldDef->ftype;
  // Any other type, a string for one, keeps its text.
  if (type != iftInteger && type != iftFloat && type != iftBoolean && type != iftDate) return;
  const QString text = ValueToText(v);
  try {
    switch (type) {
      case iftInteger:
        v = TextToIntegerValue(text);
        break;
      case iftFloat:
        v = TextToFloatValue(text);
        break;
      case iftBoolean:
        v = TextToBooleanValue(text);
        break;
      case iftDate:
        v = TextToDateValue(text);
        break;
      default:
        break;
    }
  } catch (const std::exception& e) {
    impShowMessage(QStringLiteral("Exception %1, champ=%2, value=%3")
                       .arg(exceptionText(e), f->fFieldDef->fname, text));
    // Rethrown after the message, so the conversion failure still stops the caller.
    throw;
  }
}

void openRecord(const ImpRunState& run, TImpZone* zone) {
  // The serial counts only records that can be stored. For example, Serial 4 becomes 5, and
  // ignoreRecord can set it back to LastSerialPosted.
  if (!zone->IgnoreCurrentRec && zone->fHasStorableFields && zone->fLevel != nullptr) {
    ++zone->fLevel->Serial;
    if (run.LogsDebug())
      run.Log(QStringLiteral("Serial++ %1.%2")
                  .arg(zone->fLevel->fname, QString::number(zone->fLevel->Serial)),
              true);
  }
  zone->isopen = true;
  zone->RecordLine = run.currligne();
  // The open script runs after isopen and RecordLine are set, so it sees the new record.
  if (zone->OnOpenProg != nullptr) RunZoneOpenScript(run, zone);
}

}  // namespace

// First pass of one field: whether it retains a value for this line, put into v.
bool ImpImporter::ReadField(TImpZone* zone, TImpZoneField* f, bool beforeHeaders, ImpValue& v) {
  // A field with no start position is not read from the line: a forced value wins over the
  // default, and with neither the field retains nothing.
  if (f->fStart <= 0) {
    if (!f->forcedvalue.isEmptyOrNull()) {
      v = f->forcedvalue;
      return true;
    }
    if (!f->defaultvalue.isEmptyOrNull()) {
      v = f->defaultvalue;
      return true;
    }
    return false;
  }
  // Before the headers, only fields marked FillBeforeHeadersFound are read.
  if (beforeHeaders && !f->FillBeforeHeadersFound) return false;

  // A field of the current subzone skips the is-active test. Otherwise an is-active pattern,
  // matched at its own position and row offset, decides.
  const bool subZoneOk = f->fSubZone != nullptr && f->fSubZone == run_.CurrentSubZone();
  if (subZoneOk) {
    if (run_.LogsDebug())
      run_.Log(QStringLiteral("Field %1.%2 : SubZone ok").arg(zone->fname, f->fFieldDef->fname),
               true);
  } else if (!f->fIsActiveRegex.isEmpty()) {
    const bool ok = MatchAtPos(zone, f->fIsActiveRegex, f->fIsActiveStart, f->fIsActiveLength,
                               f->fIsActiveRowDelta, hwBeforeCheckActive, f->fHelpers.get(),
                               [f] { return fieldPlace(f, QStringLiteral("isactiveregex")); });
    if (run_.LogsDebug()) {
      // Read only for the debug log, after the test has been decided.
      const QString content = ValueToText(input_.GetStringAtPos(
          f->fIsActiveStart, f->fIsActiveLength, f->fIsActiveRowDelta, false));
      run_.Log(QStringLiteral("Field %1.%2 : %3, regex=%4, content=%5")
                   .arg(zone->fname, f->fFieldDef->fname,
                        ok ? QStringLiteral("ActiveTestOk") : QStringLiteral("ActiveTestFailed"),
                        f->fIsActiveRegex, content),
               true);
    }
    if (!ok) return false;
  }

  v = input_.ValueForZoneField(f);
  if (hasHelpersAt(f, hwAfterRead)) v = ApplyHelpers(zone, hwAfterRead, f->fHelpers.get(), v);
  // The default replaces an empty text only after the after-read helpers have run, so a helper's
  // empty result takes the default too.
  if (!f->defaultvalue.isEmptyOrNull() && ValueToText(v).isEmpty()) v = f->defaultvalue;
  if (!checkFails(run_, f, v)) return true;

  // The message shows the value that failed, not what the action made of it.
  const QString failedText = ValueToText(v);
  // onFail may change v, or drop it by returning false.
  const bool retained = onFail(run_, zone, f, v, beforeHeaders);
  if (run_.Logs() && !f->fOnFailMessage.isEmpty()) {
    const QString msg = formatOneString(f->fOnFailMessage, failedText);
    const QString line = QStringLiteral("Ligne %1: Échec sur le champ %2 : %3")
                             .arg(lineLabel(run_), f->fFieldDef->fname, msg);
    run_.Log(line, false);
    // Kept only when the failure was logged with a message.
    status_lasterror = line;
  }
  return retained;
}

// Second pass of one retained value, moved from v into the field unless it is nothing.
void ImpImporter::StoreField(TImpZone* zone, TImpZoneField* f, ImpValue& v, bool beforeHeaders) {
  // In an ignored record, sticky fields keep their value and all other fields are emptied. Outside
  // one, an empty sticky field takes its OldValue.
  if (zone->IgnoreCurrentRec) {
    if (!f->fIsSticky) v = ImpValue::null();
  } else {
    if (f->fIsSticky && v.isEmptyOrNull()) v = f->OldValue;
    if (hasHelpersAt(f, hwBeforePost)) v = ApplyHelpers(zone, hwBeforePost, f->fHelpers.get(), v);
  }
  // Runs after the before-post helpers, so they still see text.
  if (f->ReadAsString && !v.isEmptyOrNull()) convertReadAsString(f, v);
  // Nothing empty is stored: the field keeps its previous Value and no record is opened.
  if (v.isEmptyOrNull() || (v.isText() && v.text().isEmpty())) return;

  if (run_.LogsDebug())
    run_.Log(QStringLiteral("%1.%2 : %3").arg(zone->fname, f->fFieldDef->fname, ValueToText(v)),
             true);
  const int maxLen = f->fFieldDef->fMaxLength;
  // A text longer than the definition's maximum is cut by cutToWholeCharacters to that length.
  if (v.isText() && maxLen > 0 && v.text().size() > maxLen)
    v = ImpValue::fromText(cutToWholeCharacters(v.text(), maxLen));
  f->Value = std::move(v);
  // The first stored value of a line opens the record. Before the headers, no record is opened.
  if (beforeHeaders || zone->isopen) return;
  openRecord(run_, zone);
}

void ImpImporter::FillZoneWithData(TImpZone* AZone, bool BeforeHeaders) {
  // Pairs each retained field with its value between the two passes.
  struct Retained {
    TImpZoneField* field;
    ImpValue value;
  };
  // On the stack for any zone of a usual size: a line allocates nothing to hold its values.
  QVarLengthArray<Retained, 32> retained;
  for (const auto& fp : *AZone->fFields) {
    // Once the tab or file is stopped, the remaining fields are skipped.
    if (run_.AbortTab() || run_.AbortFile()) continue;
    TImpZoneField* f = fp.get();
    Retained& r = retained.emplace_back(Retained{f, ImpValue()});
    // Emplaced first so ReadField writes straight into the slot, and removed when nothing is
    // retained.
    if (!ReadField(AZone, f, BeforeHeaders, r.value)) retained.removeLast();
  }
  // Every check and on-fail action runs before any store. A failure on a later field therefore
  // still marks the whole record ignored, and that affects how the earlier fields are stored.
  if (run_.AbortTab() || run_.AbortFile() || retained.empty()) return;
  // A zone made invalid (by faIgnoreZone, for one) stores nothing, except before the headers.
  if (!AZone->isvalid && !BeforeHeaders) return;
  for (Retained& r : retained) StoreField(AZone, r.field, r.value, BeforeHeaders);
}
