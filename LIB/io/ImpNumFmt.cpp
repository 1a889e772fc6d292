// Number formats of workbooks: the built-in codes, and the text of a number under a parsed code
// (the sections, the sign, General, fixed decimals, exponents and fractions).
#include <QLocale>
#include <charconv>
#include <cmath>
#include <limits>

#include "ImpNumFmt.h"
#include "ImpNumberText.h"
#include "ImpReaders.h"

QString impBuiltinFormatCode(int id) {
  switch (id) {
    case 0:
      return QStringLiteral("General");
    case 1:
      return QStringLiteral("0");
    case 2:
      return QStringLiteral("0.00");
    case 3:
      return QStringLiteral("#,##0");
    case 4:
      return QStringLiteral("#,##0.00");
    case 5:
      return QStringLiteral("#,##0 \"€\";-#,##0 \"€\"");
    case 6:
      return QStringLiteral("#,##0 \"€\";[Red]-#,##0 \"€\"");
    case 7:
      return QStringLiteral("#,##0.00 \"€\";-#,##0.00 \"€\"");
    case 8:
      return QStringLiteral("#,##0.00 \"€\";[Red]-#,##0.00 \"€\"");
    case 9:
      return QStringLiteral("0%");
    case 10:
      return QStringLiteral("0.00%");
    case 11:
      return QStringLiteral("0.00E+00");
    case 12:
      return QStringLiteral("# ?/?");
    case 13:
      return QStringLiteral("# ?\?/?\?");
    // The short date of the regional settings (French: day first).
    case 14:
      return QStringLiteral("dd/mm/yyyy");
    case 15:
      return QStringLiteral("d-mmm-yy");
    case 16:
      return QStringLiteral("d-mmm");
    case 17:
      return QStringLiteral("mmm-yy");
    case 18:
      return QStringLiteral("h:mm AM/PM");
    case 19:
      return QStringLiteral("h:mm:ss AM/PM");
    case 20:
      return QStringLiteral("h:mm");
    case 21:
      return QStringLiteral("h:mm:ss");
    case 22:
      return QStringLiteral("dd/mm/yyyy h:mm");
    case 37:
      return QStringLiteral("#,##0 ;(#,##0)");
    case 38:
      return QStringLiteral("#,##0 ;[Red](#,##0)");
    case 39:
      return QStringLiteral("#,##0.00;(#,##0.00)");
    case 40:
      return QStringLiteral("#,##0.00;[Red](#,##0.00)");
    // The accounting formats, which a workbook uses without declaring them, in their euro form
    // like the currencies above.
    case 41:
      return QStringLiteral("_-* #,##0\\ _€_-;\\-* #,##0\\ _€_-;_-* \"-\"\\ _€_-;_-@_-");
    case 42:
      return QStringLiteral("_-* #,##0\\ \"€\"_-;\\-* #,##0\\ \"€\"_-;_-* \"-\"\\ \"€\"_-;_-@_-");
    case 43:
      return QStringLiteral("_-* #,##0.00\\ _€_-;\\-* #,##0.00\\ _€_-;_-* \"-\"??\\ _€_-;_-@_-");
    case 44:
      return QStringLiteral(
          "_-* #,##0.00\\ \"€\"_-;\\-* #,##0.00\\ \"€\"_-;_-* \"-\"??\\ \"€\"_-;_-@_-");
    case 45:
      return QStringLiteral("mm:ss");
    case 46:
      return QStringLiteral("[h]:mm:ss");
    case 47:
      return QStringLiteral("mm:ss.0");
    case 48:
      return QStringLiteral("##0.0E+0");
    case 49:
      return QStringLiteral("@");
    default:
      // The East Asian built-in dates.
      if ((id >= 27 && id <= 36) || (id >= 50 && id <= 58)) return QStringLiteral("yyyy/mm/dd");
      return QString();
  }
}

namespace {

using Tok = ImpFmtToken;

// A number >= 0 as decimal digits: s[0] at the place 10^exp, no trailing zero; zero has none.
struct Decimal {
  char s[24];
  int n = 0;
  int exp = 0;

