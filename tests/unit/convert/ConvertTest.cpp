// Text to value and value to text conversions.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "ImpConvert.h"
#include "ImpDate.h"
#include "ImpTypes.h"
#include "TestSupport.h"

namespace {

// Encodes a calendar date for the tables below. tryEncodeDate leaves its output untouched on
// failure (checked in Dates.EncodeAndDecode), so a refused date records a non-fatal failure and
// returns 0, and the caller's comparison fails too.
double day(int y, int m, int d) {
  double v = 0;
  EXPECT_TRUE(tryEncodeDate(y, m, d, v));
  return v;
}

// Returns the EConvertError message, or "no error" when f returns normally, so a missing throw
// shows up as a readable mismatch in EXPECT_EQ. Other exception types are not caught and propagate
// to the test.
QString convertErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const EConvertError& e) {
    return e.message();
  }
  return "no error";
}

// Keeps the decimal separator of one test from leaking into the next.
class DecimalSeparator : public ::testing::Test {
 protected:
  // gtest builds a new fixture for each test, so this reads the separator in force before the body
  // changes it. The destructor runs even when an ASSERT ends the body early.
  DecimalSeparator() : saved_(impDecimalSeparator()) {}
  ~DecimalSeparator() override { setImpDecimalSeparator(saved_); }

 private:
  QChar saved_;
};

}  // namespace

// Letters read as a bijective base 26 in either case: "AZ" is 1*26+26 = 52 and "ZZ" is 26*26+26 =
// 702. Digits alone read as a number. Mixed text, empty text, three letters and non-ASCII give 0.
TEST(ColumnLetters, LettersNumbersAndTheRest) {
  const std::pair<const char*, int> cases[] = {
      {"a", 1},   {"z", 26}, {"aa", 27}, {"AZ", 52}, {"BA", 53}, {"ZZ", 702},
      {"12", 12}, {"7", 7},  {"A1", 0},  {"", 0},    {"AAA", 0}, {"é", 0},
  };
  for (const auto& [text, index] : cases) EXPECT_EQ(ColumnLettersToIndex(text), index) << text;
}

// Unlike the number readers, no whitespace is trimmed here, so " null" is ordinary text.
TEST(NullText, OnlyFourLettersInAnyCase) {
  for (const char* t : {"null", "NULL", "Null", "nULl"}) EXPECT_TRUE(IsNullText(t)) << t;
  for (const char* t : {" null", "null ", "nul", "", "nulls"}) EXPECT_FALSE(IsNullText(t)) << t;
}

// Comma and dot both serve as the decimal point, and spaces, tabs and CR/LF around the number are
// trimmed. Grouped thousands, inner spaces, a percent sign, a bare exponent or a doubled sign give
// null, not an error.
TEST(TextToFloat, Readings) {
  const std::pair<const char*, double> good[] = {
      {"0,5", 0.5},   {"12,5", 12.5}, {" 3.75 ", 3.75}, {"\t3.75\r\n", 3.75}, {"-1e3", -1000},
      {"1.5E2", 150}, {"+2", 2},      {"7", 7},         {"1.5e-3", 0.0015},
  };
  for (const auto& [text, value] : good) {
    const ImpValue v = TextToFloatValue(text);
    ASSERT_EQ(v.kind(), ImpValueKind::Double) << text;
    EXPECT_DOUBLE_EQ(v.doubleValue(), value) << text;
  }
  for (const char* bad : {"NULL", "", "1,234.5", "12 %", "abc", "1e", "--1", "1 2"})
    EXPECT_TRUE(TextToFloatValue(bad).isNull()) << bad;
}

