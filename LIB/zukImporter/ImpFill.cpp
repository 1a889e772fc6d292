// Field filling: a zone's fields read from the current line, checked, transformed and stored,
// with the on-fail actions of failed checks and the opening of records.

#include <QVarLengthArray>

#include "ImpConvert.h"
#include "ImpImporter.h"
#include "ImpRunUtil.h"
#include "ImpTextCut.h"

using namespace imprun;

namespace {

QString lineLabel(const ImpImporter& imp) {
  return QString::number(imp.currligne + 1);
}

// Whether one of the field's helpers runs at this moment: ApplyHelpers gives back the value
// unchanged otherwise, so the call and its copies are left out.
bool hasHelpersAt(const TImpZoneField* f, impHelpersWhen when) {
  if (!f->fHelpers) return false;
  for (const auto& h : *f->fHelpers)
    if (h->fWhen == when) return true;
  return false;
}

bool checkFails(const ImpImporter& imp, const TImpZoneField* f, const ImpValue& v) {
  const auto where = [f] { return fieldPlace(f, QStringLiteral("checkregex")); };
  switch (f->fCheckType) {
    case ctRegex:
      if (v.isText()) return !checkPatternMatches(f->fCheckRegex, v.text(), where, imp.currligne);
      return !checkPatternMatches(f->fCheckRegex, ImpImporter::ValueToText(v), where,
                                  imp.currligne);
    case ctChange:
      return valuesEqual(v, f->OldValue);
    case ctNone:
      break;
  }
  return false;
}

// faIgnoreRec and faIgnoreTab share this: the open record is dropped and its serial given back.
void ignoreRecord(ImpImporter& imp, TImpZone* zone, TImpZoneField* f, const QString& text,
                  bool abortTab) {
  if (zone->isopen) {
    zone->isopen = false;
    if (imp.LogsDebug())
      imp.Log(QStringLiteral("Ligne %1: CheckFail/IgnoreRec sur le champ %2 : Valeur=\"%3\" "
                             "Regex=%4")
                  .arg(lineLabel(imp), f->fFieldDef->fname, text,
                       f->fCheckType == ctRegex ? bareCheckPattern(f->fCheckRegex) : QString()),
              true);
    if (!zone->IgnoreCurrentRec && zone->fHasStorableFields && zone->fLevel != nullptr)
      zone->fLevel->Serial = zone->fLevel->LastSerialPosted;
  }
  if (abortTab && !zone->IgnoreCurrentRec && zone->isvalid) {
    zone->isvalid = false;
    imp.AbortTab = true;
    if (imp.OnLog)
      imp.Log(QStringLiteral("Ligne %1: faIgnoreTab pour %2.%3 - Valeur = %4")
                  .arg(lineLabel(imp), zone->fname, f->fFieldDef->fname, text),
              false);
  }
  if (imp.LogsDebug())
    imp.Log(QStringLiteral("CurrZ.IgnoreCurrentRec:=true; (faIgnoreRec sur %1.%2)")
                .arg(zone->fname, f->fFieldDef->fname),
            true);
  zone->IgnoreCurrentRec = true;
}

// Carries out a failed field's on-fail action; returns whether the value is still retained.
bool onFail(ImpImporter& imp, TImpZone* zone, TImpZoneField* f, ImpValue& v, bool beforeHeaders) {
  const QString text = ImpImporter::ValueToText(v);
  switch (f->fOnFail) {
    case faNull:
      v = ImpValue::null();
      return true;
    case faEmpty:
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
      if (!beforeHeaders) ignoreRecord(imp, zone, f, text, f->fOnFail == faIgnoreTab);
      return false;
    case faIgnoreZone:
      if (zone->isvalid) {
        if (imp.OnLog)
          imp.Log(QStringLiteral("Ligne %1: faIgnoreZone pour %2.%3 - Valeur = %4")
                      .arg(lineLabel(imp), zone->fname, f->fFieldDef->fname, text),
                  false);
        zone->CloseRecord(true);
        zone->isvalid = false;
        zone->ZoneIsExcluded = true;
        zone->ZoneIsActive = false;
      }
      return false;
    case faFatalError:
      if (!zone->IgnoreCurrentRec) {
        imp.FatalError = true;
        imp.AbortFile = true;
      }
      return false;
    case faAbortFile:
      if (!zone->IgnoreCurrentRec) imp.AbortFile = true;
      return false;
  }
  return false;
}

// First pass of one field: whether it retains a value for this line, put into v.
bool readField(ImpImporter& imp, TImpZone* zone, TImpZoneField* f, bool beforeHeaders,
               ImpValue& v) {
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
  if (beforeHeaders && !f->FillBeforeHeadersFound) return false;

  const bool subZoneOk = f->fSubZone != nullptr && f->fSubZone == imp.CurrentSubZone;
  if (subZoneOk) {
    if (imp.LogsDebug())
      imp.Log(QStringLiteral("Field %1.%2 : SubZone ok").arg(zone->fname, f->fFieldDef->fname),
              true);
  } else if (!f->fIsActiveRegex.isEmpty()) {
    const bool ok = imp.MatchAtPos(zone, f->fIsActiveRegex, f->fIsActiveStart, f->fIsActiveLength,
                                   f->fIsActiveRowDelta, hwBeforeCheckActive, f->fHelpers.get(),
                                   [f] { return fieldPlace(f, QStringLiteral("isactiveregex")); });
    if (imp.LogsDebug()) {
      const QString content = ImpImporter::ValueToText(
          imp.GetStringAtPos(f->fIsActiveStart, f->fIsActiveLength, f->fIsActiveRowDelta, false));
      imp.Log(QStringLiteral("Field %1.%2 : %3, regex=%4, content=%5")
                  .arg(zone->fname, f->fFieldDef->fname,
                       ok ? QStringLiteral("ActiveTestOk") : QStringLiteral("ActiveTestFailed"),
                       f->fIsActiveRegex, content),
              true);
    }
    if (!ok) return false;
  }

  v = imp.ValueForZoneField(f);
  if (hasHelpersAt(f, hwAfterRead)) v = imp.ApplyHelpers(zone, hwAfterRead, f->fHelpers.get(), v);
  if (!f->defaultvalue.isEmptyOrNull() && ImpImporter::ValueToText(v).isEmpty())
    v = f->defaultvalue;
  if (!checkFails(imp, f, v)) return true;

  // The message shows the value that failed, not what the action made of it.
  const QString failedText = ImpImporter::ValueToText(v);
  const bool retained = onFail(imp, zone, f, v, beforeHeaders);
  if (imp.OnLog && !f->fOnFailMessage.isEmpty()) {
    const QString msg = formatOneString(f->fOnFailMessage, failedText);
    const QString line = QStringLiteral("Ligne %1: Échec sur le champ %2 : %3")
                             .arg(lineLabel(imp), f->fFieldDef->fname, msg);
    imp.Log(line, false);
    imp.status_lasterror = line;
  }
  return retained;
}

// A field read as text takes its type's value when it is stored; a text field keeps its text.
void convertReadAsString(TImpZoneField* f, ImpValue& v) {
  const impFieldType type = f->fFieldDef->ftype;
  if (type != iftInteger && type != iftFloat && type != iftBoolean && type != iftDate) return;
  const QString text = ImpImporter::ValueToText(v);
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
    throw;
  }
}

