#include "ImpVariantOps.h"

#include <QDate>
#include <QTime>
#include <cmath>

#include "ImpConvert.h"
#include "ImpDate.h"
#include "ImpModel.h"

namespace {

QString typeName(ImpValueKind k) {
  switch (k) {
    case ImpValueKind::Int32:
      return QStringLiteral("Integer");
    case ImpValueKind::Int64:
      return QStringLiteral("Int64");
    case ImpValueKind::Currency:
      return QStringLiteral("Currency");
    case ImpValueKind::DateTime:
      return QStringLiteral("Date");
    case ImpValueKind::Boolean:
      return QStringLiteral("Boolean");
    default:
      return QStringLiteral("Double");
  }
}

[[noreturn]] void castError(ImpValueKind target) {
  throw EConvertError(
      QStringLiteral("Impossible de convertir une variante de type (UnicodeString) en type (%1)")
          .arg(typeName(target)));
}

QString dateTimeText(double days) {
  // Far outside the calendar (a script's arithmetic): the day count itself.
  if (!(std::fabs(days) < 3.0e6)) return QString::number(days, 'g', 15);
  const double whole = std::trunc(days);
  const double frac = std::fabs(days - whole);
  const QDate date = kImpDateEpoch.addDays(static_cast<qint64>(whole));
  const int ms = static_cast<int>(std::llround(frac * kImpMsPerDay));
  QString s;
  // Midnight shows the date alone, day 0 with a time the time alone.
  if (whole != 0 || ms == 0) s = date.toString(QStringLiteral("dd/MM/yyyy"));
  if (ms != 0 && ms < kImpMsPerDay) {
    if (!s.isEmpty()) s += u' ';
    s += QTime::fromMSecsSinceStartOfDay(ms).toString(QStringLiteral("hh:mm:ss"));
  }
  return s;
}

// The numeric view of one part of an addition; a text must read as a number.
ImpValue numericPart(const ImpValue& v) {
  switch (v.kind()) {
    case ImpValueKind::Empty:
      return ImpValue::fromInt32(0);
    case ImpValueKind::Boolean:
      return ImpValue::fromInt32(v.boolValue() ? -1 : 0);
    case ImpValueKind::Text: {
      const ImpValue n = TextToFloatValue(v.text());
      if (n.kind() != ImpValueKind::Double) castError(ImpValueKind::Double);
      return n;
    }
    default:
      return v;
  }
}

bool hasKind(const ImpValue& a, const ImpValue& b, ImpValueKind k) {
  return a.kind() == k || b.kind() == k;
}

ImpValue numericAdd(const ImpValue& a, const ImpValue& b) {
  if (hasKind(a, b, ImpValueKind::DateTime))
    return ImpValue::fromDateTime(a.asDouble() + b.asDouble());
  if (hasKind(a, b, ImpValueKind::Double)) return ImpValue::fromDouble(a.asDouble() + b.asDouble());
  if (hasKind(a, b, ImpValueKind::Currency)) {
    // Counts of ten-thousandths; past the currency range the sum is a double.
    auto raw = [](const ImpValue& v, int64_t& out) {
      if (v.kind() == ImpValueKind::Currency) {
        out = v.currencyRaw();
        return true;
      }
      return !__builtin_mul_overflow(v.intValue(), int64_t{10000}, &out);
    };
    int64_t ra = 0, rb = 0, sum = 0;
    if (!raw(a, ra) || !raw(b, rb) || __builtin_add_overflow(ra, rb, &sum))
      return ImpValue::fromDouble(a.asDouble() + b.asDouble());
    return ImpValue::fromCurrencyRaw(sum);
  }
  int64_t sum = 0;
  if (__builtin_add_overflow(a.intValue(), b.intValue(), &sum))
    return ImpValue::fromDouble(a.asDouble() + b.asDouble());
  if (!hasKind(a, b, ImpValueKind::Int64) && sum >= INT32_MIN && sum <= INT32_MAX)
    return ImpValue::fromInt32(static_cast<int32_t>(sum));
  return ImpValue::fromInt64(sum);
}

bool isTextLike(const ImpValue& v) {
  return v.isText() || v.isEmpty();
}

}  // namespace

