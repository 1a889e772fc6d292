#pragma once
// The number-format language of workbook cells, parsed once per format code into sections of
// tokens, and the text a number shows under it.
//
// A code has up to four sections separated by ';' (positive, negative, zero, text), each with an
// optional condition ([>=1000]) and colour ([Red]). A section is a list of tokens: literal texts
// (quoted, escaped, the space of "_x", plain characters), the digit places 0 # ?, the decimal
// point, the exponent, the fraction bar, General, the text place @, and the date and time codes
// with the elapsed [h] [m] [s]. Commas and percent signs are folded into the section's layout
// (grouping, scaling by thousands, times a hundred) when it is parsed.

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

// One token of a section.
struct ImpFmtToken {
  enum Kind : uint8_t {
    Literal,      // text: shown as it stands
    General,      // the number in General form
    Digit,        // a digit place: ch is '0', '#' or '?'; part and place below
    Point,        // the decimal separator of the number
    Exponent,     // the exponent's letter (ch 'E' or 'e'); plus: its sign shown when positive
    Slash,        // the fraction bar
    Denominator,  // a fixed denominator written in the code (place holds its value)
    TextPlace,    // @: the text of a text cell
    Year,         // width 2: two digits, 4: four
    Month,        // width 1, 2: number; 3: short name, 4: full name, 5: first letter
    Day,          // width 1, 2: number; 3: short name of the weekday, 4: full name
    Hour,         // width 1 or 2
    Minute,       // width 1 or 2
    Second,       // width 1 or 2
    SubSecond,    // width: the number of decimals of the second
    ElapsedHours,
    ElapsedMinutes,
    ElapsedSeconds,  // width: the least number of digits
    AmPm,            // text holds the two designators, as "AM/PM" or "a/p"
    Era,             // a Japanese era, width 1: its initial, 2: its first letter, 3: its name
    EraYear,         // the year in its era, width 1 or 2 digits
    Comma,           // a comma not yet placed; none is left once a section is parsed
  };
  enum Part : uint8_t { Integer, Fraction, ExponentDigits, Numerator, DenominatorDigits };

  Kind kind = Literal;
  char16_t ch = 0;
  Part part = Integer;
  bool plus = false;
  uint8_t width = 0;
  // Digit places: from the right for the integer, numerator and exponent parts (0 is the units),
  // from the left for the fraction and denominator parts. A fixed denominator: its value.
  int place = 0;
  QString text;
};

struct ImpFmtSection {
  enum class Op : uint8_t { None, Lt, Le, Gt, Ge, Eq, Ne };
  std::vector<ImpFmtToken> tokens;
  Op op = Op::None;
  double bound = 0;
  bool isDate = false;
  bool isText = false;  // holds @
  bool grouping = false;
  bool exponent = false;
  bool fraction = false;
  int scaleThousands = 0;           // commas that divide by 1000
  int percents = 0;                 // each multiplies by 100
  int places[5] = {0, 0, 0, 0, 0};  // digit places of each part (ImpFmtToken::Part)
  int fractionZeros = 0;            // the decimals up to the last '0' place, always shown
  int fixedDenominator = 0;
  int subSecondDigits = 0;
  bool elapsed = false;
  bool twelveHour = false;
  bool japanese = false;  // under a Japanese locale tag ([$-411]): e is the year of the era
  uint8_t numerals = 0;   // [DBNum1] to [DBNum3]: the number in Japanese numerals

  bool matches(double v) const;
};

struct ImpFormatCode {
  std::vector<ImpFmtSection> sections;  // the number sections (at most three)
  bool hasText = false;                 // a text section follows them
  bool conditions = false;              // the first two sections choose by conditions
  bool general = false;                 // the whole code is General: the fast path
  bool isDate() const { return !sections.empty() && sections.front().isDate; }
};

// Parses a code (any text: a malformed code gives some sections, never an error). Codes are
// cached process-wide: the same code text gives the same parsed form.
std::shared_ptr<const ImpFormatCode> impParseFormat(const QString& code);

// The text of a number under a parsed code. Date sections count days from 1899-12-30, or from
// 1904-01-01 in a workbook of that date system.
QString impRenderNumber(const ImpFormatCode& code, double value, bool date1904);
// The text of a date section for a value >= 0, its calendar days counted from 1899-12-30 plus
// dayOffset (1462 in a workbook that counts from 1904); a null text when no date can show it.
QString impRenderDate(const ImpFmtSection& sec, double value, int dayOffset);
// Japanese eras and numerals (ImpNumFmtJapanese.cpp). The era of a date from 1868 on: its index
// from Meiji (0) to Reiwa (4) and the year within it.
struct ImpEraDate {
  int era = 0;
  int year = 0;
};
ImpEraDate impJapaneseEra(int year, int month, int day);
// g, gg and ggg: the era's Latin initial, its first character, its name.
QString impEraText(int era, int width);
// A number's text in the numerals of [DBNum1] (kanji), [DBNum2] (the formal kanji of deeds) or
// [DBNum3] (full-width digits), with the units ten, hundred, thousand and ten thousand, as Excel
// writes a whole number; digits after the decimal separator are written one by one.
QString impJapaneseNumerals(const QString& text, int form);

// The General text of a number: up to 15 significant digits, a mantissa and an exponent
// ("1E+15", "1E-05") from 10^15 and below 10^-5.
QString impGeneralText(double value);

// The grouping separator of the regional settings, shown for the ',' of "#,##0". By default the
// system's when the system's decimal separator is the one in use; otherwise a no-break space
// beside a decimal comma and a comma beside a decimal point. A host (or a test) may set another
// one; the character 0 goes back to the default.
QChar impGroupSeparator();
void setImpGroupSeparator(QChar c);