void openRecord(ImpImporter& imp, TImpZone* zone) {
  if (!zone->IgnoreCurrentRec && zone->fHasStorableFields && zone->fLevel != nullptr) {
    ++zone->fLevel->Serial;
    if (imp.LogsDebug())
      imp.Log(QStringLiteral("Serial++ %1.%2")
                  .arg(zone->fLevel->fname, QString::number(zone->fLevel->Serial)),
              true);
  }
  zone->isopen = true;
  if (zone->OnOpenProg != nullptr) imp.RunZoneOpenScript(zone);
}

// Second pass of one retained value, moved from v into the field unless it is nothing.
void storeField(ImpImporter& imp, TImpZone* zone, TImpZoneField* f, ImpValue& v,
                bool beforeHeaders) {
  if (zone->IgnoreCurrentRec) {
    if (!f->fIsSticky) v = ImpValue::null();
  } else {
    if (f->fIsSticky && isNullish(v)) v = f->OldValue;
    if (hasHelpersAt(f, hwBeforePost))
      v = imp.ApplyHelpers(zone, hwBeforePost, f->fHelpers.get(), v);
  }
  if (f->ReadAsString && !isNullish(v)) convertReadAsString(f, v);
  if (isNullish(v) || (v.isText() && v.text().isEmpty())) return;

  if (imp.LogsDebug())
    imp.Log(QStringLiteral("%1.%2 : %3")
                .arg(zone->fname, f->fFieldDef->fname, ImpImporter::ValueToText(v)),
            true);
  const int maxLen = f->fFieldDef->fMaxLength;
  if (v.isText() && maxLen > 0 && v.text().size() > maxLen)
    v = ImpValue::fromText(cutToWholeCharacters(v.text(), maxLen));
  f->Value = std::move(v);
  if (beforeHeaders || zone->isopen) return;
  openRecord(imp, zone);
}

}  // namespace

