// OpenDocument data styles as number formats of the .xlsx language: the elements of a data style
// (number:number, number:day, number:text...) become the codes Excel writes for the same display,
// and the styles its conditions name become the sections of the code.
#include "ImpOdsStyles.h"

#include <QLocale>

#include "ImpWorkbookLimits.h"
#include "ImpLimits.h"
#include "ImpReaders.h"
#include "ImpXmlScan.h"

namespace {

// A text of the style as a literal of the format code; in a percentage style its "%" stays bare,
// since there it is the sign that the value is shown a hundred times larger.
QString literal(const QString& text, bool percentStyle) {
  QString out;
  QString run;
  const auto flush = [&] {
    if (run.isEmpty()) return;
    out += QLatin1Char('"') + run + QLatin1Char('"');
    run.clear();
  };
  for (const QChar c : text) {
    if (c == QLatin1Char('%') && percentStyle) {
      flush();
      out += c;
    } else if (c != QLatin1Char('"')) {
      run += c;
    }
  }
  flush();
  return out;
}

bool isLong(const ImpXmlScanner& x) {
  return x.rawAttribute("number:style") == "long";
}

int intAttribute(const ImpXmlScanner& x, const char* name, int fallback, int lo, int hi) {
  return std::clamp(ImpXmlScanner::toInt(x.rawAttribute(QByteArrayView(name)), fallback), lo, hi);
}

// The digits of a number element: "#,##0.00", "0.0#" (fewer decimals shown when they are 0),
// scaled by thousands with trailing commas; a number element with no decimals said at all is the
// writer's General format (LibreOffice's "Standard").
QString numberCode(const ImpXmlScanner& x, bool numberStyle) {
  const bool grouping = x.rawAttribute("number:grouping") == "true";
  const QByteArrayView places = x.rawAttribute("number:decimal-places");
  if (places.isNull() && numberStyle && !grouping) return QStringLiteral("General");
  const int decimals = intAttribute(x, "number:decimal-places", 0, 0, 30);
  const int shown = intAttribute(x, "number:min-decimal-places", decimals, 0, decimals);
  const int minInt = intAttribute(x, "number:min-integer-digits", 1, 0, 30);
  QString code = grouping ? QStringLiteral("#,##") : QString();
  code += minInt == 0 ? QStringLiteral("#") : QString(minInt, QLatin1Char('0'));
  if (decimals > 0)
    code += QLatin1Char('.') + QString(shown, QLatin1Char('0')) +
            QString(decimals - shown, QLatin1Char('#'));
  bool ok = false;
  double factor = ImpXmlScanner::toDouble(x.rawAttribute("number:display-factor"), &ok);
  for (int k = 0; ok && factor >= 1000 && k < 4; ++k, factor /= 1000) code += QLatin1Char(',');
  return code;
}

QString fractionCode(const ImpXmlScanner& x) {
  const int minInt = intAttribute(x, "number:min-integer-digits", 0, 0, 30);
  const int numerator = intAttribute(x, "number:min-numerator-digits", 1, 1, 9);
  const int denominator = intAttribute(x, "number:min-denominator-digits", 1, 1, 9);
  const int fixed = intAttribute(x, "number:denominator-value", 0, 0, 999999);
  QString code = minInt == 0 ? QStringLiteral("#") : QString(minInt, QLatin1Char('0'));
  code += QLatin1Char(' ') + QString(numerator, QLatin1Char('?')) + QLatin1Char('/');
  code += fixed > 0 ? QString::number(fixed) : QString(denominator, QLatin1Char('?'));
  return code;
}

// The date separator of a language ("de-DE" writes 11.11.14): the first mark of its short date.
QChar dateSeparatorOf(const QString& language) {
  if (language.isEmpty()) return {};
  const QLocale locale(language);
  if (locale.language() == QLocale::C) return {};
  for (const QChar c : locale.dateFormat(QLocale::ShortFormat))
    if (!c.isLetter() && !c.isSpace() && c != QLatin1Char('\'')) return c;
  return {};
}

QString languageOf(const ImpXmlScanner& x, const char* languageAttr, const char* countryAttr) {
  const QString tag = x.attribute("number:rfc-language-tag");
  if (!tag.isEmpty()) return tag;
  const QString language = x.attribute(QByteArrayView(languageAttr));
  if (language.isEmpty()) return {};
  const QString country = x.attribute(QByteArrayView(countryAttr));
  return country.isEmpty() ? language : language + QLatin1Char('-') + country;
}

struct StyleContext {
  bool percentStyle = false;
  bool numberStyle = false;
  bool elapsedHours = false;
  QChar dateSeparator;  // of a date style's language; null elsewhere
};

// The code of one element of a data style; the empty text for one that shows nothing we read.
QString elementCode(ImpXmlScanner& x, const StyleContext& s) {
  const auto name = x.name();
  if (name == "number") return numberCode(x, s.numberStyle);
  if (name == "scientific-number") {
    const int digits = intAttribute(x, "number:min-exponent-digits", 2, 1, 5);
    return numberCode(x, false) + QStringLiteral("E+") + QString(digits, QLatin1Char('0'));
  }
  if (name == "fraction") return fractionCode(x);
  if (name == "day") return isLong(x) ? QStringLiteral("dd") : QStringLiteral("d");
  if (name == "day-of-week") return isLong(x) ? QStringLiteral("dddd") : QStringLiteral("ddd");
  if (name == "month") {
    if (x.rawAttribute("number:textual") == "true")
      return isLong(x) ? QStringLiteral("mmmm") : QStringLiteral("mmm");
    return isLong(x) ? QStringLiteral("mm") : QStringLiteral("m");
  }
  if (name == "year") return isLong(x) ? QStringLiteral("yyyy") : QStringLiteral("yy");
  if (name == "hours") {
    const QString h = isLong(x) ? QStringLiteral("hh") : QStringLiteral("h");
    return s.elapsedHours ? QLatin1Char('[') + h + QLatin1Char(']') : h;
  }
  if (name == "minutes") return isLong(x) ? QStringLiteral("mm") : QStringLiteral("m");
  if (name == "seconds") {
    const int decimals = intAttribute(x, "number:decimal-places", 0, 0, 9);
    QString code = isLong(x) ? QStringLiteral("ss") : QStringLiteral("s");
    if (decimals > 0) code += QLatin1Char('.') + QString(decimals, QLatin1Char('0'));
    return code;
  }
  if (name == "am-pm") return QStringLiteral("AM/PM");
  if (name == "text-content") return QStringLiteral("@");
  if (name == "fill-character") {
    const QString c = x.elementText();
    return c.isEmpty() ? QString() : QLatin1Char('*') + c.left(1);
  }
  if (name == "text") {
    const QString text = x.elementText();
    if (text.size() == 1 && !s.dateSeparator.isNull() && text[0] == s.dateSeparator)
      return QStringLiteral("/");
    return literal(text, s.percentStyle);
  }
  if (name == "currency-symbol") return literal(x.elementText(), s.percentStyle);
  return QString();
}

bool readsToItsEnd(const ImpXmlScanner& x) {
  return x.nameIs("text") || x.nameIs("currency-symbol") || x.nameIs("fill-character");
}

}  // namespace

