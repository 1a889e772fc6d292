// Conversions between the texts of filters and cells, the engine's values and texts again.

#include "ImpConvert.h"

#include <QRegularExpression>
#include <cmath>

#include "ImpDate.h"
#include "ImpNames.h"
#include "ImpNumberText.h"
#include "ImpTypes.h"
#include "Rodod32.h"

namespace {

bool isBlankOrControl(QChar c) {
  return c.unicode() <= u' ';
}

ImpValue dateFromParts(const QString& y, const QString& m, const QString& d) {
  double days = 0;
  if (!tryEncodeDate(StrToIntZero(y), StrToIntZero(m), StrToIntZero(d), days))
    throw EConvertError(QStringLiteral("Argument incorrect pour l'encodage de date"));
  return ImpValue::fromDateTime(days);
}

}  // namespace

bool IsNullText(QStringView AText) {
  if (AText.size() != 4) return false;
  for (qsizetype i = 0; i < 4; ++i) {
    char16_t c = AText[i].unicode();
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
    if (c != u"null"[i]) return false;
  }
  return true;
}

int ColumnLettersToIndex(const QString& AText) {
  static const QRegularExpression letters(QStringLiteral("^[A-Z]{1,2}\\z"));
  const QString up = impAsciiUpper(AText);
  if (!letters.match(up).hasMatch()) return StrToIntZero(up);
  int index = 0;
  for (const QChar c : up) index = index * 26 + (c.unicode() - u'A' + 1);
  return index;
}

ImpValue TextToFloatValue(QStringView AText) {
  if (IsNullText(AText)) return ImpValue::null();
  // A comma reads as the decimal point; blanks and controls at both ends are no part of it.
  QStringView t = AText;
  while (!t.isEmpty() && isBlankOrControl(t.front())) t = t.mid(1);
  while (!t.isEmpty() && isBlankOrControl(t.back())) t.chop(1);
  double v = 0;
  if (!impReadDecimal(t, v, true)) return ImpValue::null();
  return ImpValue::fromDouble(v);
}

ImpValue TextToDateValue(QStringView AText) {
  if (IsNullText(AText)) return ImpValue::null();
  const QString t = AText.toString();
  if (t.size() == 8 && t.startsWith(QLatin1String("20")))
    return dateFromParts(t.mid(0, 4), t.mid(4, 2), t.mid(6, 2));
  if (t.size() == 10 && t.at(4) == QLatin1Char('-') && t.at(7) == QLatin1Char('-'))
    return dateFromParts(t.mid(0, 4), t.mid(5, 2), t.mid(8, 2));
  if (t.size() == 10 && t.at(2) == QLatin1Char('/') && t.at(5) == QLatin1Char('/'))
    return dateFromParts(t.mid(6, 4), t.mid(3, 2), t.mid(0, 2));
  return ImpValue::null();
}

ImpValue TextToIntegerValue(QStringView AText) {
  if (IsNullText(AText)) return ImpValue::null();
  int32_t v = 0;
  if (!impReadInt32(AText, v)) return ImpValue::null();
  return ImpValue::fromInt32(v);
}

ImpValue TextToBooleanValue(QStringView AText) {
  if (IsNullText(AText)) return ImpValue::null();
  QStringView t = AText;
  while (!t.isEmpty() && isBlankOrControl(t.front())) t = t.mid(1);
  while (!t.isEmpty() && isBlankOrControl(t.back())) t.chop(1);
  // The yes words, compared with the letters A to Z made small.
  static constexpr QStringView yes[] = {u"x", u"y", u"o", u"true", u"oui", u"yes", u"1"};
  for (const QStringView w : yes) {
    if (w.size() != t.size()) continue;
    qsizetype i = 0;
    for (; i < t.size(); ++i) {
      char16_t c = t[i].unicode();
      if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
      if (c != w[i].unicode()) break;
    }
    if (i == t.size()) return ImpValue::fromBool(true);
  }
  return ImpValue::fromBool(false);
}

std::pair<QString, QString> SplitDottedName(const QString& AText) {
  const qsizetype dot = AText.indexOf(QLatin1Char('.'));
  if (dot < 0) return {AText, QString()};
  return {AText.left(dot), AText.mid(dot + 1)};
}

// ---------------------------------------------------------------- values of filters and cells

ImpValue TextToValue(impFieldType AType, const QString& AText) {
  if (IsNullText(AText)) return ImpValue::null();
  switch (AType) {
    case iftString:
      return ImpValue::fromText(AText);
    case iftInteger: {
      int32_t v = 0;
      if (!impReadInt32(AText, v))
        throw EConvertError(
            QStringLiteral("'%1' n'est pas une valeur entière correcte").arg(AText));
      return ImpValue::fromInt32(v);
    }
    case iftFloat:
      return TextToFloatValue(AText);
    case iftBoolean:
      return TextToBooleanValue(AText);
    case iftDate:
      return TextToDateValue(AText);
    case iftNull:
      break;
  }
  return ImpValue();
}

