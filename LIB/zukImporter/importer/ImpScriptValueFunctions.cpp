// The value functions of filter scripts: the getters, the setters and IsNull, with their forms
// of name ("%global", "+option", "field", "field.old", "#level.field").
#include "ImpScriptFunctions.h"

#include "ImpConvert.h"
#include "ImpEngineState.h"
#include "ImpDeclarations.h"
#include "ImpFilterModel.h"
#include "ImpNames.h"
#include "PsVariant.h"
#include "Rodod32.h"

namespace impscript {

namespace {

// Empty, or only characters up to and including the space.
bool isBlank(const QString& s) {
  // Every character at or below the space counts as blank, so "", "  " and a tab alone are all
  // blank. The setters and the typed getters then do nothing and return their default.
  for (QChar c : s)
    if (c.unicode() > ' ') return false;
  return true;
}

QString typeText(impFieldType t) {
  // The name comes from impFieldTypeNames, indexed by the enum value, and is used only in error
  // messages.
  return QString::fromLatin1(impFieldTypeNames[t]);
}

// The caller passes the name without its "%" and already lowered. An unknown global or one of
// another type throws, so GetInteger("%x") on a string global is a script error rather than 0.
TImpGlobalField* globalOf(const QString& name, impFieldType wanted) {
  TImpGlobalField* g = runningDeclarations().GlobalFields().findByName(name);
  if (!g) throw EImporterException(QStringLiteral("Champ global inconnu : %1").arg(name));
  if (g->ftype != wanted)
    throw EImporterException(
        QStringLiteral("Type de champ incorrect pour %1. Attendu : %2, Effectif : %3")
            .arg(name, typeText(wanted), typeText(g->ftype)));
  return g;
}

// The host's variable behind a global field, as a variant.
ImpValue globalValue(const TImpGlobalField* g) {
  // A global with no linked variable reads as an empty value.
  if (!g->fValuePtr) return ImpValue();
  if (g->IsVariant) return *static_cast<const ImpValue*>(g->fValuePtr);
  // A non-variant cell is read through a pointer cast chosen by the declared type, and a date is
  // held as a double.
  switch (g->ftype) {
    case iftString:
      return ImpValue::fromText(*static_cast<const QString*>(g->fValuePtr));
    case iftInteger:
      return ImpValue::fromInt32(*static_cast<const int32_t*>(g->fValuePtr));
    case iftFloat:
      return ImpValue::fromDouble(*static_cast<const double*>(g->fValuePtr));
    case iftDate:
      return ImpValue::fromDateTime(*static_cast<const double*>(g->fValuePtr));
    case iftBoolean:
      return ImpValue::fromBool(*static_cast<const bool*>(g->fValuePtr));
    default:
      return ImpValue();
  }
}

void setGlobal(TImpGlobalField* g, const ImpValue& v) {
  // With no linked variable, the write is dropped without an error.
  if (!g->fValuePtr) return;
  if (g->IsVariant) {
    *static_cast<ImpValue*>(g->fValuePtr) = v;
    return;
  }
  switch (g->ftype) {
    case iftString:
      *static_cast<QString*>(g->fValuePtr) = v.text();
      break;
    case iftInteger:
      *static_cast<int32_t*>(g->fValuePtr) = int32_t(v.intValue());
      break;
    case iftFloat:
    case iftDate:
      *static_cast<double*>(g->fValuePtr) = v.asDouble();
      break;
    case iftBoolean:
      *static_cast<bool*>(g->fValuePtr) = v.boolValue();
      break;
    default:
      break;
  }
}

// The search is linear and keeps the first option whose name equals the already-lowered name
// exactly. An unknown option or one of another type throws, like globals do.
TImpOption* optionOf(const QString& name, impFieldType wanted) {
  TImpOption* found = nullptr;
  for (const auto& o : runningModel().Options())
    if (o->fname == name) {
      found = o.get();
      break;
    }
  if (!found) throw EImporterException(QStringLiteral("Option inconnue : %1").arg(name));
  if (found->ftype != wanted)
    throw EImporterException(
        QStringLiteral("Type inconnu pour l'option %1. Attendu : %2, effectif : %3")
            .arg(name, typeText(wanted), typeText(found->ftype)));
  return found;
}

TImpZoneField* fieldFromCurrentZone(const QString& name) {
  // BOF and EOF scripts run with no current zone, so every field lookup there finds nothing.
  return CurrentZone ? CurrentZone->FindFieldUp(name) : nullptr;
}

// The cut is at the first dot only: "a.b.c" gives {"a", "b.c"}, and "a" gives {"a", ""}.
std::pair<QString, QString> cutAtFirstDot(const QString& s) {
  const qsizetype k = s.indexOf(u'.');
  if (k < 0) return {s, QString()};
  return {s.left(k), s.mid(k + 1)};
}

// The value a suffix designates; "lastnonempty" only where the caller allows it.
const ImpValue& valueFor(const TImpZoneField* f, const QString& suffix, bool lastNonEmpty) {
  if (suffix == QLatin1String("old")) return f->OldValue;
  if (suffix == QLatin1String("lastline")) return f->LastLineValue;
  if (lastNonEmpty && suffix == QLatin1String("lastnonempty")) return f->LastNonEmptyValue;
  // Any other suffix, empty or unknown, gives the current value, so "price.foo" reads price.
  return f->Value;
}

// What the typed getters share: "%" and "+" forms, then a plain field of the one type they read.
template <class T, class Conv>
T typedGet(const QString& rawName, impFieldType type, T none, Conv conv) {
  // Globals and options throw on a wrong type, but a plain field of another type, a missing field,
  // or an empty or null value gives the default. For example, GetInteger("qty") on a float field
  // gives 0. There is no "#" form here, so "#h.x" is looked up as a field of the current zone.
  if (isBlank(rawName)) return none;
  const QString name = impAsciiLower(rawName);
  if (name.startsWith(u'%')) return conv(globalValue(globalOf(name.mid(1), type)));
  if (name.startsWith(u'+')) return conv(optionOf(name.mid(1), type)->value);
  auto [fieldName, suffix] = cutAtFirstDot(name);
  const TImpZoneField* f = fieldFromCurrentZone(fieldName);
  if (!f || !f->fFieldDef || f->fFieldDef->ftype != type) return none;
  const ImpValue& v = valueFor(f, suffix, false);
  if (v.isEmptyOrNull()) return none;
  return conv(v);
}

TImpZoneField* fieldOfLevelName(const QString& levelName, const QString& fieldName, const char* who,
                                const QString& wanted) {
  TImpLevel* level = runningDeclarations().Levels().FindLevel(levelName);
  if (!level)
    throw EImporterException(QStringLiteral("%1: unknown level \"#%2\" (wanted \"%3\")")
                                 .arg(QString::fromLatin1(who), levelName, wanted));
  return runningModel().FindFieldOfLevel(level, fieldName);
}

}  // namespace

QString GetString(const QString& rawName) {
  const QString name = impAsciiLower(rawName);
  // This only checks for an empty name, unlike isBlank, so a name of spaces goes on to be looked
  // up as a field.
  if (name.isEmpty()) return {};
  if (name.startsWith(u'%')) return ps::varToStr(globalValue(globalOf(name.mid(1), iftString)));
  if (name.startsWith(u'+')) return ps::varToStr(optionOf(name.mid(1), iftString)->value);
  auto [first, rest] = cutAtFirstDot(name);
  const TImpZoneField* f = nullptr;
  QString suffix;
  // "#h.total.old" splits into level "h", field "total" and suffix "old". An unknown level throws,
  // while a missing field gives an empty string.
  if (first.startsWith(u'#')) {
    auto [fieldName, sfx] = cutAtFirstDot(rest);
    suffix = sfx;
    f = fieldOfLevelName(first.mid(1), fieldName, "codeGetString", name);
  } else {
    suffix = rest;
    f = fieldFromCurrentZone(first);
  }
  if (!f || !f->fFieldDef) return {};
  // A field read as string ignores any suffix and always gives its current value.
  if (f->ReadAsString) return f->Value.isEmptyOrNull() ? QString() : ps::varToStr(f->Value);
  // Only GetString accepts the "lastnonempty" suffix.
  const ImpValue& v = valueFor(f, suffix, true);
  if (v.isEmptyOrNull()) return {};
  // Only string and integer fields are rendered. Float, date and boolean fields give an empty
  // string.
  switch (f->fFieldDef->ftype) {
    case iftString:
      return ps::varToStr(v);
    case iftInteger:
      return QString::number(ps::varToInt(v));
    default:
      return {};
  }
}

// The four typed getters differ only in the field type they accept, their default and their
// conversion.
int32_t GetInteger(const QString& name) {
  return typedGet<int32_t>(name, iftInteger, 0,
                           [](const ImpValue& v) { return int32_t(ps::varToInt(v)); });
}

double GetFloat(const QString& name) {
  return typedGet<double>(name, iftFloat, 0.0, [](const ImpValue& v) { return ps::varToFloat(v); });
}

double GetDate(const QString& name) {
  // A date is read with the same float conversion, as its double.
  return typedGet<double>(name, iftDate, 0.0, [](const ImpValue& v) { return ps::varToFloat(v); });
}

bool GetBoolean(const QString& name) {
  return typedGet<bool>(name, iftBoolean, false,
                        [](const ImpValue& v) { return ps::varToBool(v); });
}

namespace {

// Unlike the getters, the setters treat a missing field, or one without a definition, as an error.
TImpZoneField* setterField(const QString& fieldName, const char* who) {
  TImpZoneField* f = fieldFromCurrentZone(fieldName);
  if (!f || !f->fFieldDef)
    throw EImporterException(
        QStringLiteral("%1: %2 not found").arg(QString::fromLatin1(who), fieldName));
  return f;
}

void requireType(const TImpZoneField* f, impFieldType t, const char* who,
                 const QString& fieldName) {
  if (f->fFieldDef->ftype != t)
    throw EImporterException(QStringLiteral("%1: %2 is not of type %3")
                                 .arg(QString::fromLatin1(who), fieldName, typeText(t)));
}

// "#level.field": the level must exist; the field is then looked for among its zones.
TImpZoneField* levelFormField(const QString& name, const char* who) {
  // Everything after the first dot is the field name, so "#h.total.old" looks for a field named
  // "total.old".
  auto [levelName, fieldName] = cutAtFirstDot(name.mid(1));
  TImpLevel* level = runningDeclarations().Levels().FindLevel(levelName);
  if (!level)
    throw EImporterException(QStringLiteral("%1: unknown level \"#%2\" (wanted \"%3\")")
                                 .arg(QString::fromLatin1(who), levelName, fieldName));
  TImpZoneField* f = runningModel().FindFieldOfLevel(level, fieldName);
  if (!f || !f->fFieldDef)
    throw EImporterException(
        QStringLiteral("%1: %2 not found").arg(QString::fromLatin1(who), fieldName));
  return f;
}

}  // namespace

void PutString(const QString& rawName, const QString& value) {
  if (isBlank(rawName)) return;
  const QString name = impAsciiLower(rawName);
  // There is no "+" form, so an option-style name is looked up as a field of the current zone.
  if (name.startsWith(u'%')) {
    setGlobal(globalOf(name.mid(1), iftString), ImpValue::fromText(value));
    return;
  }
  TImpZoneField* f;
  QString fieldName, suffix;
  if (name.startsWith(u'#')) {
    f = levelFormField(name, "codePutString");
    fieldName = cutAtFirstDot(name.mid(1)).second;
  } else {
    // The field name and the suffix are the dotted parts taken by GetToken. In the "#" form the
    // suffix stays empty.
    fieldName = GetToken(name, 1, u'.');
    suffix = GetToken(name, 2, u'.');
    f = setterField(fieldName, "codePutString");
  }
  switch (f->fFieldDef->ftype) {
    case iftString:
      // The "codetype" suffix sets the field's fCodeType and leaves its value alone.
      if (suffix == QLatin1String("codetype"))
        f->fCodeType = value;
      else
        f->Value = ImpValue::fromText(value);
      break;
    case iftBoolean:
      // A boolean field also accepts text, converted by TextToBooleanValue.
      f->Value = TextToBooleanValue(value);
      break;
    default:
      throw EImporterException(
          QStringLiteral("codePutString: %1 is not of type String").arg(fieldName));
  }
}

void PutInteger(const QString& rawName, int32_t value) {
  if (isBlank(rawName)) return;
  const QString name = impAsciiLower(rawName);
  if (name.startsWith(u'%')) {
    setGlobal(globalOf(name.mid(1), iftInteger), ImpValue::fromInt32(value));
    return;
  }
  // The whole lowered name, dots included, is the field looked for, and a "#" name gets no level
  // form here.
  TImpZoneField* f = setterField(name, "codePutInteger");
  requireType(f, iftInteger, "codePutInteger", name);
  f->Value = ImpValue::fromInt32(value);
}

// PutBoolean has neither a "%" form nor a "#" form: every name is a field of the current zone.
void PutBoolean(const QString& rawName, bool value) {
  if (isBlank(rawName)) return;
  const QString name = impAsciiLower(rawName);
  TImpZoneField* f = setterField(name, "codePutBoolean");
  requireType(f, iftBoolean, "codePutBoolean", name);
  f->Value = ImpValue::fromBool(value);
}

void PutFloat(const QString& rawName, double value) {
  if (isBlank(rawName)) return;
  const QString name = impAsciiLower(rawName);
  if (name.startsWith(u'%')) {
    setGlobal(globalOf(name.mid(1), iftFloat), ImpValue::fromDouble(value));
    return;
  }
  TImpZoneField* f = setterField(name, "codePutFloat");
  requireType(f, iftFloat, "codePutFloat", name);
  f->Value = ImpValue::fromDouble(value);
}

void PutDate(const QString& rawName, double value) {
  if (isBlank(rawName)) return;
  const QString name = impAsciiLower(rawName);
  if (name.startsWith(u'%')) {
    setGlobal(globalOf(name.mid(1), iftDate), ImpValue::fromDateTime(value));
    return;
  }
  TImpZoneField* f;
  QString fieldName = name;
  if (name.startsWith(u'#')) {
    f = levelFormField(name, "codePutDate");
    fieldName = cutAtFirstDot(name.mid(1)).second;
  } else {
    f = setterField(name, "codePutDate");
  }
  // The error names only the field part of a "#" name.
  requireType(f, iftDate, "codePutDate", fieldName);
  f->Value = ImpValue::fromDateTime(value);
}

// There is no blank check here. An unknown global throws, while a missing field, or no current
// zone, counts as null.
bool IsNull(const QString& rawName) {
  const QString name = impAsciiLower(rawName);
  if (name.startsWith(u'%')) {
    TImpGlobalField* g = runningDeclarations().GlobalFields().findByName(name.mid(1));
    if (!g) throw EImporterException(QStringLiteral("Champ global inconnu : %1").arg(name.mid(1)));
    // Only a variant cell can hold Null; a plain variable always holds a value.
    return g->IsVariant && g->fValuePtr && static_cast<const ImpValue*>(g->fValuePtr)->isNull();
  }
  auto [fieldName, suffix] = cutAtFirstDot(name);
  const TImpZoneField* f = fieldFromCurrentZone(fieldName);
  if (!f) return true;
  // Suffixes resolve as in valueFor, without "lastnonempty", and an empty value counts as null as
  // well as Null.
  return valueFor(f, suffix, false).isEmptyOrNull();
}

}  // namespace impscript