ImpOdsDataStyle impReadOdsDataStyle(ImpXmlScanner& x, const QString& documentLanguage) {
  ImpOdsDataStyle style;
  const auto kind = x.name();
  style.boolean = kind == "boolean-style";
  style.text = kind == "text-style";
  StyleContext s;
  s.percentStyle = kind == "percentage-style";
  s.numberStyle = kind == "number-style";
  // A time style that does not wrap its hours at 24 shows elapsed time, as [h] does.
  s.elapsedHours = kind == "time-style" && x.rawAttribute("number:truncate-on-overflow") == "false";
  if (kind == "date-style") {
    const QString own = languageOf(x, "number:language", "number:country");
    s.dateSeparator = dateSeparatorOf(own.isEmpty() ? documentLanguage : own);
  }
  int depth = 1;
  while (depth > 0) {
    const auto t = x.next();
    if (t == ImpXmlScanner::Eof || t == ImpXmlScanner::Error) break;
    if (t == ImpXmlScanner::End) --depth;
    if (t != ImpXmlScanner::Start) continue;
    x.release();
    if (depth == 1 && x.nameIs("map")) {
      style.maps.push_back({x.attribute("style:condition"), x.attribute("style:apply-style-name")});
      x.skipElement();
      continue;
    }
    const bool toEnd = readsToItsEnd(x);
    style.code += elementCode(x, s);
    if (style.code.size() > implimits::kMaxFormatCodeChars)
      throw EReadError(impFormatCodeTooLongMessage());
    // Elements that only carry attributes end on their own; the others are passed over whole.
    if (!toEnd) x.skipElement();
  }
  if (style.boolean)
    style.code = QStringLiteral("\"TRUE\";\"TRUE\";\"FALSE\"");
  else if (style.code.isEmpty())
    style.code = QStringLiteral("General");
  return style;
}

