#pragma once
// Number, text and date routines behind the scripts' standard functions, with the platform's
// formats (FloatToStr's 15 significant digits, Format's directives, the regional date and
// decimal settings).

#include <QString>
#include <cstdint>
#include <vector>

namespace ps {

struct FormatSettings {
  QChar decimalSeparator = u',';
  QChar thousandSeparator = u' ';
  QChar dateSeparator = u'/';
  QChar timeSeparator = u':';
  QString shortDateFormat = QStringLiteral("dd/mm/yyyy");
  QString longTimeFormat = QStringLiteral("hh:nn:ss");
  QString currencyString = QStringLiteral("€");
};
FormatSettings& formatSettings();

QString floatToStr(double x);
QString currToStr(int64_t raw);
bool tryStrToInt(const QString& s, int64_t& out);
int64_t strToInt(const QString& s);  // raises "'%s' is not a valid integer value"
bool tryStrToFloat(const QString& s, double& out);
double strToFloat(const QString& s);  // raises "'%s' is not a valid floating point value"
QString boolToText(bool b);           // True / False

// One argument of Format.
struct FmtArg {
  enum Kind { Int, Float, Str, Bool, Ptr } kind = Int;
  int64_t i = 0;
  double d = 0;
  QString s;
};
// FormatFloat: sections "pos;neg;zero", placeholders 0 and #, '.', ',' for thousands, quoted texts.
QString formatFloat(const QString& fmt, double x);
QString formatText(const QString& fmt, const std::vector<FmtArg>& args);

// Dates: days since 1899-12-30, the time of day as the fraction.
bool tryEncodeDate(int y, int m, int d, double& out);
bool tryEncodeTime(int h, int n, int s, int ms, double& out);
void decodeDate(double dt, int& y, int& m, int& d);
void decodeTime(double dt, int& h, int& n, int& s, int& ms);
int dayOfWeek(double dt);  // 1 = Sunday
double nowDateTime();
QString formatDateTime(const QString& fmt, double dt);
QString dateToStr(double dt);
QString dateTimeToStr(double dt);
double strToDate(const QString& s);
int64_t dateTimeToUnix(double dt);
double unixToDateTime(int64_t u);

// Banker's rounding like the platform's Round.
int64_t roundHalfEven(double x);

}  // namespace ps