  char at(int place) const {
    const int i = exp - place;
    return i >= 0 && i < n ? s[i] : '0';
  }
  int integerDigits() const { return n == 0 || exp < 0 ? 0 : exp + 1; }
  // The number of decimals up to the last one that is not 0.
  int decimals() const { return n == 0 ? 0 : std::max(0, n - 1 - exp); }
  void shift(int places) {
    if (n > 0) exp += places;
  }
  // Half away from zero at the place 10^-decimals.
  void roundTo(int decimals) {
    const int keep = exp + 1 + decimals;
    if (n == 0 || keep >= n) return;
    const bool up = keep >= 0 && s[keep] >= '5';
    n = std::max(keep, 0);
    if (up) {
      int i = n - 1;
      while (i >= 0 && s[i] == '9') --i;
      if (i < 0) {
        s[0] = '1';
        n = 1;
        ++exp;
      } else {
        ++s[i];
        n = i + 1;
      }
    }
    while (n > 0 && s[n - 1] == '0') --n;
  }
};

// The 15 significant digits that spreadsheets keep of a number: 166330.77499999999 is
// 166330.775 and shows 166330.78 under two decimals, as in the sheet it came from.
Decimal decimalOf(double x) {
  Decimal d;
  if (!(x > 0) || !std::isfinite(x)) return d;
  char buf[40];
  const auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific, 14);
  const char* p = buf;
  for (; p < r.ptr && *p != 'e'; ++p)
    if (*p != '.') d.s[d.n++] = *p;
  if (p + 1 < r.ptr && p[1] == '+') ++p;
  std::from_chars(p + 1, r.ptr, d.exp);
  while (d.n > 0 && d.s[d.n - 1] == '0') --d.n;
  return d;
}

struct Separators {
  QChar decimal = impDecimalSeparator();
  QChar group = impGroupSeparator();
};

void putPlace(QString& out, const Decimal& d, int place, QChar group) {
  out += QLatin1Char(d.at(place));
  if (!group.isNull() && place > 0 && place % 3 == 0) out += group;
}

// Writes the integer digit place of `t` for a part of `count` places showing the integer digits
// of `d`; the leftmost place also writes the digits beyond the places. A place past the digits
// writes 0 for '0', a space for '?' and nothing for '#'.
void integerPlace(QString& out, const Tok& t, int count, const Decimal& d, int digits,
                  QChar group) {
  if (t.place == count - 1)
    for (int p = digits - 1; p >= count; --p) putPlace(out, d, p, group);
  if (t.place < digits || t.ch == u'0')
    putPlace(out, d, t.place, group);
  else if (t.ch == u'?')
    out += QLatin1Char(' ');
}

// A decimal place: its digit up to the last one shown ('0' places and digits that are not 0),
// then a space for '?' and nothing for '#'.
void decimalPlace(QString& out, const Tok& t, const Decimal& d, int shown) {
  if (t.place < shown)
    out += QLatin1Char(d.at(-(t.place + 1)));
  else if (t.ch == u'?')
    out += QLatin1Char(' ');
}

// The places of a section without a fraction: the integer and decimal digits of `m` and, when
// the section has an exponent, the digits of `e` with the sign of `exponent`.
void writePlaces(QString& out, const ImpFmtSection& sec, double a, const Decimal& m,
                 const Decimal& e, int exponent, const Separators& sep) {
  const int digits = m.integerDigits();
  const int count = sec.places[Tok::Integer];
  const int shown = std::max(sec.fractionZeros, m.decimals());
  const QChar group = sec.grouping ? sep.group : QChar();
  for (const Tok& t : sec.tokens) {
    switch (t.kind) {
      case Tok::Literal:
        out += t.text;
        break;
      case Tok::General:
        out += impGeneralText(a);
        break;
      case Tok::Digit:
        if (t.part == Tok::Integer)
          integerPlace(out, t, count, m, digits, group);
        else if (t.part == Tok::Fraction)
          decimalPlace(out, t, m, shown);
        else
          integerPlace(out, t, sec.places[Tok::ExponentDigits], e, e.integerDigits(), QChar());
        break;
      case Tok::Point:
        // Without integer places (".00") the digits of a number from 1 up stand before the point.
        if (count == 0)
          for (int p = digits - 1; p >= 0; --p) putPlace(out, m, p, group);
        out += sep.decimal;
        break;
      case Tok::Exponent:
        out += QChar(t.ch);
        if (exponent < 0)
          out += QLatin1Char('-');
        else if (t.plus)
          out += QLatin1Char('+');
        break;
      default:
        break;
    }
  }
}

void renderFixed(QString& out, const ImpFmtSection& sec, double a, const Separators& sep) {
  Decimal d = decimalOf(a);
  d.shift(2 * sec.percents - 3 * sec.scaleThousands);
  d.roundTo(sec.places[Tok::Fraction]);
  writePlaces(out, sec, a, d, Decimal(), 0, sep);
}

int floorDiv(int a, int b) {
  return a / b - (a % b != 0 && (a < 0) != (b < 0));
}