void ImpOdsStyles::readDataStyle(ImpXmlScanner& x) {
  const QString name = x.attribute("style:name");
  ImpOdsDataStyle style = impReadOdsDataStyle(x, language_);
  // The codes declared count as texts of the workbook.
  codeChars_ += style.code.size();
  if (codeChars_ > implimits::kMaxWorkbookTextChars)
    throw EReadError(impWorkbookTextsTooLongMessage());
  if (!name.isEmpty()) dataStyles_.insert(name, std::move(style));
  forget();
}

void ImpOdsStyles::readCellStyle(ImpXmlScanner& x) {
  if (x.rawAttribute("style:family") == "table-cell") {
    cellStyles_.insert(x.attribute("style:name"), {x.attribute("style:data-style-name"),
                                                   x.attribute("style:parent-style-name")});
    forget();
  }
  x.skipElement();
}

void ImpOdsStyles::readDefaultStyle(ImpXmlScanner& x) {
  const bool cells = x.rawAttribute("style:family") == "table-cell";
  int depth = 1;
  while (depth > 0) {
    const auto t = x.next();
    if (t == ImpXmlScanner::Eof || t == ImpXmlScanner::Error) return;
    if (t == ImpXmlScanner::End) --depth;
    if (t != ImpXmlScanner::Start) continue;
    x.release();
    ++depth;
    if (cells && x.nameIs("text-properties")) {
      const QString language = languageOf(x, "fo:language", "fo:country");
      if (!language.isEmpty()) language_ = language;
    }
  }
}

namespace {

// A condition of style:map: "value()" compared with a number; false for any other.
bool parseCondition(QStringView c, QString& op, double& bound) {
  c = c.trimmed();
  if (!c.startsWith(QLatin1String("value()"))) return false;
  c = c.mid(7).trimmed();
  for (const char* o : {">=", "<=", "!=", ">", "<", "="}) {
    if (!c.startsWith(QLatin1String(o))) continue;
    bool ok = false;
    bound = c.mid(qsizetype(std::strlen(o))).trimmed().toDouble(&ok);
    op = QString::fromLatin1(o);
    if (op == QLatin1String("!=")) op = QStringLiteral("<>");
    return ok;
  }
  return false;
}

}  // namespace

QString ImpOdsStyles::fullCode(const ImpOdsDataStyle& style) const {
  if (style.maps.empty()) return style.code;
  QStringList shape;  // the conditions as "op bound", in order
  QStringList codes;
  for (const auto& m : style.maps) {
    QString op;
    double bound = 0;
    const auto it = dataStyles_.constFind(m.style);
    if (it == dataStyles_.constEnd() || !parseCondition(m.condition, op, bound)) continue;
    shape << op + QString::number(bound);
    codes << it->code;
  }
  QStringList sections;
  // The shapes a writer gives the sections of an .xlsx code: positive (or not negative),
  // negative and zero, with the style itself for what is left (the text, in a text style).
  if (shape == QStringList{QStringLiteral(">=0")} ||
      shape == QStringList{QStringLiteral(">0"), QStringLiteral("<0")} ||
      shape == QStringList{QStringLiteral(">0"), QStringLiteral("<0"), QStringLiteral("=0")}) {
    sections = codes;
  } else {
    // Any other conditions: the first two, each with its own, then the style itself.
    for (qsizetype i = 0; i < std::min<qsizetype>(codes.size(), 2); ++i)
      sections << QLatin1Char('[') + shape[i] + QLatin1Char(']') + codes[i];
  }
  if (sections.size() < 3 || style.text) sections << style.code;
  return sections.join(QLatin1Char(';'));
}

ImpOdsStyles::Format ImpOdsStyles::resolve(const QString& cellStyle) {
  QString name = cellStyle;
  // A style without a data style takes its parent's; a loop of parents ends the walk.
  for (int guard = 0; guard < 32; ++guard) {
    const auto it = cellStyles_.constFind(name);
    if (it == cellStyles_.constEnd()) return {};
    if (!it->dataStyle.isEmpty()) {
      const auto ds = dataStyles_.constFind(it->dataStyle);
      if (ds == dataStyles_.constEnd()) return {};
      return {book_.addFormat(-1, fullCode(*ds)), ds->boolean};
    }
    if (it->parent.isEmpty()) return {};
    name = it->parent;
  }
  return {};
}

ImpOdsStyles::Format ImpOdsStyles::format(QByteArrayView cellStyle) {
  if (cellStyle.isEmpty()) return {};
  // Neighbouring cells mostly share their style.
  if (cellStyle == lastName_) return last_;
  const QByteArray key = cellStyle.toByteArray();
  auto it = resolved_.constFind(key);
  if (it == resolved_.constEnd())
    it = resolved_.insert(key, resolve(ImpXmlScanner::decode(cellStyle)));
  lastName_ = key;
  last_ = *it;
  return last_;
}