// The short path of the reader must give, to the bit, what Qt's own reading of the text gives
// (the comma taken as the point), and refuse what it refuses.
TEST(TextToFloat, AgreesToTheBitWithQtReading) {
  // Digits appear twice in the alphabet so they dominate the drawn texts. Both separators are
  // present, so many texts carry two of them.
  const QString alphabet = QStringLiteral("0123456789012345678900000.,-+eE");
  testsupport::RandomText random(4242);
  int read = 0;
  for (int round = 0; round < 50000; ++round) {
    const QString text = random.text(alphabet, round % 10 == 0 ? 70 : 20);
    QString asQt = text;
    // Qt reads only '.', so commas become dots first. After that mapping, "plain" rules out any
    // text with more than one separator, e.g. "1,2.3" becomes "1.2.3".
    asQt.replace(QLatin1Char(','), QLatin1Char('.'));
    const bool plain = !asQt.contains(QLatin1Char(' ')) && asQt.count(QLatin1Char('.')) <= 1;
    bool ok = false;
    const double expected = asQt.toDouble(&ok);
    const ImpValue v = TextToFloatValue(text);
    // Only texts the reader accepts are compared here; refusals are matched against Qt only in the
    // edge list below.
    if (v.isNull()) continue;
    ASSERT_TRUE(ok && plain) << text.toStdString();
    const double got = v.doubleValue();
    // memcmp demands the same bit pattern: exact rounding and the same sign of zero, which
    // EXPECT_DOUBLE_EQ would not catch.
    ASSERT_EQ(std::memcmp(&expected, &got, sizeof got), 0) << text.toStdString();
    ++read;
  }
  // Guards against a generator whose texts are nearly all refused, which would make the comparison
  // above empty.
  EXPECT_GT(read, 1000);
  // For these, acceptance and refusal must both match Qt. The list covers negative zero, a leading
  // or trailing point, mantissas past double precision, the smallest normal and subnormal values,
  // and values beyond the range at both ends.
  for (const char* edge : {"0.1", "-0", "-0,0", ".5", "5.", "123456789012345678901234567890.5",
                           "0.000000000000000000000000000000000000000000000000000001", "1e308",
                           "2.2250738585072014e-308", "4.9e-324", "1e400", "1e-400"}) {
    bool ok = false;
    const double expected =
        QString::fromLatin1(edge).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    const ImpValue v = TextToFloatValue(edge);
    ASSERT_EQ(v.isNull(), !ok) << edge;
    const double got = ok ? v.doubleValue() : 0;
    if (ok) {
      EXPECT_EQ(std::memcmp(&expected, &got, sizeof got), 0) << edge;
    }
  }
}

// A leading space is allowed, a trailing one is not. Hex comes after "$", "0x" or "X" and wraps
// into 32 bits, so $FFFFFFFF is -1. Decimal outside the int32 range and hex past 32 bits give
// null.
TEST(TextToInteger, Readings) {
  const std::pair<const char*, int32_t> good[] = {
      {"42", 42},
      {" 42", 42},
      {"-17", -17},
      {"+5", 5},
      {"$FF", 255},
      {"0x10", 16},
      {"X1f", 31},
      {"$FFFFFFFF", -1},
      {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      {"0", 0},
  };
  for (const auto& [text, value] : good) {
    const ImpValue v = TextToIntegerValue(text);
    ASSERT_EQ(v.kind(), ImpValueKind::Int32) << text;
    EXPECT_EQ(v.intValue(), value) << text;
  }
  for (const char* bad :
       {"42 ", "4,2", "4.2", "", "2147483648", "-2147483649", "$100000000", "0x", "$", "null", "a"})
    EXPECT_TRUE(TextToIntegerValue(bad).isNull()) << bad;
}

// Text is trimmed and compared without regard to case. Anything that is not a yes word, empty text
// included, reads as false rather than null; "Vrai" is false. Only "null" gives null.
TEST(TextToBoolean, Readings) {
  for (const char* t : {" OUI ", "x", "Y", "o", "True", "yes", "1", "\toui\n"})
    EXPECT_TRUE(TextToBooleanValue(t).identical(ImpValue::fromBool(true))) << t;
  for (const char* t : {"Vrai", "", "0", "non", "no", "false", "2"})
    EXPECT_TRUE(TextToBooleanValue(t).identical(ImpValue::fromBool(false))) << t;
  EXPECT_TRUE(TextToBooleanValue("null").isNull());
}

// Three shapes are read: yyyymmdd, yyyy-mm-dd and dd/mm/yyyy, each with exact digit counts.
TEST(TextToDate, RecognisedForms) {
  const std::pair<const char*, double> good[] = {
      {"20240229", day(2024, 2, 29)},
      {"2024-03-15", day(2024, 3, 15)},
      {"15/03/2024", day(2024, 3, 15)},
      {"20001231", day(2000, 12, 31)},
  };
  for (const auto& [text, value] : good) {
    const ImpValue v = TextToDateValue(text);
    ASSERT_EQ(v.kind(), ImpValueKind::DateTime) << text;
    EXPECT_EQ(v.dateTime(), value) << text;
  }
  // A text of the wrong shape is null, not an error. The compact form is recognised by its leading
  // 20: "19991231" is no date, while "20ab0101" below is one that fails.
  for (const char* other : {"2024-3-15", "19991231", " 2024-03-15", "2024/03/15", "", "NULL",
                            "15-03-2024", "15.03.2024"})
    EXPECT_TRUE(TextToDateValue(other).isNull()) << other;
  // A recognised shape holding an impossible date throws instead: 29 February in 2023, month 13,
  // day 0, 31 April, year 0.
  for (const char* impossible :
       {"20230229", "2024-13-01", "00/01/2024", "2024-04-31", "15/03/0000", "20ab0101"})
    EXPECT_EQ(convertErrorOf([&] { TextToDateValue(impossible); }),
              "Argument incorrect pour l'encodage de date")
        << impossible;
}

// The split happens at the first dot only; with no dot, the whole text comes first and the rest is
// empty.
TEST(SplitDotted, Parts) {
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"zone.field.old", "zone", "field.old"},
      {".x", "", "x"},
      {"a.", "a", ""},
      {"plain", "plain", ""},
      {"", "", ""},
  };
  for (const auto& [text, first, rest] : cases) {
    const auto [f, r] = SplitDottedName(text);
    EXPECT_EQ(f, first) << text;
    EXPECT_EQ(r, rest) << text;
  }
}