impFieldType ValueKind(const ImpValue& AValue) {
  switch (AValue.kind()) {
    case ImpValueKind::Text:
      return iftString;
    case ImpValueKind::Int32:
    case ImpValueKind::Int64:
      return iftInteger;
    case ImpValueKind::Double:
    case ImpValueKind::Currency:
      return iftFloat;
    case ImpValueKind::Boolean:
      return iftBoolean;
    case ImpValueKind::DateTime:
      return iftDate;
    default:
      return iftNull;
  }
}

namespace {

// General format with 15 significant digits, as the platform writes floating-point numbers:
// fixed notation while the integer part fits in the 15 digits and the magnitude is at least
// 0.00001 (1E-5), scientific notation otherwise.
constexpr int kGeneralPrecision = 15;
constexpr int kSmallestFixedExponent = -5;

QString generalFloatText(double d) {
  if (std::isnan(d)) return QStringLiteral("NAN");
  if (std::isinf(d)) return d > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
  if (d == 0) return QStringLiteral("0");
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.14e", std::fabs(d));
  // buf: d.dddddddddddddde[+-]xx
  QString digits;
  const char* p = buf;
  for (; *p && *p != 'e'; ++p)
    if (*p >= '0' && *p <= '9') digits += QLatin1Char(*p);  // whatever the C locale's point
  const int exponent = std::atoi(p + 1);
  while (digits.size() > 1 && digits.endsWith(QLatin1Char('0'))) digits.chop(1);

  const QChar sep = impDecimalSeparator();
  QString out = d < 0 ? QStringLiteral("-") : QString();
  if (exponent >= kGeneralPrecision || exponent < kSmallestFixedExponent) {
    out += digits.at(0);
    if (digits.size() > 1) out += sep + digits.mid(1);
    out += QLatin1Char('E');
    if (exponent < 0) out += QLatin1Char('-');
    out += QString::number(std::abs(exponent));
    return out;
  }
  if (exponent >= 0) {
    const int intDigits = exponent + 1;
    if (digits.size() <= intDigits) {
      out += digits + QString(intDigits - digits.size(), QLatin1Char('0'));
    } else {
      out += digits.left(intDigits) + sep + digits.mid(intDigits);
    }
    return out;
  }
  out += QLatin1Char('0') + QString(sep) + QString(-exponent - 1, QLatin1Char('0')) + digits;
  return out;
}

}  // namespace

QString ValueToText(const ImpValue& AValue) {
  switch (ValueKind(AValue)) {
    case iftString:
      return AValue.text();
    case iftInteger:
      return QString::number(AValue.intValue());
    case iftFloat:
      return generalFloatText(AValue.asDouble());
    case iftBoolean:
      return AValue.boolValue() ? QStringLiteral("true") : QStringLiteral("false");
    case iftDate: {
      int y = 0, m = 0, d = 0;
      decodeDate(AValue.dateTime(), y, m, d);
      return QStringLiteral("%1-%2-%3")
          .arg(y, 4, 10, QLatin1Char('0'))
          .arg(m, 2, 10, QLatin1Char('0'))
          .arg(d, 2, 10, QLatin1Char('0'));
    }
    default:
      return QString();
  }
}

QString formatOneString(const QString& format, const QString& arg) {
  auto bad = [&format]() {
    return EConvertError(
        QStringLiteral("Format '%1' invalid or incompatible with argument").arg(format));
  };
  QString out;
  bool used = false;
  const qsizetype n = format.size();
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = format[i];
    if (c != QLatin1Char('%')) {
      out += c;
      continue;
    }
    ++i;
    if (i < n && format[i] == QLatin1Char('%')) {
      out += QLatin1Char('%');
      continue;
    }
    bool left = false;
    if (i < n && format[i] == QLatin1Char('-')) {
      left = true;
      ++i;
    }
    int width = -1, prec = -1;
    qsizetype start = i;
    while (i < n && format[i].isDigit()) ++i;
    if (i > start) width = format.mid(start, i - start).toInt();
    if (i < n && format[i] == QLatin1Char('.')) {
      start = ++i;
      while (i < n && format[i].isDigit()) ++i;
      prec = format.mid(start, i - start).toInt();
    }
    if (i >= n || format[i].toLower() != QLatin1Char('s') || used) throw bad();
    used = true;
    QString s = prec >= 0 ? arg.left(prec) : arg;
    if (width > s.size()) {
      const QString pad(width - s.size(), QLatin1Char(' '));
      s = left ? s + pad : pad + s;
    }
    out += s;
  }
  return out;
}