ImpValue ImpImporter::ValueForZoneField(TImpZoneField* AField) {
  if (!AField->forcedvalue.isEmptyOrNull()) return AField->forcedvalue;
  const impFieldType type = AField->fFieldDef->ftype;
  if (AField->ReadAsString || type == iftString) {
    // Blanks and control characters at both ends are never part of a value.
    const auto blank = [](QChar c) { return c.unicode() <= 32; };
    QStringView cell;
    if (CsvCellView(AField->fStart, cell)) {
      // A delimited cell is trimmed in the line and copied once.
      while (!cell.isEmpty() && blank(cell.front())) cell = cell.sliced(1);
      while (!cell.isEmpty() && blank(cell.back())) cell.chop(1);
      return ImpValue::fromText(cell.isEmpty() ? QString() : cell.toString());
    }
    ImpValue v = GetStringAtPos(AField->fStart, AField->fLength, 0, AField->keepcrlf);
    if (v.isText()) {
      const QString& t = v.text();
      qsizetype b = 0, e = t.size();
      while (b < e && blank(t[b])) ++b;
      while (e > b && blank(t[e - 1])) --e;
      if (b > 0 || e < t.size()) v = ImpValue::fromText(t.mid(b, e - b));
    }
    return v;
  }
  switch (type) {
    case iftInteger:
      return GetIntegerAtPos(AField->fStart, AField->fLength);
    case iftFloat:
      return GetFloatAtPos(AField->fStart, AField->fLength);
    case iftBoolean:
      return GetBooleanAtPos(AField->fStart, AField->fLength);
    case iftDate:
      return GetDateAtPos(AField->fStart, AField->fLength);
    default:
      throw EImporterException(QStringLiteral("ValueForZoneField: Type de champ %1 non géré %2.%3")
                                   .arg(QString::fromLatin1(impFieldTypeNames[type]),
                                        AField->fZone ? AField->fZone->fname : QString(),
                                        AField->fFieldDef->fname));
  }
}

void ImpImporter::FillZoneWithData(TImpZone* AZone, bool BeforeHeaders) {
  struct Retained {
    TImpZoneField* field;
    ImpValue value;
  };
  // On the stack for any zone of a usual size: a line allocates nothing to hold its values.
  QVarLengthArray<Retained, 32> retained;
  for (const auto& fp : *AZone->fFields) {
    if (AbortTab || AbortFile) continue;
    TImpZoneField* f = fp.get();
    Retained& r = retained.emplace_back(Retained{f, ImpValue()});
    if (!readField(*this, AZone, f, BeforeHeaders, r.value)) retained.removeLast();
  }
  if (AbortTab || AbortFile || retained.empty()) return;
  if (!AZone->isvalid && !BeforeHeaders) return;
  for (Retained& r : retained) storeField(*this, AZone, r.field, r.value, BeforeHeaders);
}