// The null text is checked before the type for every type, and strings are kept verbatim. Bad
// integers and dates throw, while a bad float gives null. iftNull gives an empty value, which is
// distinct from null.
TEST(TextToValue, ByFieldType) {
  EXPECT_TRUE(TextToValue(iftString, "null").isNull());
  EXPECT_TRUE(TextToValue(iftInteger, "NULL").isNull());
  EXPECT_TRUE(TextToValue(iftString, "  a b ").identical(ImpValue::fromText("  a b ")));
  EXPECT_TRUE(TextToValue(iftInteger, " 12").identical(ImpValue::fromInt32(12)));
  EXPECT_TRUE(TextToValue(iftFloat, "1,5").identical(ImpValue::fromDouble(1.5)));
  EXPECT_TRUE(TextToValue(iftFloat, "x").isNull());
  EXPECT_TRUE(TextToValue(iftBoolean, "oui").identical(ImpValue::fromBool(true)));
  EXPECT_TRUE(
      TextToValue(iftDate, "2024-03-15").identical(ImpValue::fromDateTime(day(2024, 3, 15))));
  EXPECT_TRUE(TextToValue(iftNull, "x").isEmpty());
  // The message quotes the text as given, trailing space included.
  EXPECT_EQ(convertErrorOf([] { TextToValue(iftInteger, "abc"); }),
            "'abc' n'est pas une valeur entière correcte");
  EXPECT_EQ(convertErrorOf([] { TextToValue(iftInteger, "3 "); }),
            "'3 ' n'est pas une valeur entière correcte");
  EXPECT_EQ(convertErrorOf([] { TextToValue(iftDate, "2023-02-29"); }),
            "Argument incorrect pour l'encodage de date");
}

// Both integer widths map to iftInteger, double and currency to iftFloat, and both the
// default-constructed and the null value to iftNull.
TEST(ValueKind, EveryKind) {
  EXPECT_EQ(ValueKind(ImpValue::fromText("")), iftString);
  EXPECT_EQ(ValueKind(ImpValue::fromInt32(1)), iftInteger);
  EXPECT_EQ(ValueKind(ImpValue::fromInt64(1)), iftInteger);
  EXPECT_EQ(ValueKind(ImpValue::fromDouble(1)), iftFloat);
  EXPECT_EQ(ValueKind(ImpValue::fromCurrencyRaw(1)), iftFloat);
  EXPECT_EQ(ValueKind(ImpValue::fromBool(true)), iftBoolean);
  EXPECT_EQ(ValueKind(ImpValue::fromDateTime(1)), iftDate);
  EXPECT_EQ(ValueKind(ImpValue()), iftNull);
  EXPECT_EQ(ValueKind(ImpValue::null()), iftNull);
}

