#include "PsRuntime.h"

#include <QDate>
#include <QDateTime>
#include <cmath>
#include <cstdio>

#include "PsCore.h"

namespace ps {

FormatSettings& formatSettings() {
  static FormatSettings s;
  return s;
}

namespace {

// value = 0.d1d2d3... x 10^exp
struct Dec {
  bool neg = false;
  QByteArray digits;
  int exp = 0;
};

Dec toDec(double x) {
  Dec r;
  r.neg = std::signbit(x);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.16e", std::fabs(x));
  // d.dddddddddddddddde[+-]XX
  QByteArray s(buf);
  int e = s.indexOf('e');
  r.digits = s.left(1) + s.mid(2, e - 2);
  r.exp = s.mid(e + 1).toInt() + 1;
  if (std::fabs(x) == 0) r.exp = 0;
  return r;
}

// Keeps n significant digits, rounding half away from zero on the decimal digits.
void roundDigits(Dec& d, int n) {
  if (n >= d.digits.size()) return;
  if (n < 0) {
    d.digits = "0";
    return;
  }
  bool up = d.digits[n] >= '5';
  d.digits.truncate(n);
  if (up) {
    int i = n - 1;
    while (i >= 0 && d.digits[i] == '9') d.digits[i--] = '0';
    if (i < 0) {
      d.digits.prepend('1');
      d.exp += 1;
    } else {
      d.digits[i] = d.digits[i] + 1;
    }
  }
  if (d.digits.isEmpty()) d.digits = "0";
}

void stripZeros(QByteArray& s) {
  while (s.size() > 1 && s.endsWith('0')) s.chop(1);
}

bool isZeroDigits(const QByteArray& s) {
  for (char c : s)
    if (c != '0') return false;
  return true;
}

QString generalFormat(double x, int precision) {
  if (std::isnan(x)) return QStringLiteral("NAN");
  if (std::isinf(x)) return x > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
  if (x == 0) return QStringLiteral("0");
  Dec d = toDec(x);
  roundDigits(d, precision);
  stripZeros(d.digits);
  QString sign = d.neg ? QStringLiteral("-") : QString();
  const QChar dec = formatSettings().decimalSeparator;
  QString digits = QString::fromLatin1(d.digits);
  if (d.exp > precision || d.exp < -4) {
    QString r = sign + digits.left(1);
    if (digits.size() > 1) r += dec + digits.mid(1);
    return r + QStringLiteral("E") + QString::number(d.exp - 1);
  }
  if (d.exp <= 0) return sign + QStringLiteral("0") + dec + QString(-d.exp, u'0') + digits;
  if (digits.size() <= d.exp) return sign + digits + QString(d.exp - digits.size(), u'0');
  return sign + digits.left(d.exp) + dec + digits.mid(d.exp);
}

// Fixed notation with 'decimals' digits after the separator, thousands grouped when asked.
QString fixedFormat(double x, int decimals, bool thousands) {
  if (std::isnan(x)) return QStringLiteral("NAN");
  if (std::isinf(x)) return x > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
  if (std::fabs(x) >= 1e18) return generalFormat(x, 15);
  Dec d = toDec(x);
  if (x == 0) d.digits = "0";
  roundDigits(d, 15);  // the platform reads a double to 15 digits before it rounds
  roundDigits(d, d.exp + decimals);
  QByteArray intPart, fracPart;
  for (int i = 0; i < d.exp; ++i) intPart += i < d.digits.size() ? d.digits[i] : '0';
  if (intPart.isEmpty()) intPart = "0";
  for (int i = 0; i < decimals; ++i) {
    int k = d.exp + i;
    fracPart += (k >= 0 && k < d.digits.size()) ? d.digits[k] : '0';
  }
  QString ip = QString::fromLatin1(intPart);
  if (thousands && formatSettings().thousandSeparator != QChar(0)) {
    for (int i = ip.size() - 3; i > 0; i -= 3) ip.insert(i, formatSettings().thousandSeparator);
  }
  bool zero = isZeroDigits(intPart) && isZeroDigits(fracPart);
  QString r = (d.neg && !zero) ? QStringLiteral("-") + ip : ip;
  if (decimals > 0) r += formatSettings().decimalSeparator + QString::fromLatin1(fracPart);
  return r;
}

QString exponentFormat(double x, int precision) {
  if (std::isnan(x)) return QStringLiteral("NAN");
  if (std::isinf(x)) return x > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
  Dec d = toDec(x);
  if (x == 0) d.digits = "0";
  roundDigits(d, precision);
  while (d.digits.size() < precision) d.digits += '0';
  int e = x == 0 ? 0 : d.exp - 1;
  QString r = d.neg ? QStringLiteral("-") : QString();
  r += QChar(d.digits[0]);
  if (precision > 1) r += formatSettings().decimalSeparator + QString::fromLatin1(d.digits.mid(1));
  r += e < 0 ? QStringLiteral("E-") : QStringLiteral("E+");
  return r + QStringLiteral("%1").arg(std::abs(e), 3, 10, QChar(u'0'));
}

[[noreturn]] void convertError(const QString& msg) {
  throw PsError(msg);
}

}  // namespace

QString floatToStr(double x) {
  return generalFormat(x, 15);
}

QString currToStr(int64_t raw) {
  QString r = QString::number(raw / 10000);
  int64_t frac = raw % 10000;
  if (raw < 0 && raw > -10000) r = QStringLiteral("-0");
  if (frac != 0) {
    QString f = QStringLiteral("%1").arg(std::llabs(frac), 4, 10, QChar(u'0'));
    while (f.endsWith(u'0')) f.chop(1);
    r += formatSettings().decimalSeparator + f;
  }
  return r;
}

bool tryStrToInt(const QString& s, int64_t& out) {
  qsizetype i = 0, n = s.size();
  while (i < n && s[i] == u' ') ++i;
  bool neg = false;
  if (i < n && (s[i] == u'+' || s[i] == u'-')) neg = s[i++] == u'-';
  int base = 10;
  if (i < n && s[i] == u'$') {
    base = 16;
    ++i;
  } else if (i + 1 < n && s[i] == u'0' && (s[i + 1] == u'x' || s[i + 1] == u'X')) {
    base = 16;
    i += 2;
  }
  if (i >= n) return false;
  uint64_t v = 0;
  for (; i < n; ++i) {
    int dgt = -1;
    QChar c = s[i];
    if (c >= u'0' && c <= u'9')
      dgt = c.unicode() - '0';
    else if (base == 16 && c >= u'a' && c <= u'f')
      dgt = c.unicode() - 'a' + 10;
    else if (base == 16 && c >= u'A' && c <= u'F')
      dgt = c.unicode() - 'A' + 10;
    if (dgt < 0) return false;
    if (v > (UINT64_MAX - dgt) / base) return false;
    v = v * base + dgt;
  }
  if (base == 10 && v > (neg ? uint64_t(INT64_MAX) + 1 : uint64_t(INT64_MAX))) return false;
  out = neg ? int64_t(0 - v) : int64_t(v);
  return true;
}

int64_t strToInt(const QString& s) {
  int64_t v;
  if (!tryStrToInt(s, v) || v < INT32_MIN || v > INT32_MAX)
    convertError(QStringLiteral("'%1' is not a valid integer value").arg(s));
  return v;
}

bool tryStrToFloat(const QString& s, double& out) {
  QString t = s.trimmed();
  if (t.isEmpty()) return false;
  const QChar dec = formatSettings().decimalSeparator;
  QByteArray b;
  bool digits = false, seenDec = false, seenExp = false;
  for (qsizetype i = 0; i < t.size(); ++i) {
    QChar c = t[i];
    if (c >= u'0' && c <= u'9') {
      digits = true;
      b += char(c.unicode());
    } else if (c == dec && !seenDec && !seenExp) {
      seenDec = true;
      b += '.';
    } else if ((c == u'e' || c == u'E') && digits && !seenExp) {
      seenExp = true;
      b += 'e';
      if (i + 1 < t.size() && (t[i + 1] == u'+' || t[i + 1] == u'-')) b += char(t[++i].unicode());
      if (i + 1 >= t.size()) return false;
    } else if ((c == u'+' || c == u'-') && i == 0) {
      b += char(c.unicode());
    } else {
      return false;
    }
  }
  if (!digits) return false;
  bool ok = false;
  out = b.toDouble(&ok);
  return ok && std::isfinite(out);
}

double strToFloat(const QString& s) {
  double v;
  if (!tryStrToFloat(s, v))
    convertError(QStringLiteral("'%1' is not a valid floating point value").arg(s));
  return v;
}

QString boolToText(bool b) {
  return b ? QStringLiteral("True") : QStringLiteral("False");
}

int64_t roundHalfEven(double x) {
  if (!std::isfinite(x) || std::fabs(x) > 9.2e18)
    throw PsError(QStringLiteral("Invalid floating point operation"));
  return static_cast<int64_t>(std::nearbyint(x));
}

QString formatFloat(const QString& fmt, double x) {
  // split the sections outside quotes
  QStringList sections;
  QString cur;
  QChar quote;
  for (QChar c : fmt) {
    if (!quote.isNull()) {
      if (c == quote) quote = QChar();
      cur += c;
    } else if (c == u'"' || c == u'\'') {
      quote = c;
      cur += c;
    } else if (c == u';') {
      sections << cur;
      cur.clear();
    } else {
      cur += c;
    }
  }
  sections << cur;
  if (fmt.isEmpty()) return floatToStr(x);
  auto layout = [](const QString& sec, int& minInt, int& minDec, int& maxDec, bool& thousands,
                   QString& prefix, QString& suffix) {
    minInt = minDec = maxDec = 0;
    thousands = false;
    bool seenDigit = false, afterPoint = false;
    QString lit;
    QChar q;
    for (QChar c : sec) {
      if (!q.isNull()) {
        if (c == q)
          q = QChar();
        else
          lit += c;
        continue;
      }
      if (c == u'"' || c == u'\'') {
        q = c;
      } else if (c == u'0' || c == u'#') {
        if (!seenDigit) prefix = lit;
        seenDigit = true;
        lit.clear();
        if (afterPoint) {
          ++maxDec;
          if (c == u'0') minDec = maxDec;
        } else if (c == u'0') {
          ++minInt;
        }
      } else if (c == u'.') {
        if (!seenDigit) prefix = lit;
        seenDigit = true;
        lit.clear();
        afterPoint = true;
      } else if (c == u',') {
        thousands = true;
      } else {
        lit += c;
      }
    }
    if (!seenDigit)
      prefix = lit;
    else
      suffix = lit;
    return seenDigit;
  };
  QString sec = sections[0];
  bool negSection = false;
  if (x < 0 && sections.size() > 1 && !sections[1].isEmpty()) {
    sec = sections[1];
    negSection = true;
  }
  int minInt, minDec, maxDec;
  bool thousands;
  QString prefix, suffix;
  bool digits = layout(sec, minInt, minDec, maxDec, thousands, prefix, suffix);
  QString body = fixedFormat(std::fabs(x), maxDec, false);
  bool isZero = true;
  for (QChar c : body)
    if (c.isDigit() && c != u'0') isZero = false;
  if (isZero && sections.size() > 2 && !sections[2].isEmpty()) {
    digits = layout(sections[2], minInt, minDec, maxDec, thousands, prefix, suffix);
    body = fixedFormat(0, maxDec, false);
    negSection = true;
  }
  if (!digits) return prefix;
  const QChar dec = formatSettings().decimalSeparator;
  QString ip = body, fp;
  qsizetype k = body.indexOf(dec);
  if (k >= 0) {
    ip = body.left(k);
    fp = body.mid(k + 1);
  }
  while (fp.size() > minDec && fp.endsWith(u'0')) fp.chop(1);
  if (ip == QLatin1String("0") && minInt == 0) ip.clear();
  while (ip.size() < minInt) ip.prepend(u'0');
  if (thousands)
    for (qsizetype i = ip.size() - 3; i > 0; i -= 3)
      ip.insert(i, formatSettings().thousandSeparator);
  QString r = ip;
  if (!fp.isEmpty()) r += dec + fp;
  if (x < 0 && !negSection && !isZero) r.prepend(u'-');
  return prefix + r + suffix;
}

QString formatText(const QString& fmt, const std::vector<FmtArg>& args) {
  QString out;
  size_t argIdx = 0;
  auto bad = [&]() -> QString {
    convertError(QStringLiteral("Format '%1' invalid or incompatible with argument").arg(fmt));
  };
  qsizetype i = 0, n = fmt.size();
  while (i < n) {
    QChar c = fmt[i];
    if (c != u'%') {
      out += c;
      ++i;
      continue;
    }
    ++i;
    if (i >= n) bad();
    if (fmt[i] == u'%') {
      out += u'%';
      ++i;
      continue;
    }
    auto readNum = [&](int& v) -> bool {
      if (i < n && fmt[i] == u'*') {
        if (argIdx >= args.size() || args[argIdx].kind != FmtArg::Int) bad();
        v = int(std::clamp<int64_t>(args[argIdx++].i, 0, 100000));
        ++i;
        return true;
      }
      bool any = false;
      v = 0;
      while (i < n && fmt[i].isDigit() && fmt[i].unicode() < 128) {
        v = std::min(v * 10 + (fmt[i].unicode() - '0'), 100000);
        ++i;
        any = true;
      }
      return any;
    };
    int num = 0;
    bool left = false;
    qsizetype save = i;
    if (i < n && fmt[i] != u'*' && readNum(num) && i < n && fmt[i] == u':') {
      argIdx = num;
      ++i;
    } else {
      i = save;
    }
    if (i < n && fmt[i] == u'-') {
      left = true;
      ++i;
    }
    int width = 0, prec = -1;
    readNum(width);
    if (i < n && fmt[i] == u'.') {
      ++i;
      if (!readNum(prec)) prec = 0;
    }
    if (i >= n) bad();
    QChar type = fmt[i++].toLower();
    if (argIdx >= args.size()) bad();
    const FmtArg& a = args[argIdx++];
    QString piece;
    switch (type.unicode()) {
      case 'd':
      case 'u': {
        if (a.kind != FmtArg::Int) bad();
        int64_t v = a.i;
        if (type == u'u' && v < 0) v = int64_t(uint32_t(v));
        QString digits = QString::number(v < 0 ? -(v + 1) + uint64_t(1) : uint64_t(v));
        if (prec > digits.size()) digits = QString(prec - digits.size(), u'0') + digits;
        piece = (v < 0 ? QStringLiteral("-") : QString()) + digits;
        break;
      }
      case 'x': {
        if (a.kind != FmtArg::Int) bad();
        QString digits =
            QString::number(a.i >= INT32_MIN && a.i <= INT32_MAX ? uint32_t(a.i) : uint64_t(a.i),
                            16)
                .toUpper();
        if (prec > digits.size()) digits = QString(prec - digits.size(), u'0') + digits;
        piece = digits;
        break;
      }
      case 'f':
      case 'n':
      case 'e':
      case 'g':
      case 'm': {
        if (a.kind != FmtArg::Float) bad();
        if (type == u'f')
          piece = fixedFormat(a.d, prec < 0 ? 2 : std::min(prec, 18), false);
        else if (type == u'n')
          piece = fixedFormat(a.d, prec < 0 ? 2 : std::min(prec, 18), true);
        else if (type == u'm')
          piece = fixedFormat(a.d, prec < 0 ? 2 : std::min(prec, 18), true) + u' ' +
                  formatSettings().currencyString;
        else if (type == u'e')
          piece = exponentFormat(a.d, prec < 0 ? 15 : std::clamp(prec, 1, 18));
        else
          piece = generalFormat(a.d, prec < 0 ? 15 : std::clamp(prec, 1, 18));
        break;
      }
      case 's': {
        if (a.kind != FmtArg::Str) bad();
        piece = prec >= 0 ? a.s.left(prec) : a.s;
        break;
      }
      default:
        bad();
    }
    if (piece.size() < width) {
      QString pad(width - piece.size(), u' ');
      piece = left ? piece + pad : pad + piece;
    }
    out += piece;
  }
  return out;
}

// ------------------------------------------------------------------------------- dates

namespace {
constexpr qint64 kJulianOfZero = 2415019;  // 1899-12-30

const QStringList& longMonths() {
  static const QStringList m = {"janvier",   "février", "mars",     "avril",
                                "mai",       "juin",    "juillet",  "août",
                                "septembre", "octobre", "novembre", "décembre"};
  return m;
}
const QStringList& shortMonths() {
  static const QStringList m = {"janv.", "févr.", "mars",  "avr.", "mai",  "juin",
                                "juil.", "août",  "sept.", "oct.", "nov.", "déc."};
  return m;
}
const QStringList& longDays() {
  static const QStringList d = {"dimanche", "lundi",    "mardi", "mercredi",
                                "jeudi",    "vendredi", "samedi"};
  return d;
}
const QStringList& shortDays() {
  static const QStringList d = {"dim.", "lun.", "mar.", "mer.", "jeu.", "ven.", "sam."};
  return d;
}
}  // namespace

bool tryEncodeDate(int y, int m, int d, double& out) {
  if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1) return false;
  QDate q(y, m, d);
  if (!q.isValid()) return false;
  out = double(q.toJulianDay() - kJulianOfZero);
  return true;
}