// The mantissa keeps as many integer places as the code has, the exponent a multiple of them
// ("##0.0E+0" shows 12.3E+3); without integer places the mantissa is below 1 (".0E+0").
void renderScientific(QString& out, const ImpFmtSection& sec, double a, const Separators& sep) {
  Decimal d = decimalOf(a);
  d.shift(2 * sec.percents);
  const int count = sec.places[Tok::Integer];
  auto exponentFor = [count](int e) { return count >= 1 ? floorDiv(e, count) * count : e + 1; };
  int exponent = 0;
  Decimal m = d;
  if (d.n > 0) {
    exponent = exponentFor(d.exp);
    m.exp = d.exp - exponent;
    m.roundTo(sec.places[Tok::Fraction]);
    if (m.n > 0 && m.exp > d.exp - exponent) {  // the rounding carried into a new digit
      const int again = exponentFor(d.exp + 1);
      m.exp -= again - exponent;
      exponent = again;
    }
  }
  writePlaces(out, sec, a, m, decimalOf(std::abs(exponent)), exponent, sep);
}

// Excel's fraction for x (>= 0): the last convergent of x's continued fraction whose denominator
// is at most maxDen, which is not always the closest fraction (12.3 under "# ?/?" shows 12 1/3,
// where 12 2/7 is closer).
void excelFraction(double x, qint64 maxDen, qint64& num, qint64& den) {
  qint64 p0 = 0, q0 = 1, p1 = 1, q1 = 0;
  double r = x;
  for (int i = 0; i < 64; ++i) {
    const double a = std::floor(r);
    if (a > 9e15) break;
    const auto ai = static_cast<qint64>(a);
    if (q1 > 0 && ai > (maxDen - q0) / q1) break;  // the next denominator has too many digits
    if (p1 > 0 && ai > (std::numeric_limits<qint64>::max() - p0) / p1) break;
    const qint64 p2 = ai * p1 + p0, q2 = ai * q1 + q0;
    p0 = p1;
    q0 = q1;
    p1 = p2;
    q1 = q2;
    if (r - a < 1e-12) break;
    r = 1 / (r - a);
  }
  num = p1;
  den = q1;
  if (den == 0) {  // no step fitted: a number far beyond any fraction's reach
    num = static_cast<qint64>(std::min(x, 9e15));
    den = 1;
  }
}

Decimal decimalOfInteger(qint64 v) {
  return decimalOf(static_cast<double>(v));
}

// "# ?/?": the whole part, then the numerator and denominator of the rest; with a zero rest the
// fraction is blank (spaces in its room). Without a whole part the fraction holds it ("3/2").
void renderFraction(QString& out, const ImpFmtSection& sec, double a, const Separators& sep) {
  const double x = a * std::pow(100.0, sec.percents);
  const bool hasWhole = sec.places[Tok::Integer] > 0;
  if (!(x < 1e15)) {  // beyond the 15 digits a spreadsheet keeps there is no fraction left
    out += impGeneralText(x);
    return;
  }
  double whole = hasWhole ? std::floor(x) : 0;
  const double rest = x - whole;
  qint64 num = 0, den = 1;
  if (sec.fixedDenominator > 0) {
    den = sec.fixedDenominator;
    num = std::llround(rest * double(den));
  } else {
    const int places = std::min(sec.places[Tok::DenominatorDigits], 7);
    excelFraction(rest, static_cast<qint64>(std::pow(10.0, places)) - 1, num, den);
  }
  if (hasWhole && num >= den) {
    whole += 1;
    num = 0;
  }
  const bool blank = hasWhole && num == 0;
  const Decimal w = decimalOf(whole);
  // A number that shows no fraction shows at least its whole 0.
  const int wholeDigits = whole == 0 && num == 0 ? 1 : w.integerDigits();
  const Decimal nd = decimalOfInteger(num);
  const QString denText = QString::number(den);
  const QChar group = sec.grouping ? sep.group : QChar();
  for (const Tok& t : sec.tokens) {
    switch (t.kind) {
      case Tok::Literal:
        out += t.text;
        break;
      case Tok::Digit:
        if (t.part == Tok::Integer) {
          integerPlace(out, t, sec.places[Tok::Integer], w, wholeDigits, group);
        } else if (blank) {
          if (t.ch != u'#') out += QLatin1Char(' ');
        } else if (t.part == Tok::Numerator) {
          integerPlace(out, t, sec.places[Tok::Numerator], nd, std::max(nd.integerDigits(), 1),
                       QChar());
        } else if (t.place < denText.size()) {
          out += denText[t.place];
        } else if (t.ch != u'#') {
          out += QLatin1Char(t.ch == u'0' ? '0' : ' ');
        }
        break;
      case Tok::Slash:
        out += QLatin1Char(blank ? ' ' : '/');
        break;
      case Tok::Denominator:
        out += blank ? QString(denText.size(), QLatin1Char(' ')) : denText;
        break;
      default:
        break;
    }
  }
}