// At most 15 significant digits are written, so 0.1+0.2 gives "0,3" and 1/3 gives fifteen 3s.
// Exponent form starts at 1E15 and below 1E-5, with a capital E, no plus sign and no padding.
// 999999999999999.9 rounds up to 1E15.
TEST_F(DecimalSeparator, ValueToTextOfFloats) {
  setImpDecimalSeparator(QLatin1Char(','));
  const std::pair<double, const char*> cases[] = {
      {12.5, "12,5"},
      {0, "0"},
      {-3, "-3"},
      {1e20, "1E20"},
      {1e15, "1E15"},
      {1e14, "100000000000000"},
      {123456789012345.0, "123456789012345"},
      {1234567890123456.0, "1,23456789012346E15"},
      {0.1 + 0.2, "0,3"},
      {1.0 / 3, "0,333333333333333"},
      {0.00001, "0,00001"},
      {0.000015, "0,000015"},
      {1.5e-6, "1,5E-6"},
      {-2.5e-7, "-2,5E-7"},
      {0.0001, "0,0001"},
      {100, "100"},
      {-0.5, "-0,5"},
      {123.456, "123,456"},
      {999999999999999.9, "1E15"},
  };
  for (const auto& [value, text] : cases)
    EXPECT_EQ(ValueToText(ImpValue::fromDouble(value)), text) << value;
  // The raw currency value is scaled by 10000: 123450 becomes 12.345, shown with the current
  // separator.
  EXPECT_EQ(ValueToText(ImpValue::fromCurrencyRaw(123450)), "12,345");
  setImpDecimalSeparator(QLatin1Char('.'));
  EXPECT_EQ(ValueToText(ImpValue::fromDouble(12.5)), "12.5");
  EXPECT_EQ(ValueToText(ImpValue::fromDouble(1.5e-6)), "1.5E-6");
}

// Text is kept verbatim and booleans are written in lowercase English. A date-time loses its time
// of day and prints as yyyy-mm-dd. Null and empty values both give "".
TEST(ValueToText, OtherKinds) {
  EXPECT_EQ(ValueToText(ImpValue::fromText(" a ")), " a ");
  EXPECT_EQ(ValueToText(ImpValue::fromInt32(-42)), "-42");
  EXPECT_EQ(ValueToText(ImpValue::fromInt64(INT64_MIN)), "-9223372036854775808");
  EXPECT_EQ(ValueToText(ImpValue::fromBool(true)), "true");
  EXPECT_EQ(ValueToText(ImpValue::fromBool(false)), "false");
  EXPECT_EQ(ValueToText(ImpValue::fromDateTime(day(2024, 3, 15) + 10.5 / 24)), "2024-03-15");
  // The integer part counts days from 1899-12-30 and the sign does not apply to the fraction, so
  // -1.25 is day -1, 29 December at 06:00.
  EXPECT_EQ(ValueToText(ImpValue::fromDateTime(-1.25)), "1899-12-29");
  EXPECT_EQ(ValueToText(ImpValue::null()), "");
  EXPECT_EQ(ValueToText(ImpValue()), "");
}

// Serial 0 is 1899-12-30, so 1900-01-01 is 2 and 1900-03-01 is 61, with no 29 February 1900. Years
// run from 1 to 9999.
TEST(Dates, EncodeAndDecode) {
  const std::tuple<int, int, int, double> known[] = {
      {1899, 12, 30, 0},    {1899, 12, 29, -1},   {1900, 1, 1, 2},    {1900, 3, 1, 61},
      {2024, 3, 15, 45366}, {2000, 2, 29, 36585}, {1, 1, 1, -693593}, {9999, 12, 31, 2958465},
  };
  for (const auto& [y, m, d, days] : known) {
    double v = 0;
    ASSERT_TRUE(tryEncodeDate(y, m, d, v)) << y << "-" << m << "-" << d;
    EXPECT_EQ(v, days) << y << "-" << m << "-" << d;
    int yy = 0, mm = 0, dd = 0;
    // Before 1899-12-30 the time of day is written after a minus sign: -1.75 is 29 December.
    decodeDate(days < 0 ? days - 0.75 : days + 0.75, yy, mm, dd);
    EXPECT_EQ(std::make_tuple(yy, mm, dd), std::make_tuple(y, m, d)) << days;
  }
  // Each refused date must leave the output at 7, so the caller keeps its previous value.
  double untouched = 7;
  for (const auto& [y, m, d] : {std::tuple{2023, 2, 29},
                                {1900, 2, 29},
                                {0, 1, 1},
                                {10000, 1, 1},
                                {2024, 0, 1},
                                {2024, 13, 1},
                                {2024, 4, 31},
                                {2024, 1, 0}})
    EXPECT_FALSE(tryEncodeDate(y, m, d, untouched)) << y << "-" << m << "-" << d;
  EXPECT_EQ(untouched, 7);
}

