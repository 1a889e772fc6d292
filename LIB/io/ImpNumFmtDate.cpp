// The texts of date and time sections: calendar parts, the time of day rounded to the shown
// fraction of a second, and the elapsed hours, minutes and seconds of [h] [m] [s].
#include <QDate>
#include <charconv>
#include <cmath>

#include "ImpDate.h"
#include "ImpNumberText.h"
#include "ImpNumFmt.h"

namespace {

using Tok = ImpFmtToken;

// Indexed by QDate::month() - 1.
const char* const kMonths[] = {"January",   "February", "March",    "April",
                               "May",       "June",     "July",     "August",
                               "September", "October",  "November", "December"};
// Indexed by QDate::dayOfWeek() - 1, which counts Monday as 1 and Sunday as 7.
const char* const kWeekdays[] = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                 "Friday", "Saturday", "Sunday"};

// Appends v in decimal, with leading zeros up to width; a longer number is never cut. For example,
// 7 at width 2 gives "07", and 2024 at width 2 stays "2024".
void pad(QString& out, qint64 v, int width) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  for (auto i = static_cast<int>(r.ptr - buf); i < width; ++i) out += QLatin1Char('0');
  out += QLatin1StringView(buf, r.ptr - buf);
}

// Width 5 gives the first letter, 3 the first three letters, and any other width the full name:
// "September" gives "S", "Sep" or "September".
void name(QString& out, const char* full, int width) {
  const QLatin1StringView n(full);
  out += width == 5 ? n.left(1) : width == 3 ? n.left(3) : n;
}

// Only sections holding one of these kinds need a calendar date. A time-only section skips the
// date and the upper limit on days.
bool showsCalendar(const ImpFmtSection& sec) {
  for (const Tok& t : sec.tokens)
    if (t.kind == Tok::Year || t.kind == Tok::Month || t.kind == Tok::Day || t.kind == Tok::Era ||
        t.kind == Tok::EraYear)
      return true;
  return false;
}

// Returns 10^n, or 1 when n <= 0.
qint64 powerOfTen(int n) {
  qint64 p = 1;
  while (n-- > 0) p *= 10;
  return p;
}

// The parts of a value, rounded to the smallest unit the section shows.
struct Moment {
  // For example, 1.5 days with two sub-second digits gives perSecond 100, perDay 8,640,000 and
  // units 12,960,000.
  qint64 units = 0;  // the whole value in units of the shown fraction of a second
  qint64 perSecond = 1;
  QDate date;
  int hour = 0, minute = 0, second = 0;
  qint64 fraction = 0;
};

}  // namespace

// The whole value is rounded once to the smallest shown unit before it is split. A carry therefore
// moves into the next second, minute or day instead of showing 60. For example, 0.9999999 days
// with no decimals gives 86400 units: 00:00:00 of the next day.
QString impRenderDate(const ImpFmtSection& sec, double value, int dayOffset) {
  const bool calendar = showsCalendar(sec);
  // Past 9999-12-31 there is no date; far durations would overflow the count of units.
  if (!(value < 1e9) || (calendar && value + dayOffset >= 2958466)) return QString();
  Moment m;
  m.perSecond = powerOfTen(sec.subSecondDigits);
  const qint64 perDay = 86400 * m.perSecond;
  m.units = std::llround(value * double(perDay));
  const qint64 secondOfDay = m.units % perDay / m.perSecond;
  m.fraction = m.units % m.perSecond;
  m.hour = static_cast<int>(secondOfDay / 3600);
  m.minute = static_cast<int>(secondOfDay / 60 % 60);
  m.second = static_cast<int>(secondOfDay % 60);
  if (calendar) m.date = kImpDateEpoch.addDays(m.units / perDay + dayOffset);
  QString out;
  out.reserve(24);
  for (const Tok& t : sec.tokens) {
    switch (t.kind) {
      case Tok::Literal:
        out += t.text;
        break;
      case Tok::General:
        out += impGeneralText(value);
        break;
      case Tok::Year:
        // Width 2 keeps the last two digits: 2024 gives "24", and 2005 gives "05".
        pad(out, t.width == 2 ? m.date.year() % 100 : m.date.year(), t.width);
        break;
      case Tok::Era:
        out += impEraText(impJapaneseEra(m.date.year(), m.date.month(), m.date.day()).era, t.width);
        break;
      case Tok::EraYear:
        pad(out, impJapaneseEra(m.date.year(), m.date.month(), m.date.day()).year, t.width);
        break;
      case Tok::Month:
        if (t.width <= 2)
          pad(out, m.date.month(), t.width);
        else
          name(out, kMonths[m.date.month() - 1], t.width);
        break;
      case Tok::Day:
        if (t.width <= 2)
          pad(out, m.date.day(), t.width);
        else
          name(out, kWeekdays[m.date.dayOfWeek() - 1], t.width);
        break;
      case Tok::Hour:
        // In twelve-hour form, hour 0 shows as 12 and hour 13 as 1.
        pad(out, sec.twelveHour ? (m.hour % 12 == 0 ? 12 : m.hour % 12) : m.hour, t.width);
        break;
      case Tok::Minute:
        pad(out, m.minute, t.width);
        break;
      case Tok::Second:
        pad(out, m.second, t.width);
        break;
      case Tok::SubSecond:
        out += impDecimalSeparator();
        // The fraction is held at the section's widest sub-second token. A narrower token drops
        // its trailing digits without rounding: with 3 digits and width 1, 456 shows as 4.
        pad(out, m.fraction / powerOfTen(sec.subSecondDigits - t.width), t.width);
        break;
      case Tok::ElapsedHours:
        // Elapsed parts count the whole value, not the time of day: 1.5 days shows 36 under [h].
        pad(out, m.units / (3600 * m.perSecond), t.width);
        break;
      case Tok::ElapsedMinutes:
        pad(out, m.units / (60 * m.perSecond), t.width);
        break;
      case Tok::ElapsedSeconds:
        pad(out, m.units / m.perSecond, t.width);
        break;
      case Tok::AmPm:
        // AM/PM always shows in capitals. A/P shows the code's own letters at index 0 or 2, in the
        // code's case.
        if (t.text.size() == 5)
          out += QLatin1StringView(m.hour < 12 ? "AM" : "PM");
        else
          out += t.text[m.hour < 12 ? 0 : 2];
        break;
      default:
        break;
    }
  }
  return out;
}