size_t chooseSection(const ImpFormatCode& c, double v) {
  const auto& s = c.sections;
  const size_t n = s.size();
  if (c.conditions) {
    using Op = ImpFmtSection::Op;
    if (s[0].op != Op::None && s[0].matches(v)) return 0;
    if (n >= 2 && s[1].op != Op::None && s[1].matches(v)) return 1;
    if (n >= 2 && s[1].op == Op::None) return 1;
    return n >= 3 ? 2 : 0;
  }
  if (v < 0 && n >= 2) return 1;
  if (v == 0 && n >= 3) return 2;
  return 0;
}

// A negative number shows its minus sign unless its section is written for it: the second of a
// code without conditions, or one whose condition it meets ([<=-25] shows -25 as 25); the
// section it falls back to keeps the sign.
bool showsMinus(const ImpFormatCode& c, size_t section, double v) {
  if (!c.conditions) return section != 1;
  const ImpFmtSection& s = c.sections[section];
  return s.op == ImpFmtSection::Op::None || !s.matches(v);
}

struct SystemSeparators {
  QChar decimal, group;
  SystemSeparators() {
    const QLocale sys = QLocale::system();
    const QString d = sys.decimalPoint(), g = sys.groupSeparator();
    decimal = d.isEmpty() ? QChar() : d[0];
    group = g.isEmpty() ? QChar() : g[0];
  }
};

QChar& groupSetting() {
  static QChar c;
  return c;
}

}  // namespace

QChar impGroupSeparator() {
  if (!groupSetting().isNull()) return groupSetting();
  static const SystemSeparators sys;
  const QChar dec = impDecimalSeparator();
  if (sys.decimal == dec && !sys.group.isNull() && sys.group != dec) return sys.group;
  return dec == u',' ? QChar(0x00A0) : QChar(u',');
}

void setImpGroupSeparator(QChar c) {
  groupSetting() = c;
}

QString impGeneralText(double v) {
  if (!std::isfinite(v)) return QStringLiteral("#NUM!");
  if (v == std::floor(v) && std::fabs(v) < 1e15) return QString::number(static_cast<qint64>(v));
  char buf[40];
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 15);
  QString out = QString::fromLatin1(buf, r.ptr - buf);
  const QChar sep = impDecimalSeparator();
  for (QChar& c : out) {
    if (c == u'.') c = sep;
    if (c == u'e') c = u'E';
  }
  return out;
}

QString impRenderNumber(const ImpFormatCode& code, double value, bool date1904) {
  if (!std::isfinite(value)) return QStringLiteral("#NUM!");
  if (code.general) return impGeneralText(value);
  const size_t index = chooseSection(code, value);
  const ImpFmtSection& sec = code.sections[index];
  if (sec.tokens.empty()) return QString();
  const bool minus = value < 0 && showsMinus(code, index, value);
  const double a = std::fabs(value);
  if (sec.isDate) {
    // Before the first day there is no date to show, only a negative duration.
    if (minus && !sec.elapsed) return impGeneralText(value);
    const QString text = impRenderDate(sec, a, date1904 ? 1462 : 0);
    if (text.isNull()) return impGeneralText(value);
    return minus ? QLatin1Char('-') + text : text;
  }
  QString out;
  out.reserve(24);
  if (minus) out += QLatin1Char('-');
  const Separators sep;
  if (sec.exponent)
    renderScientific(out, sec, a, sep);
  else if (sec.fraction)
    renderFraction(out, sec, a, sep);
  else
    renderFixed(out, sec, a, sep);
  return sec.numerals != 0 ? impJapaneseNumerals(out, sec.numerals) : out;
}

bool impFormatIsDate(const QString& code) {
  return impParseFormat(code)->isDate();
}

QString impFormatNumber(double value, const ImpNumberFormat& fmt, bool date1904) {
  if (fmt.parsed) return impRenderNumber(*fmt.parsed, value, date1904);
  if (fmt.code.isEmpty() || fmt.id == 0) return impGeneralText(value);
  return impRenderNumber(*impParseFormat(fmt.code), value, date1904);
}

QString impFormatNumber(double value, const QString& code, bool date1904) {
  return impRenderNumber(*impParseFormat(code), value, date1904);
}
