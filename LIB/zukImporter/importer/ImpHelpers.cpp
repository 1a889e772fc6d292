// Value helpers: the small transformations a filter attaches to a field, each run at one moment
// of the import (after a header cell is read, after a value is read, before it is stored...).

#include <QDate>

#include "ImpHelpers.h"

#include "ImpConvert.h"
#include "ImpDate.h"
#include "ImpFilterModel.h"
#include "ImpNames.h"
#include "ImpRegexCache.h"
#include "ImpRunState.h"
#include "ImpPatterns.h"
#include "ImpScripts.h"
#include "ImpVariantOps.h"
#include "Rodod32.h"
#include "SsExpEval.h"

namespace {

// A copy: it shares the compiled pattern and stays valid whatever the cache does.
ImpRegexEntry helperRegex(const QString& pattern) {
  const ImpRegexEntry& e = impRegexEntry(pattern, imppattern::kHelperPatternOptions);
  if (!e.re.isValid())
    throw EImporterException(
        QStringLiteral("Error in regular expression at offset %1: %2")
            .arg(QString::number(e.re.patternErrorOffset()), e.re.errorString()));
  return e;
}

QString withZoneGroup(const QString& text, const TImpZone* zone) {
  static const QString kZg = QStringLiteral("%zg%");
  if (!text.contains(kZg)) return text;
  QString r = text;
  // The identifier is put in as it stands; in a helper's replacement text it then takes part in
  // the expansion of group references like the rest of that text.
  return r.replace(kZg, zone ? zone->fActiveZoneGroupIdentifier : QString());
}

const QString& zoneName(const TImpZone* zone) {
  static const QString kNone;
  return zone ? zone->fname : kNone;
}

QString helperFieldName(const TImpHelper& h) {
  const TImpZoneField* f = h.fParentZoneField;
  return f && f->fFieldDef ? f->fFieldDef->fname : QString();
}

// The zone of the helper's own field, or the zone the helpers run for.
QString helperZoneName(const TImpHelper& h, const TImpZone* zone) {
  const TImpZoneField* f = h.fParentZoneField;
  return f && f->fZone ? f->fZone->fname : zoneName(zone);
}

// Where a regex helper's "find" stands, as the loader names it: its type and its number among the
// helpers of its field.
QString helperPlace(const TImpHelper& h, const TImpZone* zone) {
  int n = 1;
  if (const TImpZoneField* f = h.fParentZoneField; f && f->fHelpers)
    for (const auto& other : *f->fHelpers) {
      if (other.get() == &h) break;
      ++n;
    }
  const QString type = h.fType == htRegexEval   ? QStringLiteral("regexeval")
                       : h.fType == htRegexElse ? QStringLiteral("regexelse")
                                                : QStringLiteral("regex");
  return QStringLiteral("zone %1, champ %2, helper %3 n°%4, find")
      .arg(helperZoneName(h, zone), helperFieldName(h), type, QString::number(n));
}

// The regex types see numbers and Booleans as the texts a user reads.
ImpValue textForRegex(const ImpValue& v) {
  switch (v.kind()) {
    case ImpValueKind::Double:
    case ImpValueKind::Currency:
      return ImpValue::fromText(ValueToText(v));
    case ImpValueKind::Int32:
      return ImpValue::fromText(QString::number(v.intValue()));
    case ImpValueKind::Boolean:
      return ImpValue::fromText(v.boolValue() ? QStringLiteral("true") : QStringLiteral("false"));
    default:
      return v;
  }
}

bool isRegexOrEvalType(impHelpersType t) {
  return t == htRegex || t == htRegexEval || t == htRegexElse || t == htEval;
}

bool isEmptyText(const ImpValue& v) {
  return v.isText() && v.text().isEmpty();
}

// "regex", the first half of "regexeval". Returns whether "find" matched.
bool applyRegex(ImpValue& v, const TImpHelper& h, const TImpZone* zone, int line) {
  if (!v.isNull() && !v.isText()) return false;
  const QString text = v.isNull() ? QString() : v.text();
  const ImpRegexEntry find = helperRegex(h.fFind);
  const auto where = [&] { return helperPlace(h, zone); };
  const bool matched = find.hasMatch(text, where, line);
  if (!matched) {
    v = ImpValue::fromText(text);
  } else if (h.fReplace == QLatin1String("windows_date")) {
    const QDate d = kImpDateEpoch.addDays(StrToIntZero(text));
    v = ImpValue::fromText(d.toString(QStringLiteral("yyyy-MM-dd")));
  } else {
    v = ImpValue::fromText(
        impRegexReplace(find.re, text, withZoneGroup(h.fReplace, zone), where, line));
  }
  return matched;
}

void applyRegexElse(ImpValue& v, const TImpHelper& h, const TImpZone* zone, int line) {
  if (!v.isNull() && !v.isText()) return;
  const QString text = v.isNull() ? QString() : v.text();
  const ImpRegexEntry find = helperRegex(h.fFind);
  const auto where = [&] { return helperPlace(h, zone); };
  if (find.hasMatch(text, where, line)) {
    v = ImpValue::fromText(
        impRegexReplace(find.re, text, withZoneGroup(h.fReplace, zone), where, line));
    return;
  }
  const QString elseText = withZoneGroup(h.fReplaceElse, zone);
  // An "else" that refers to groups is a replacement of a pattern that did not match.
  v = ImpValue::fromText(elseText.contains(u'$') ? text : elseText);
}

double evaluate(const QString& expression) {
  TssExpressionEvaluator ev;
  ev.SetExpression(expression);
  return ev.Value();
}

// The platform's Trim: blanks and control characters (every code up to the space) go.
QString trimBlanks(const QString& s) {
  qsizetype b = 0;
  qsizetype e = s.size();
  while (b < e && s[b].unicode() <= ' ') ++b;
  while (e > b && s[e - 1].unicode() <= ' ') --e;
  return s.mid(b, e - b);
}

ImpValue splitToken(const ImpValue& v, const TImpHelper& h, const TImpZone* zone) {
  if (!v.isText() || v.text().isEmpty()) return v;
  const int n = StrToIntZero(withZoneGroup(h.fSplitCount, zone));
  QString token = trimBlanks(GetTokenMulti(v.text(), n, h.fSplitChars));
  if (token.isEmpty() && h.fSplitDefaultTo1)
    token = trimBlanks(GetTokenMulti(v.text(), 1, h.fSplitChars));
  return ImpValue::fromText(token);
}

// An empty workbook cell reads as Null: joined as the empty text, so that a name without its
// first name stays the name instead of vanishing.
ImpValue nullAsEmptyText(const ImpValue& v) {
  return v.isNull() ? ImpValue::fromText(QString()) : v;
}

ImpValue concat(const ImpValue& value, const TImpHelper& h) {
  if (!h.fSecondZoneField) return value;
  const ImpValue v = nullAsEmptyText(value);
  const ImpValue other = nullAsEmptyText(h.fSecondZoneField->Value);
  if (impVariantEqualsEmptyText(v)) return other;
  if (impVariantEqualsEmptyText(other)) return v;
  return impVariantAdd(impVariantAdd(v, ImpValue::fromText(h.fReplace)), other);
}

QString logLine(const ImpValue& v, const TImpHelper& h, const TImpZone* zone) {
  QString line =
      QStringLiteral("LogHelper: %1%2.%3: ").arg(zoneName(zone), h.fLogPrefix, helperFieldName(h));
  switch (v.kind()) {
    case ImpValueKind::Text:
      return line + v.text();
    case ImpValueKind::Int32:
      return line + QString::number(v.intValue());
    case ImpValueKind::Boolean:
      return line + (v.boolValue() ? QStringLiteral("True") : QStringLiteral("False"));
    case ImpValueKind::Double:
    case ImpValueKind::Currency:
      return line + ValueToText(v);
    default:
      return line + QStringLiteral(" UNKNOWN vartype ") + QString::number(impVarType(v));
  }
}

QString notFoundMessage(int ligne, const TImpZone* zone, const QString& table, const QString& key) {
  return QStringLiteral(
             "%1: Zone %2 : correspondance non trouvée dans \"%3\" pour la valeur \"%4\"")
      .arg(QString::number(ligne), zoneName(zone), table, key);
}

// The value back in the kind it came in with, for the kinds a field's type gives.
ImpValue backToEntryKind(ImpValue v, ImpValueKind entry) {
  if (v.kind() == entry) return v;
  switch (entry) {
    case ImpValueKind::Double:
    case ImpValueKind::Currency:
      return v.isNull() ? ImpValue::fromDouble(0) : TextToFloatValue(impVariantText(v));
    case ImpValueKind::Int32:
      return v.isNull() ? ImpValue::fromInt32(0) : TextToIntegerValue(impVariantText(v));
    case ImpValueKind::Boolean:
      return v.isNull() ? ImpValue::fromText(QString()) : TextToBooleanValue(impVariantText(v));
    default:
      return v;
  }
}

}  // namespace