QString impVariantText(const ImpValue& v) {
  switch (v.kind()) {
    case ImpValueKind::Empty:
    case ImpValueKind::Null:
      return QString();
    case ImpValueKind::Text:
      return v.text();
    case ImpValueKind::Int32:
    case ImpValueKind::Int64:
      return QString::number(v.intValue());
    case ImpValueKind::Double:
    case ImpValueKind::Currency:
      return ValueToText(v);
    case ImpValueKind::Boolean:
      return v.boolValue() ? QStringLiteral("True") : QStringLiteral("False");
    case ImpValueKind::DateTime:
      return dateTimeText(v.dateTime());
  }
  return QString();
}

int impVarType(const ImpValue& v) {
  switch (v.kind()) {
    case ImpValueKind::Empty:
      return 0;
    case ImpValueKind::Null:
      return 1;
    case ImpValueKind::Int32:
      return 3;
    case ImpValueKind::Double:
      return 5;
    case ImpValueKind::Currency:
      return 6;
    case ImpValueKind::DateTime:
      return 7;
    case ImpValueKind::Boolean:
      return 11;
    case ImpValueKind::Int64:
      return 20;
    case ImpValueKind::Text:
      return 258;
  }
  return 0;
}

bool impVariantEqualsEmptyText(const ImpValue& v) {
  switch (v.kind()) {
    case ImpValueKind::Empty:
      return true;
    case ImpValueKind::Null:
      return false;
    case ImpValueKind::Text:
      return v.text().isEmpty();
    default:
      castError(v.kind());
  }
}

ImpValue impVariantAdd(const ImpValue& a, const ImpValue& b) {
  if (a.isNull() || b.isNull()) return ImpValue::null();
  if (isTextLike(a) && isTextLike(b)) {
    if (a.isEmpty() && b.isEmpty()) return a;
    return ImpValue::fromText(impVariantText(a) + impVariantText(b));
  }
  return numericAdd(numericPart(a), numericPart(b));
}

int64_t impDoubleToCurrencyRaw(double d) {
  const double scaled = d * 10000.0;
  if (!(scaled > -9223372036854775808.0 && scaled < 9223372036854775808.0))
    throw EConvertError(QStringLiteral("Opération en virgule flottante incorrecte"));
  return static_cast<int64_t>(std::nearbyint(scaled));
}

int impRequireColumn(const ImpMemTable& table, const QString& name) {
  const int c = table.FindColumn(name);
  if (c < 0) throw EImporterException(QStringLiteral("Champ '%1' non trouvé").arg(name));
  return c;
}

namespace {

// A number for the numeric columns: Null when the value has none.
ImpValue numberOf(const ImpValue& v) {
  if (v.isNumeric() || v.isDateTime()) return ImpValue::fromDouble(v.asDouble());
  if (v.isBool()) return ImpValue::fromDouble(v.boolValue() ? -1 : 0);
  if (v.isText()) return TextToFloatValue(v.text());
  return ImpValue::null();
}

}  // namespace

bool impLocateEquals(const ImpValue& cell, const ImpValue& value, impFieldType columnType) {
  if (value.isEmptyOrNull() || cell.isEmptyOrNull())
    return value.isEmptyOrNull() && cell.isEmptyOrNull();
  if (columnType == iftString) return impVariantText(cell) == impVariantText(value);
  const ImpValue a = numberOf(cell);
  const ImpValue b = numberOf(value);
  return !a.isNull() && !b.isNull() && a.doubleValue() == b.doubleValue();
}

namespace {

bool isNumberLike(const ImpValue& v) {
  return v.isNumeric() || v.isBool() || v.isDateTime();
}

}  // namespace

bool impVariantEquals(const ImpValue& a, const ImpValue& b) {
  if (a.isEmptyOrNull() || b.isEmptyOrNull()) return a.isEmptyOrNull() && b.isEmptyOrNull();
  if (a.isText() && b.isText()) return a.text() == b.text();
  if (isNumberLike(a) && isNumberLike(b)) {
    if (a.isInteger() && b.isInteger()) return a.intValue() == b.intValue();
    if (a.kind() == ImpValueKind::Currency && b.kind() == ImpValueKind::Currency)
      return a.currencyRaw() == b.currencyRaw();
    return a.asDouble() == b.asDouble();
  }
  return ValueToText(a) == ValueToText(b);
}
