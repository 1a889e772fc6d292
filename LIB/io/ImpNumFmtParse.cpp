// Parsing of number-format codes into sections of tokens, and the process-wide cache of the
// parsed codes.
#include <QHash>
#include <algorithm>
#include <mutex>

#include "ImpNumFmt.h"

namespace {

using Tok = ImpFmtToken;

bool isDateLetter(QChar c) {
  switch (c.toLower().unicode()) {
    case u'd':
    case u'm':
    case u'y':
    case u'h':
    case u's':
      return true;
    default:
      return false;
  }
}

bool startsWithNoCase(QStringView s, qsizetype at, QLatin1StringView word) {
  return s.mid(at, word.size()).compare(word, Qt::CaseInsensitive) == 0;
}

// End of the bracket opened at `at` (the index of its ']'), or the end of the section.
qsizetype bracketEnd(QStringView s, qsizetype at) {
  const qsizetype end = s.indexOf(u']', at);
  return end < 0 ? s.size() : end;
}

// An elapsed-time bracket: one letter h, m or s, repeated ([h], [mm], [ss]).
bool isElapsed(QStringView inner) {
  if (inner.isEmpty()) return false;
  const QChar c = inner[0].toLower();
  if (c != u'h' && c != u'm' && c != u's') return false;
  for (QChar x : inner)
    if (x.toLower() != c) return false;
  return true;
}

// Whether a section shows a date or a time: a letter d, m, y, h or s outside quotes, escapes,
// brackets and the word General, or an elapsed-time bracket.
bool sectionIsDate(QStringView s) {
  for (qsizetype i = 0; i < s.size(); ++i) {
    const QChar c = s[i];
    if (c == u'"') {
      const qsizetype end = s.indexOf(u'"', i + 1);
      if (end < 0) return false;
      i = end;
    } else if (c == u'\\' || c == u'_' || c == u'*') {
      ++i;
    } else if (c == u'[') {
      const qsizetype end = bracketEnd(s, i);
      if (isElapsed(s.mid(i + 1, end - i - 1))) return true;
      i = end;
    } else if (startsWithNoCase(s, i, QLatin1StringView("General"))) {
      i += 6;
    } else if (isDateLetter(c) || startsWithNoCase(s, i, QLatin1StringView("A/P"))) {
      return true;  // AM/PM holds the letter M; A/P, a/p alone is a time too
    } else if (c.toLower() == u'g' ||
               (c.toLower() == u'e' &&
                !(i + 1 < s.size() && (s[i + 1] == u'+' || s[i + 1] == u'-')))) {
      return true;  // an era, or a year: an e that opens no exponent
    }
  }
  return false;
}

// The long time and the long date of the regional settings (French, as the short date of
// built-in format 14), which the locale tags [$-F400] and [$-F800] stand for: Excel for Windows
// writes them before the codes of the first entries of its Time and Date lists, and shows those
// entries in the reader's settings whatever code follows. Newer versions write [$-x-systime] and
// [$-x-sysdate]. Null when the section holds no such tag.
QString systemFormatOf(QStringView s) {
  for (qsizetype i = 0; i < s.size(); ++i) {
    const QChar c = s[i];
    if (c == u'"') {
      const qsizetype end = s.indexOf(u'"', i + 1);
      if (end < 0) break;
      i = end;
    } else if (c == u'\\' || c == u'_' || c == u'*') {
      ++i;
    } else if (c == u'[') {
      const qsizetype end = bracketEnd(s, i);
      const QStringView tag = s.mid(i + 1, end - i - 1);
      auto is = [&](const char* t) {
        return tag.compare(QLatin1StringView(t), Qt::CaseInsensitive) == 0;
      };
      if (is("$-F400") || is("$-x-systime")) return QStringLiteral("hh:mm:ss");
      if (is("$-F800") || is("$-x-sysdate")) return QStringLiteral("dddd d mmmm yyyy");
      i = end;
    }
  }
  return QString();
}

// Splits a code at the ';' that are not quoted, escaped or inside brackets.
std::vector<QStringView> splitSections(QStringView code) {
  std::vector<QStringView> out;
  qsizetype start = 0;
  for (qsizetype i = 0; i < code.size(); ++i) {
    const QChar c = code[i];
    if (c == u'"') {
      const qsizetype end = code.indexOf(u'"', i + 1);
      i = end < 0 ? code.size() : end;
    } else if (c == u'\\' || c == u'_' || c == u'*') {
      ++i;
    } else if (c == u'[') {
      i = bracketEnd(code, i);
    } else if (c == u';') {
      out.push_back(code.mid(start, i - start));
      start = i + 1;
    }
  }
  out.push_back(code.mid(start));
  return out;
}

class SectionParser {
 public:
  SectionParser(QStringView text, ImpFmtSection& out) : s_(text), sec_(out) {
    sec_.isDate = sectionIsDate(text);
  }
  void run();