namespace {

// "eval" and the second half of "regexeval": the text as an arithmetic expression; the
// evaluator's error becomes the engine's, with where the helper stands.
ImpValue evalHelper(const ImpRunState& run, const TImpHelper& h, const TImpZone* zone,
                    const QString& expression, bool afterRegex) {
  try {
    return ImpValue::fromDouble(evaluate(expression));
  } catch (const EssExpressionError& e) {
    const QString where = helperZoneName(h, zone) + u'.' + helperFieldName(h);
    if (afterRegex)
      throw EImporterException(
          QStringLiteral("%1: Helper.regexeval: %2 - %3 - %4")
              .arg(QString::number(run.currligne() + 1), e.message(), expression, where));
    throw EImporterException(
        QStringLiteral("Helper.eval: %1 - %2 - %3").arg(e.message(), expression, where));
  }
}

// "lookup": the value of the key in the helper's lookup table; a key it lacks is logged and
// gives Null, or the key itself when the helper keeps it.
ImpValue lookupHelper(const ImpRunState& run, const TImpHelper& h, const TImpZone* zone,
                      const ImpValue& v) {
  const QString key = impVariantText(v);
  ImpValue found = h.fLookup ? h.fLookup->GetValue(key) : ImpValue::null();
  if (!found.isEmptyOrNull()) return found;
  run.Log(notFoundMessage(run.currligne(), zone, h.fLookup ? h.fLookup->FName : QString(), key),
          false, 0);
  return h.fKeepIfLookupFail ? ImpValue::fromText(key) : ImpValue::null();
}

// One helper on the value.
ImpValue applyHelper(const ImpFilterModel& model, const ImpRunState& run, TImpZone* zone,
                     const TImpHelper& h, ImpValue v) {
  const int line = run.currligne();
  // An "eval" of a number is that number: its regional text (a decimal comma) is no
  // expression the evaluator reads.
  if (h.fType == htEval && v.isFloat()) return ImpValue::fromDouble(v.asDouble());
  if (isRegexOrEvalType(h.fType)) v = textForRegex(v);
  switch (h.fType) {
    case htRegex:
      applyRegex(v, h, zone, line);
      return v;
    case htRegexEval:
      if (!applyRegex(v, h, zone, line) || isEmptyText(v)) return v;
      return evalHelper(run, h, zone, v.text(), true);
    case htRegexElse:
      applyRegexElse(v, h, zone, line);
      return v;
    case htLower:
      return v.isText() ? ImpValue::fromText(impAsciiLower(v.text())) : v;
    case htUpper:
      return v.isText() ? ImpValue::fromText(impAsciiUpper(v.text())) : v;
    case htTrim:
      return v.isText() ? ImpValue::fromText(trimBlanks(v.text())) : v;
    case htRound2:
      if (v.kind() != ImpValueKind::Double) return v;
      return ImpValue::fromCurrencyRaw(RoundCurrency2(impDoubleToCurrencyRaw(v.doubleValue())));
    case htRound8:
      if (v.kind() != ImpValueKind::Double) return v;
      return ImpValue::fromCurrencyRaw(RoundTo8(v.doubleValue()));
    case htEval:
      if (v.isEmptyOrNull() || isEmptyText(v)) return v;
      return evalHelper(run, h, zone, impVariantText(v), false);
    case htUserDefined:
      return v;
    case htLookup:
      return lookupHelper(run, h, zone, v);
    case htSplit:
      return splitToken(v, h, zone);
    case htLeftPad:
      return v.isText() ? ImpValue::fromText(PadLeft(v.text(), h.fPadChar, h.fPadLength)) : v;
    case htRightPad:
      return v.isText() ? ImpValue::fromText(PadRight(v.text(), h.fPadChar, h.fPadLength)) : v;
    case htConcat:
      return concat(v, h);
    case htCode:
      return RunCodeHelper(run, h, v);
    case htLog:
      run.Log(logLine(v, h, zone), false, 0);
      return v;
    case htTableLookup:
      return TableLookup(model, run, zone, h, v);
  }
  return v;
}

}  // namespace