// Every serial from -800 to 59999 must decode and re-encode to itself, which covers both signs and
// every leap rule in that span.
TEST(Dates, EveryDayRoundTrips) {
  double prev = 0;
  tryEncodeDate(1899, 12, 31, prev);
  for (double n = -800; n < 60000; n += 1) {
    int y = 0, m = 0, d = 0;
    decodeDate(n, y, m, d);
    // The sentinel makes the equality fail if tryEncodeDate reported success without writing a
    // value.
    double back = -1e9;
    ASSERT_TRUE(tryEncodeDate(y, m, d, back)) << n;
    ASSERT_EQ(back, n);
  }
}

// A time is a fraction of a day. encodeTime returns 0 for an invalid time rather than throwing.
// tryEncodeTime accepts 24:00 as exactly 1.0 but refuses minute 60.
TEST(Times, EncodeAndDecode) {
  EXPECT_DOUBLE_EQ(encodeTime(12, 0, 0, 0), 0.5);
  EXPECT_DOUBLE_EQ(encodeTime(6, 0, 0, 0), 0.25);
  EXPECT_EQ(encodeTime(25, 0, 0, 0), 0.0);
  double t = 0;
  EXPECT_FALSE(tryEncodeTime(10, 60, 0, 0, t));
  EXPECT_TRUE(tryEncodeTime(24, 0, 0, 0, t));
  EXPECT_EQ(t, 1.0);
  int h = 0, m = 0, s = 0, ms = 0;
  // The day part 45366 is ignored: only the fraction is decoded, down to milliseconds.
  decodeTime(45366 + encodeTime(10, 30, 15, 250), h, m, s, ms);
  EXPECT_EQ(std::make_tuple(h, m, s, ms), std::make_tuple(10, 30, 15, 250));
  decodeTime(-1.25, h, m, s, ms);
  EXPECT_EQ(std::make_tuple(h, m, s, ms), std::make_tuple(6, 0, 0, 0));
}

// A line break is neither trimmed nor a letter, at either end.
TEST(ColumnLetters, ALineBreakIsNoLetter) {
  EXPECT_EQ(ColumnLettersToIndex("A\n"), 0);
  EXPECT_EQ(ColumnLettersToIndex("\nA"), 0);
}

// NaN, infinity and serials outside years 1 to 9999 overwrite the outputs with zeros, and
// ValueToText then prints "0000-00-00".
TEST(Dates, NoCalendarDateOutsideTheYears) {
  for (double v : {std::nan(""), HUGE_VAL, -1e9, 3e6}) {
    int y = 1, m = 1, d = 1;
    decodeDate(v, y, m, d);
    EXPECT_EQ(std::make_tuple(y, m, d), std::make_tuple(0, 0, 0)) << v;
  }
  EXPECT_EQ(ValueToText(ImpValue::fromDateTime(1e9)), "0000-00-00");
}

// Only %s and %% are accepted, with a width, '-' for left alignment and a precision. A format
// without %s ignores the argument. %d, a second %s or a trailing lone % throws EConvertError.
TEST(Convert, OneStringFormat) {
  EXPECT_EQ(formatOneString("code %s refusé", "X1"), "code X1 refusé");
  EXPECT_EQ(formatOneString("100%% [%-3s]", "ab"), "100% [ab ]");
  EXPECT_EQ(formatOneString("sans argument", "x"), "sans argument");
  EXPECT_EQ(formatOneString("[%4s]", "ab"), "[  ab]");
  EXPECT_EQ(formatOneString("[%.1s]", "ab"), "[a]");
  EXPECT_THROW(formatOneString("%d", "x"), EConvertError);
  EXPECT_THROW(formatOneString("%s %s", "x"), EConvertError);
  EXPECT_THROW(formatOneString("fin %", "x"), EConvertError);
}