 private:
  void literal(QStringView text);
  void literal(QChar c) { literal(QStringView(&c, 1)); }
  void add(Tok::Kind kind, char16_t ch = 0, uint8_t width = 0);
  void bracket(QStringView inner);
  qsizetype run(QChar c, qsizetype at) const;
  void numberChar(QChar c, qsizetype& i);
  void dateChar(QChar c, qsizetype& i);
  void finishNumber();
  void finishDate();

  QStringView s_;
  ImpFmtSection& sec_;
  std::vector<Tok>& toks() { return sec_.tokens; }
};

void SectionParser::literal(QStringView text) {
  if (text.isEmpty()) return;
  if (!toks().empty() && toks().back().kind == Tok::Literal) {
    toks().back().text += text;
    return;
  }
  Tok t;
  t.text = text.toString();
  toks().push_back(std::move(t));
}

void SectionParser::add(Tok::Kind kind, char16_t ch, uint8_t width) {
  Tok t;
  t.kind = kind;
  t.ch = ch;
  t.width = width;
  toks().push_back(std::move(t));
}

qsizetype SectionParser::run(QChar c, qsizetype at) const {
  qsizetype n = 0;
  while (at + n < s_.size() && s_[at + n].toLower() == c.toLower()) ++n;
  return n;
}

void SectionParser::bracket(QStringView inner) {
  if (inner.isEmpty()) return;
  const QChar c = inner[0];
  if (c == u'<' || c == u'>' || c == u'=') {
    using Op = ImpFmtSection::Op;
    static const struct {
      const char16_t* text;
      Op op;
    } ops[] = {{u"<=", Op::Le}, {u">=", Op::Ge}, {u"<>", Op::Ne},
               {u"<", Op::Lt},  {u">", Op::Gt},  {u"=", Op::Eq}};
    for (const auto& o : ops) {
      const QStringView sym(o.text);
      if (!inner.startsWith(sym)) continue;
      bool ok = false;
      const double bound = inner.mid(sym.size()).trimmed().toDouble(&ok);
      if (ok) {
        sec_.op = o.op;
        sec_.bound = bound;
      }
      return;
    }
    return;
  }
  if (isElapsed(inner)) {
    const QChar l = inner[0].toLower();
    const auto width = static_cast<uint8_t>(std::min<qsizetype>(inner.size(), 30));
    add(l == u'h'   ? Tok::ElapsedHours
        : l == u'm' ? Tok::ElapsedMinutes
                    : Tok::ElapsedSeconds,
        0, width);
    return;
  }
  if (c == u'$') {
    // [$€-40C]: a currency symbol and a locale, which the texts here follow only for Japanese,
    // whose eras the e code counts in: [$-411], [$-ja-JP], or with a calendar and a numeral
    // system in the bytes above 0x411.
    const qsizetype dash = inner.indexOf(u'-');
    literal(inner.mid(1, dash < 0 ? -1 : dash - 1));
    if (dash >= 0) {
      const QStringView locale = inner.mid(dash + 1);
      bool hex = false;
      const uint lcid = locale.toUInt(&hex, 16);
      if ((hex && (lcid & 0xFFFF) == 0x0411) ||
          locale.startsWith(QLatin1StringView("ja"), Qt::CaseInsensitive))
        sec_.japanese = true;
      // The numeral system in the tag's high byte: 0x1B to 0x1D are the Japanese DBNum1 to 3.
      const uint system = hex ? lcid >> 24 : 0;
      if (sec_.japanese && system >= 0x1B && system <= 0x1D)
        sec_.numerals = static_cast<uint8_t>(system - 0x1A);
    }
    return;
  }
  if (inner.size() == 6 && inner.startsWith(QLatin1StringView("DBNum"), Qt::CaseInsensitive) &&
      inner[5] >= u'1' && inner[5] <= u'3') {
    sec_.numerals = static_cast<uint8_t>(inner[5].unicode() - u'0');
    return;
  }
  // Colours ([Red], [Color 12]) and other switches change nothing in a text.
}

void SectionParser::numberChar(QChar c, qsizetype& i) {
  switch (c.unicode()) {
    case u'0':
    case u'#':
    case u'?':
      add(Tok::Digit, c.unicode());
      return;
    case u'.':
      add(Tok::Point, u'.');
      return;
    case u',':
      add(Tok::Comma, u',');  // placed once the section is read: grouping, scaling or text
      return;
    case u'%':
      ++sec_.percents;
      literal(c);
      return;
    case u'@':
      add(Tok::TextPlace);
      sec_.isText = true;
      return;
    case u'E':
    case u'e':
      if (i + 1 < s_.size() && (s_[i + 1] == u'+' || s_[i + 1] == u'-') && !sec_.exponent) {
        add(Tok::Exponent, c.unicode());
        toks().back().plus = s_[i + 1] == u'+';
        sec_.exponent = true;
        ++i;
        return;
      }
      break;
    case u'/':
      add(Tok::Slash, u'/');
      if (i + 1 < s_.size() && s_[i + 1] >= u'1' && s_[i + 1] <= u'9') {
        int value = 0;
        while (i + 1 < s_.size() && s_[i + 1].isDigit() && value < 100'000'000)
          value = value * 10 + (s_[++i].unicode() - u'0');
        add(Tok::Denominator);
        toks().back().place = value;
      }
      return;
    default:
      break;
  }
  literal(c);
}

void SectionParser::dateChar(QChar c, qsizetype& i) {
  const QChar l = c.toLower();
  const qsizetype n = run(c, i);
  auto take = [&](Tok::Kind kind, int width) {
    add(kind, 0, static_cast<uint8_t>(width));
    i += n - 1;
  };
  switch (l.unicode()) {
    case u'y':
      return take(Tok::Year, n <= 2 ? 2 : 4);
    case u'e':  // a year of the era, or of the calendar when the section has no era
      return take(Tok::EraYear, n >= 2 ? 2 : 1);
    case u'g':
      return take(Tok::Era, std::min<int>(static_cast<int>(n), 3));
    case u'm':
      return take(Tok::Month, n > 5 ? 4 : static_cast<int>(n));
    case u'd':
      return take(Tok::Day, std::min<int>(static_cast<int>(n), 4));
    case u'h':
      return take(Tok::Hour, std::min<int>(static_cast<int>(n), 2));
    case u's':
      return take(Tok::Second, std::min<int>(static_cast<int>(n), 2));
    case u'a':
      if (startsWithNoCase(s_, i, QLatin1StringView("AM/PM"))) {
        add(Tok::AmPm);
        toks().back().text = QStringLiteral("AM/PM");
        i += 4;
        return;
      }
      if (startsWithNoCase(s_, i, QLatin1StringView("A/P"))) {
        add(Tok::AmPm);
        toks().back().text = s_.mid(i, 3).toString();
        i += 2;
        return;
      }
      break;
    case u'.':
      if (i + 1 < s_.size() && s_[i + 1] == u'0') {
        const qsizetype zeros = run(QLatin1Char('0'), i + 1);
        add(Tok::SubSecond, 0, static_cast<uint8_t>(std::min<qsizetype>(zeros, 3)));
        i += zeros;
        return;
      }
      break;
    case u'@':
      add(Tok::TextPlace);
      sec_.isText = true;
      return;
    default:
      break;
  }
  literal(c);
}

void SectionParser::run() {
  for (qsizetype i = 0; i < s_.size(); ++i) {
    const QChar c = s_[i];
    if (c == u'"') {
      const qsizetype end = s_.indexOf(u'"', i + 1);
      literal(s_.mid(i + 1, (end < 0 ? s_.size() : end) - i - 1));
      i = end < 0 ? s_.size() : end;
    } else if (c == u'\\') {
      if (i + 1 < s_.size()) literal(s_[++i]);
    } else if (c == u'_') {
      // The room of the next character: one space.
      ++i;
      literal(QLatin1Char(' '));
    } else if (c == u'*') {
      // Fill up to the column width: no width here, so nothing.
      ++i;
    } else if (c == u'[') {
      const qsizetype end = bracketEnd(s_, i);
      bracket(s_.mid(i + 1, end - i - 1));
      i = end;
    } else if (startsWithNoCase(s_, i, QLatin1StringView("General"))) {
      add(Tok::General);
      i += 6;
    } else if (sec_.isDate) {
      dateChar(c, i);
    } else {
      numberChar(c, i);
    }
  }
  // [DBNum1] alone shows the number in General form, in its numerals.
  if (sec_.numerals != 0 && toks().empty()) add(Tok::General);
  if (sec_.isDate)
    finishDate();
  else
    finishNumber();
}

bool isDigitOf(const Tok& t, Tok::Part part) {
  return t.kind == Tok::Digit && t.part == part;
}

Tok literalToken(const QString& text) {
  Tok t;
  t.text = text;
  return t;
}

// The fraction bar: digit places right before it and digit places or a fixed denominator after
// it. The places right before it are the numerator, those before them the whole part. Any other
// bar or number after one is text.
void placeFraction(ImpFmtSection& sec) {
  auto& t = sec.tokens;
  const qsizetype n = qsizetype(t.size());
  qsizetype bar = -1;
  for (qsizetype i = 1; i + 1 < n && bar < 0; ++i)
    if (t[i].kind == Tok::Slash && t[i - 1].kind == Tok::Digit &&
        (t[i + 1].kind == Tok::Digit || t[i + 1].kind == Tok::Denominator))
      bar = i;
  for (qsizetype i = 0; i < n; ++i) {
    if (t[i].kind == Tok::Slash && i != bar) t[i] = literalToken(QStringLiteral("/"));
    if (t[i].kind == Tok::Denominator && i != bar + 1)
      t[i] = literalToken(QString::number(t[i].place));
  }
  if (bar < 0) return;
  sec.fraction = true;
  qsizetype numStart = bar;
  while (numStart > 0 && t[numStart - 1].kind == Tok::Digit) --numStart;
  for (qsizetype i = 0; i < n; ++i) {
    Tok& x = t[i];
    if (x.kind == Tok::Digit)
      x.part = i < numStart ? Tok::Integer : i < bar ? Tok::Numerator : Tok::DenominatorDigits;
    else if (x.kind == Tok::Denominator)
      sec.fixedDenominator = x.place;
    else if (x.kind == Tok::Point)
      x = literalToken(QStringLiteral("."));  // a fraction has no decimals
    else if (x.kind == Tok::Exponent)
      x = literalToken(QString(QChar(x.ch)) + QChar(x.plus ? u'+' : u'-'));
  }
  sec.exponent = false;
}

// Without a fraction: the first point parts the integer places from the decimals, the exponent
// the decimals from the exponent's digits.
void placeDecimals(ImpFmtSection& sec) {
  Tok::Part part = Tok::Integer;
  bool point = false;
  for (Tok& x : sec.tokens) {
    if (x.kind == Tok::Point && !point && part == Tok::Integer) {
      point = true;
      part = Tok::Fraction;
    } else if (x.kind == Tok::Point) {
      x = literalToken(QStringLiteral("."));
    } else if (x.kind == Tok::Exponent) {
      part = Tok::ExponentDigits;
    } else if (x.kind == Tok::Digit) {
      x.part = part;
    }
  }
}

// A comma between two integer places groups the thousands; commas after the number's places
// divide it by a thousand each; any other comma is text.
void placeCommas(ImpFmtSection& sec) {
  auto& t = sec.tokens;
  const qsizetype n = qsizetype(t.size());
  for (qsizetype i = 0; i < n; ++i) {
    if (t[i].kind != Tok::Comma) continue;
    qsizetype end = i;
    while (end < n && t[end].kind == Tok::Comma) ++end;
    const bool afterInteger = i > 0 && isDigitOf(t[i - 1], Tok::Integer);
    const bool afterPlace =
        afterInteger ||
        (i > 0 && (t[i - 1].kind == Tok::Point || isDigitOf(t[i - 1], Tok::Fraction)));
    const bool beforeInteger = end < n && isDigitOf(t[end], Tok::Integer);
    for (qsizetype k = i; k < end; ++k) {
      if (afterInteger && beforeInteger) {
        sec.grouping = true;
        t[k] = literalToken(QString());  // dropped by compact()
      } else if (afterPlace && !beforeInteger && !sec.fraction && !sec.exponent) {
        ++sec.scaleThousands;
        t[k] = literalToken(QString());
      } else {
        t[k] = literalToken(QStringLiteral(","));
      }
    }
    i = end - 1;
  }
}

void numberPlaces(ImpFmtSection& sec) {
  int count[5] = {0, 0, 0, 0, 0};
  for (const Tok& x : sec.tokens)
    if (x.kind == Tok::Digit) ++count[x.part];
  int seen[5] = {0, 0, 0, 0, 0};
  for (Tok& x : sec.tokens) {
    if (x.kind != Tok::Digit) continue;
    const int k = seen[x.part]++;
    const bool fromLeft = x.part == Tok::Fraction || x.part == Tok::DenominatorDigits;
    x.place = fromLeft ? k : count[x.part] - 1 - k;
    if (x.part == Tok::Fraction && x.ch == u'0') sec.fractionZeros = k + 1;
  }
  std::copy(count, count + 5, sec.places);
}

// Adjacent literal texts become one; empty ones go.
void compact(std::vector<Tok>& t) {
  std::vector<Tok> out;
  out.reserve(t.size());
  for (Tok& x : t) {
    if (x.kind == Tok::Literal && x.text.isEmpty()) continue;
    if (x.kind == Tok::Literal && !out.empty() && out.back().kind == Tok::Literal)
      out.back().text += x.text;
    else
      out.push_back(std::move(x));
  }
  t.swap(out);
}

void SectionParser::finishNumber() {
  placeFraction(sec_);
  if (!sec_.fraction) placeDecimals(sec_);
  placeCommas(sec_);
  numberPlaces(sec_);
  compact(toks());
}

// Date codes around which m and mm are minutes rather than months.
bool isDateCode(Tok::Kind k) {
  switch (k) {
    case Tok::Year:
    case Tok::EraYear:
    case Tok::Month:
    case Tok::Day:
    case Tok::Hour:
    case Tok::Minute:
    case Tok::Second:
    case Tok::ElapsedHours:
    case Tok::ElapsedMinutes:
    case Tok::ElapsedSeconds:
      return true;
    default:
      return false;
  }
}

// m or mm is a minute right after an hour or right before a second (texts between them aside).
// e counts the years of the era under a Japanese locale or beside an era, else it is the year.
void SectionParser::finishDate() {
  auto& t = toks();
  const qsizetype n = qsizetype(t.size());
  const bool era = sec_.japanese ||
                   std::any_of(t.begin(), t.end(), [](const Tok& x) { return x.kind == Tok::Era; });
  for (Tok& x : t)
    if (x.kind == Tok::EraYear && !era) {
      x.kind = Tok::Year;
      x.width = 4;
    }
  for (qsizetype i = 0; i < n; ++i) {
    Tok& x = t[i];
    if (x.kind == Tok::AmPm) sec_.twelveHour = true;
    if (x.kind == Tok::SubSecond)
      sec_.subSecondDigits = std::max<int>(sec_.subSecondDigits, x.width);
    if (x.kind == Tok::ElapsedHours || x.kind == Tok::ElapsedMinutes ||
        x.kind == Tok::ElapsedSeconds)
      sec_.elapsed = true;
    if (x.kind != Tok::Month || x.width > 2) continue;
    qsizetype p = i - 1, q = i + 1;
    while (p >= 0 && !isDateCode(t[p].kind)) --p;
    while (q < n && !isDateCode(t[q].kind)) ++q;
    const bool afterHour = p >= 0 && (t[p].kind == Tok::Hour || t[p].kind == Tok::ElapsedHours);
    const bool beforeSecond =
        q < n && (t[q].kind == Tok::Second || t[q].kind == Tok::ElapsedSeconds);
    if (afterHour || beforeSecond) x.kind = Tok::Minute;
  }
  compact(t);
}

std::shared_ptr<const ImpFormatCode> parseCode(const QString& code) {
  auto out = std::make_shared<ImpFormatCode>();
  std::vector<QStringView> parts = splitSections(code);
  if (parts.size() > 4) parts.resize(4);
  std::vector<ImpFmtSection> secs(parts.size());
  for (size_t i = 0; i < parts.size(); ++i) {
    SectionParser(parts[i], secs[i]).run();
    const QString system = systemFormatOf(parts[i]);
    if (system.isNull()) continue;
    ImpFmtSection sec;  // the regional format in place of the code, under the same condition
    SectionParser(system, sec).run();
    sec.op = secs[i].op;
    sec.bound = secs[i].bound;
    secs[i] = std::move(sec);
  }
  // The text section: the fourth, or a last one that shows the text.
  size_t numbers = secs.size();
  if (numbers == 4 || secs.back().isText) {
    out->hasText = true;
    --numbers;
  }
  secs.resize(numbers);
  out->sections = std::move(secs);
  const auto& s = out->sections;
  for (size_t i = 0; i < s.size() && i < 2; ++i)
    if (s[i].op != ImpFmtSection::Op::None) out->conditions = true;
  out->general = code.isEmpty() || s.empty() ||
                 (s.size() == 1 && s[0].op == ImpFmtSection::Op::None && s[0].tokens.size() == 1 &&
                  s[0].tokens[0].kind == Tok::General && s[0].numerals == 0);
  return out;
}

}  // namespace

bool ImpFmtSection::matches(double v) const {
  switch (op) {
    case Op::None:
      return false;
    case Op::Lt:
      return v < bound;
    case Op::Le:
      return v <= bound;
    case Op::Gt:
      return v > bound;
    case Op::Ge:
      return v >= bound;
    case Op::Eq:
      return v == bound;
    case Op::Ne:
      return v != bound;
  }
  return false;
}

std::shared_ptr<const ImpFormatCode> impParseFormat(const QString& code) {
  // Workbooks repeat a handful of codes over their styles, and workbooks of one run share them.
  // The cache is bounded: a hostile file may carry a million codes.
  static std::mutex lock;
  static QHash<QString, std::shared_ptr<const ImpFormatCode>> cache;
  const std::lock_guard<std::mutex> guard(lock);
  if (auto it = cache.constFind(code); it != cache.constEnd()) return *it;
  if (cache.size() >= 4096) cache.clear();
  auto parsed = parseCode(code);
  cache.insert(code, parsed);
  return parsed;
}