ImpValue ApplyHelpers(const ImpFilterModel& AModel, const ImpRunState& ARun, TImpZone* AZone,
                      impHelpersWhen AWhen, const TImpHelperList* AHelpers,
                      const ImpValue& AValue) {
  if (AWhen == hwNone || !AHelpers || AHelpers->Count() == 0) return AValue;
  ImpValue v = AValue;
  for (const auto& h : *AHelpers)
    if (h->fWhen == AWhen) v = applyHelper(AModel, ARun, AZone, *h, std::move(v));
  return backToEntryKind(std::move(v), AValue.kind());
}

ImpValue TableLookup(const ImpFilterModel& AModel, const ImpRunState& ARun, TImpZone* AZone,
                     const TImpHelper& AHelper, const ImpValue& AValue) {
  const TImpTable* table = nullptr;
  for (const auto& t : AModel.Tables())
    if (t->fname == AHelper.fTable) {
      table = t.get();
      break;
    }
  if (!table || !table->vt) return AValue;
  const ImpMemTable& vt = *table->vt;
  const QString prefix = impAsciiLower(AHelper.fTable) + u'.';
  const int keyCol = impRequireColumn(vt, prefix + AHelper.fKeyField);
  for (const auto& row : vt.Rows) {
    if (static_cast<size_t>(keyCol) >= row.size()) continue;
    if (!impLocateEquals(row[static_cast<size_t>(keyCol)], AValue, vt.Columns[keyCol].type))
      continue;
    const int valueCol = impRequireColumn(vt, prefix + AHelper.fValueField);
    return static_cast<size_t>(valueCol) < row.size() ? row[static_cast<size_t>(valueCol)]
                                                      : ImpValue::null();
  }
  ARun.Log(notFoundMessage(ARun.currligne(), AZone, AHelper.fTable, impVariantText(AValue)), false,
           0);
  return AValue;
}

// The script runs with the value in its variable "value" (through the engine-wide HelperValue);
// a failed run sends its error line and gives back what "value" held when it stopped. A script
// that puts a number into the value of a text field gives that number back as its text: the
// field posts the text it would have read.
ImpValue RunCodeHelper(const ImpRunState& ARun, const TImpHelper& AHelper, const ImpValue& AValue) {
  ImpValue v = RunHelperScript(ARun, AHelper.OnHlpProg, AValue);
  const TImpZoneField* field = AHelper.fParentZoneField;
  if (!field || !field->fFieldDef || field->fFieldDef->ftype != iftString) return v;
  switch (v.kind()) {
    case ImpValueKind::Int32:
    case ImpValueKind::Int64:
    case ImpValueKind::Double:
    case ImpValueKind::Currency:
      return ImpValue::fromText(impVariantText(v));
    default:
      return v;
  }
}
