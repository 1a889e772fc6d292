// The Japanese eras of the g and e codes, and the numerals of [DBNum1] to [DBNum3].
#include <algorithm>

#include "ImpNumFmt.h"
#include "ImpNumberText.h"

namespace {

struct Era {
  int year, month, day;  // its first day
  const char16_t* initial;
  const char16_t* first;
  const char16_t* name;
};

// The five modern eras; dates before Meiji's first day are still counted in Meiji.
const Era kEras[] = {
    {1868, 9, 8, u"M", u"明", u"明治"},   {1912, 7, 30, u"T", u"大", u"大正"},
    {1926, 12, 25, u"S", u"昭", u"昭和"}, {1989, 1, 8, u"H", u"平", u"平成"},
    {2019, 5, 1, u"R", u"令", u"令和"},
};

struct Numerals {
  const char16_t* digits;  // 0 to 9
  const char16_t* small;   // ten, hundred, thousand
  const char16_t* large;   // 10^4, 10^8, 10^12
  bool omitOne;            // 十 rather than 一十 before a small unit
};

const Numerals kForms[] = {
    {u"〇一二三四五六七八九", u"十百千", u"万億兆", true},
    {u"零壱弐参四伍六七八九", u"拾百阡", u"萬億兆", false},
    {u"０１２３４５６７８９", u"十百千", u"万億兆", false},
};

// A whole number written with its units: each group of four digits from the right with its
// large unit, each nonzero digit of a group with its small unit.
QString withUnits(QStringView digits, const Numerals& n) {
  while (digits.size() > 1 && digits[0] == u'0') digits = digits.mid(1);
  if (digits.size() > 16) {  // past the units: digit by digit
    QString out;
    for (QChar c : digits) out += QChar(n.digits[c.unicode() - u'0']);
    return out;
  }
  if (digits == u"0") return QString(QChar(n.digits[0]));
  QString out;
  const qsizetype len = digits.size();
  for (qsizetype i = 0; i < len; ++i) {
    const int d = digits[i].unicode() - u'0';
    const qsizetype place = len - 1 - i;  // from the right
    const int small = static_cast<int>(place % 4);
    if (d != 0) {
      if (!(n.omitOne && d == 1 && small > 0)) out += QChar(n.digits[d]);
      if (small > 0) out += QChar(n.small[small - 1]);
    }
    if (small == 0 && place > 0) {
      // The group's large unit, when the group holds a digit.
      const qsizetype from = std::max<qsizetype>(0, i - 3);
      bool any = false;
      for (qsizetype k = from; k <= i; ++k) any = any || digits[k] != u'0';
      if (any) out += QChar(n.large[place / 4 - 1]);
    }
  }
  return out;
}

}  // namespace

ImpEraDate impJapaneseEra(int year, int month, int day) {
  int i = 4;
  while (i > 0) {
    const Era& e = kEras[i];
    if (year > e.year ||
        (year == e.year && (month > e.month || (month == e.month && day >= e.day))))
      break;
    --i;
  }
  return {i, year - kEras[i].year + 1};
}

QString impEraText(int era, int width) {
  const Era& e = kEras[era];
  return QString::fromUtf16(width <= 1 ? e.initial : width == 2 ? e.first : e.name);
}

QString impJapaneseNumerals(const QString& text, int form) {
  const Numerals& n = kForms[std::clamp(form, 1, 3) - 1];
  const QChar point = impDecimalSeparator();
  QString out;
  out.reserve(text.size() * 2);
  bool decimals = false;
  for (qsizetype i = 0; i < text.size();) {
    const QChar c = text[i];
    if (!c.isDigit() || c.unicode() > 0x7F) {
      if (c == point) decimals = true;
      out += c;
      ++i;
      continue;
    }
    qsizetype end = i;
    while (end < text.size() && text[end].unicode() >= u'0' && text[end].unicode() <= u'9') ++end;
    const QStringView run = QStringView(text).mid(i, end - i);
    if (decimals) {
      for (QChar d : run) out += QChar(n.digits[d.unicode() - u'0']);
    } else {
      out += withUnits(run, n);
    }
    i = end;
  }
  return out;
}