bool tryEncodeTime(int h, int n, int s, int ms, double& out) {
  if (h < 0 || h >= 24 || n < 0 || n >= 60 || s < 0 || s >= 60 || ms < 0 || ms >= 1000)
    return false;
  out = (h * 3600000.0 + n * 60000.0 + s * 1000.0 + ms) / 86400000.0;
  return true;
}

void decodeDate(double dt, int& y, int& m, int& d) {
  if (!std::isfinite(dt) || std::fabs(dt) > 3e6) {
    y = m = d = 0;
    return;
  }
  QDate q = QDate::fromJulianDay(kJulianOfZero + static_cast<qint64>(std::trunc(dt)));
  y = q.year();
  m = q.month();
  d = q.day();
}

void decodeTime(double dt, int& h, int& n, int& s, int& ms) {
  double f = std::fabs(dt - std::trunc(dt));
  if (!std::isfinite(f)) f = 0;
  int64_t t = std::llround(f * 86400000.0);
  if (t >= 86400000) t = 86399999;
  h = int(t / 3600000);
  n = int(t / 60000 % 60);
  s = int(t / 1000 % 60);
  ms = int(t % 1000);
}

int dayOfWeek(double dt) {
  int64_t days = static_cast<int64_t>(std::trunc(dt));
  // 1899-12-30 was a Saturday (7)
  int64_t r = ((days + 6) % 7 + 7) % 7;
  return int(r) + 1;
}

double nowDateTime() {
  QDateTime now = QDateTime::currentDateTime();
  double d = 0, t = 0;
  tryEncodeDate(now.date().year(), now.date().month(), now.date().day(), d);
  QTime tm = now.time();
  tryEncodeTime(tm.hour(), tm.minute(), tm.second(), tm.msec(), t);
  return d + t;
}

QString formatDateTime(const QString& fmt, double dt) {
  int y, m, d, h, n, s, ms;
  decodeDate(dt, y, m, d);
  decodeTime(dt, h, n, s, ms);
  const FormatSettings& fs = formatSettings();
  QString out;
  bool lastWasHour = false;
  auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QChar(u'0')); };
  qsizetype i = 0, len = fmt.size();
  auto count = [&](QChar c) {
    qsizetype j = i;
    while (j < len && fmt[j].toLower() == c) ++j;
    return int(j - i);
  };
  int depth = 0;
  while (i < len) {
    QChar c = fmt[i];
    QChar lc = c.toLower();
    if (c == u'\'' || c == u'"') {
      qsizetype j = fmt.indexOf(c, i + 1);
      if (j < 0) j = len;
      out += fmt.mid(i + 1, j - i - 1);
      i = j + 1;
      continue;
    }
    if (lc == u'd') {
      int k = count(u'd');
      i += k;
      if (k == 1)
        out += QString::number(d);
      else if (k == 2)
        out += two(d);
      else if (k == 3)
        out += shortDays()[dayOfWeek(dt) - 1];
      else if (k == 4)
        out += longDays()[dayOfWeek(dt) - 1];
      else if (depth < 2) {
        ++depth;
        out += formatDateTime(fs.shortDateFormat, dt);
        --depth;
      }
      lastWasHour = false;
    } else if (lc == u'm') {
      int k = count(u'm');
      i += k;
      if (lastWasHour && k <= 2)
        out += k == 1 ? QString::number(n) : two(n);
      else if (k == 1)
        out += QString::number(m);
      else if (k == 2)
        out += two(m);
      else if (k == 3)
        out += m ? shortMonths()[m - 1] : QString();
      else
        out += m ? longMonths()[m - 1] : QString();
      lastWasHour = false;
    } else if (lc == u'y') {
      int k = count(u'y');
      i += k;
      out += k <= 2 ? two(y % 100) : QStringLiteral("%1").arg(y, 4, 10, QChar(u'0'));
      lastWasHour = false;
    } else if (lc == u'h') {
      int k = count(u'h');
      i += k;
      out += k == 1 ? QString::number(h) : two(h);
      lastWasHour = true;
    } else if (lc == u'n') {
      int k = count(u'n');
      i += k;
      out += k == 1 ? QString::number(n) : two(n);
      lastWasHour = false;
    } else if (lc == u's') {
      int k = count(u's');
      i += k;
      out += k == 1 ? QString::number(s) : two(s);
      lastWasHour = false;
    } else if (lc == u'z') {
      int k = count(u'z');
      i += k;
      out += k >= 3 ? QStringLiteral("%1").arg(ms, 3, 10, QChar(u'0')) : QString::number(ms);
    } else if (lc == u'c') {
      ++i;
      out += formatDateTime(fs.shortDateFormat, dt);
      if (h || n || s) out += u' ' + formatDateTime(fs.longTimeFormat, dt);
    } else if (c == u'/') {
      ++i;
      out += fs.dateSeparator;
    } else if (c == u':') {
      ++i;
      out += fs.timeSeparator;
    } else if (fmt.mid(i, 5).compare(QStringLiteral("am/pm"), Qt::CaseInsensitive) == 0) {
      i += 5;
      out += h < 12 ? QStringLiteral("am") : QStringLiteral("pm");
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

QString dateToStr(double dt) {
  return formatDateTime(formatSettings().shortDateFormat, dt);
}
QString dateTimeToStr(double dt) {
  return formatDateTime(QStringLiteral("c"), dt);
}

double strToDate(const QString& s) {
  const FormatSettings& fs = formatSettings();
  QStringList parts = s.trimmed().split(fs.dateSeparator);
  auto fail = [&]() -> double { convertError(QStringLiteral("'%1' is not a valid date").arg(s)); };
  if (parts.size() != 3) fail();
  // the order of day, month and year follows the short date format
  QString order;
  for (QChar c : fs.shortDateFormat.toLower())
    if ((c == u'd' || c == u'm' || c == u'y') && !order.contains(c)) order += c;
  if (order.size() != 3) order = QStringLiteral("dmy");
  int v[3];
  for (int k = 0; k < 3; ++k) {
    bool ok = false;
    v[k] = parts[k].trimmed().toInt(&ok);
    if (!ok || parts[k].trimmed().isEmpty()) fail();
  }
  int y = v[order.indexOf(u'y')], m = v[order.indexOf(u'm')], d = v[order.indexOf(u'd')];
  if (parts[order.indexOf(u'y')].trimmed().size() <= 2) {
    int cur = QDate::currentDate().year();
    int century = cur - 50;
    y += (century / 100) * 100;
    if (y < century) y += 100;
  }
  double r;
  if (!tryEncodeDate(y, m, d, r)) fail();
  return r;
}

int64_t dateTimeToUnix(double dt) {
  return std::llround((dt - 25569.0) * 86400.0);
}
double unixToDateTime(int64_t u) {
  return double(u) / 86400.0 + 25569.0;
}

}  // namespace ps
