// Number formats of workbooks: which codes show dates, and the display texts of numbers.
#include <gtest/gtest.h>

#include "ImpConvert.h"
#include "ImpNumFmt.h"
#include "ImpReaders.h"

namespace {

TEST(NumberFormat, DateDetection) {
  const struct {
    const char* code;
    bool date;
  } cases[] = {{"dd/mm/yyyy", true},
               {"General", false},
               {"0.00%", false},
               {"[Red]0.00", false},
               {"\"d\"0", false},
               {"[h]:mm:ss", true},
               {"0.00\\ \"m\"", false},
               {"mm:ss", true},
               {"#,##0 \"€\"", false},
               {"yyyy-mm-dd hh:mm", true},
               {"@", false},
               {"0.00E+00", false},
               {"[$-40C]d mmmm yyyy", true},
               {"0;[Red]-0;\"d\"", false},
               {"General\" kg\"", false},
               {"#,##0.00\" EUR\"", false},
               {"[$-409]h:mm:ss AM/PM;@", true},
               {"[mm]:ss", true},
               {"[h]", true},
               {"\\h0", false},
               {"0.00;@", false},
               {"A/P", true},
               {"\"A/P\"0", false},
               {"[$-F800]", true},
               {"", false}};
  for (const auto& c : cases)
    EXPECT_EQ(impFormatIsDate(QString::fromUtf8(c.code)), c.date) << c.code;
}

TEST(NumberFormat, BuiltinIds) {
  EXPECT_EQ(impBuiltinFormatCode(9), QStringLiteral("0%"));
  EXPECT_TRUE(impFormatIsDate(impBuiltinFormatCode(14)));
  EXPECT_TRUE(impFormatIsDate(impBuiltinFormatCode(22)));
  EXPECT_TRUE(impFormatIsDate(impBuiltinFormatCode(46)));
  EXPECT_FALSE(impFormatIsDate(impBuiltinFormatCode(4)));
  EXPECT_TRUE(impBuiltinFormatCode(200).isEmpty());
}

// The texts under the regional conventions the engine runs with: a decimal comma and a no-break
// space between thousands.
constexpr double kAfternoon = (13 * 3600 + 36 * 60 + 29) / 86400.0;

TEST(NumberFormat, DisplayTexts) {
  setImpDecimalSeparator(QLatin1Char(','));
  setImpGroupSeparator(QChar(0x00A0));
  ImpWorkbook book;
  const struct {
    double value;
    int id;
    const char* code;
    const char* text;
  } cases[] = {
      {0.5, 9, "", "50%"},
      {0.125, -1, "0.00%", "12,50%"},
      {45306, -1, "dd/mm/yyyy", "15/01/2024"},
      {45291 + 13.75 / 24, -1, "dd/mm/yyyy\\ hh:mm:ss", "31/12/2023 13:45:00"},
      {12.5, 0, "", "12,5"},
      {30, 0, "", "30"},
      {3, 2, "", "3,00"},
      {0.25, -1, "h:mm AM/PM", "6:00 AM"},
      {45306, -1, "mmm-yy", "Jan-24"},
      {1.0 / 24 + 30.0 / 86400, -1, "mm:ss", "00:30"},
      // Literals and the letter E stay literal; a quoted text does not make an exponent.
      {6552, -1, "General_)", "6552 "},
      {6552, -1, "General\" kg\"", "6552 kg"},
      {0.15, -1, "#,##0.00\" EUR\"", "0,15 EUR"},
      {1234567.891, 4, "", "1\u00a0234\u00a0567,89"},
      {1234.5, -1, "#,##0.00\\ \"\u20ac\"", "1\u00a0234,50 \u20ac"},
      {1234.5, 44, "", " 1\u00a0234,50 \u20ac "},
      {-1234.5, 43, "", "-1\u00a0234,50   "},
      {0, 42, "", " - \u20ac "},
      // Codes and account numbers keep their zeros and their dashes.
      {123, -1, "00000", "00123"},
      {123456, -1, "000-000", "123-456"},
      {1234567, -1, "#,##0,", "1\u00a0235"},
      {12.3, -1, "#,##0.##", "12,3"},
      {0.94, -1, ".00", ",94"},
      {0, -1, "0.00;-0.00;;@", ""},
      {-2, -1, "0.00;-0.00;;@", "-2,00"},
      {5, -1, ";;;", ""},
      {1.5, 12, "", "1 1/2"},
      {0.00001, 0, "", "1E-05"},
      {1e15, 0, "", "1E+15"},
      {-1.5e20, 0, "", "-1,5E+20"},
      {12345, 11, "", "1,23E+04"},
      {45306, -1, "mmmmm", "J"},
      // 15 significant digits first, then the decimals shown.
      {166330.77499999999, 2, "", "166330,78"},
      {0.285, 2, "", "0,29"},
      // Elapsed time counts every hour; a time-only format shows the time of day.
      {10 + 15.0 / 24 + 10.0 / 1440 + 10.0 / 86400, 46, "", "255:10:10"},
      {45306 + 13.75 / 24, 21, "", "13:45:00"},
      {45306 + 13.75 / 24, 20, "", "13:45"},
      {0.5000001, -1, "h:mm:ss.00", "12:00:00,01"},
      {0.25, -1, "a/p", "a"},
      {0.75, -1, "A/P", "P"},
      // The regional long time and long date, whatever the code after the tag says.
      {kAfternoon, -1, "[$-F400]h:mm:ss\\ AM/PM", "13:36:29"},
      {45306 + kAfternoon, -1, "[$-F800]dddd\\,\\ mmmm\\ dd\\,\\ yyyy", "Monday 15 January 2024"},
      {kAfternoon, -1, "[$-x-systime]h:mm:ss AM/PM", "13:36:29"},
      {45306, -1, "[$-x-sysdate]dddd, mmmm dd, yyyy", "Monday 15 January 2024"},
      {45306, -1, "[$-f800]", "Monday 15 January 2024"},
      {kAfternoon, -1, "[$-40C]h:mm:ss AM/PM", "1:36:29 PM"},
  };
  for (const auto& c : cases) {
    const ImpNumberFormat& f = book.format(book.addFormat(c.id, QString::fromUtf8(c.code)));
    EXPECT_EQ(impFormatNumber(c.value, f, false), QString::fromUtf8(c.text))
        << c.code << " id " << c.id << " on " << c.value;
  }
  // A 1904 workbook counts its days from 1904-01-01.
  const ImpNumberFormat& d = book.format(book.addFormat(14, QString()));
  EXPECT_EQ(impFormatNumber(45306 - 1462, d, true), QStringLiteral("15/01/2024"));
  // Durations and times of day do not move with the date system.
  const ImpNumberFormat& e = book.format(book.addFormat(46, QString()));
  EXPECT_EQ(impFormatNumber(1.5, e, true), QStringLiteral("36:00:00"));
  setImpGroupSeparator(QChar());
}

// The five modern Japanese eras of g, gg, ggg (initial, first character, name), e and ee (the
// year in the era, which a Japanese locale or an era beside it asks for; else e is the year), and
// the numerals of [DBNum1] to [DBNum3], as Excel shows them.
TEST(NumberFormat, JapaneseErasAndNumerals) {
  setImpDecimalSeparator(QLatin1Char(','));
  const char* dateCode = "ggge\"年\"m\"月\"d\"日\"";
  const struct {
    double value;
    const char* code;
    const char* text;
  } cases[] = {
      {44197, dateCode, "令和3年1月1日"},
      {43585, dateCode, "平成31年4月30日"},
      {43586, dateCode, "令和1年5月1日"},
      {32515, dateCode, "昭和64年1月7日"},
      {32516, dateCode, "平成1年1月8日"},
      {9855, dateCode, "大正15年12月24日"},
      {9856, dateCode, "昭和1年12月25日"},
      {4594, dateCode, "明治45年7月29日"},
      {4595, dateCode, "大正1年7月30日"},
      {44197, "g", "R"},
      {44197, "gg", "令"},
      {32516, "gge", "平1"},
      {44197, "[$-411]e", "3"},
      {44197, "[$-411]ee", "03"},
      {44197, "[$-ja-JP]ee/mm/dd", "03/01/01"},
      {44197, "e", "2021"},
      {44197, "[$-40C]e", "2021"},
      {12323, "[DBNum1]", "一万二千三百二十三"},
      {12323, "[DBNum1]General", "一万二千三百二十三"},
      {12323, "[DBNum2]General", "壱萬弐阡参百弐拾参"},
      {12323, "[DBNum3]General", "１万２千３百２十３"},
      {12323, "[$-411][DBNum1]0", "一万二千三百二十三"},
      {12323, "[$-1D000411]General", "１万２千３百２十３"},
      {12323, "[$-1B000411]0", "一万二千三百二十三"},
      {44197, "[$-1030411]ggge", "令和3"},
      {10, "[DBNum1]0", "十"},
      {1000, "[DBNum1]0", "千"},
      {11000, "[DBNum1]0", "一万千"},
      {20050, "[DBNum1]0", "二万五十"},
      {100000000, "[DBNum1]0", "一億"},
      {0, "[DBNum1]0", "〇"},
      {10, "[DBNum2]0", "壱拾"},
      {-12, "[DBNum1]0", "-十二"},
  };
  ImpWorkbook book;
  for (const auto& c : cases) {
    const ImpNumberFormat& f = book.format(book.addFormat(-1, QString::fromUtf8(c.code)));
    EXPECT_EQ(impFormatNumber(c.value, f, false), QString::fromUtf8(c.text))
        << c.code << " on " << c.value;
  }
  EXPECT_TRUE(impFormatIsDate(QStringLiteral("[$-411]e")));
  EXPECT_TRUE(impFormatIsDate(QStringLiteral("ggg")));
  EXPECT_FALSE(impFormatIsDate(QStringLiteral("0.00E+00")));
  EXPECT_FALSE(impFormatIsDate(QStringLiteral("[DBNum1]General")));
}

TEST(NumberFormat, GroupSeparatorIsNeverTheDecimalSeparator) {
  const QChar saved = impDecimalSeparator();
  for (QChar dec : {QLatin1Char(','), QLatin1Char('.')}) {
    setImpDecimalSeparator(dec);
    EXPECT_NE(impGroupSeparator(), dec);
    EXPECT_FALSE(impGroupSeparator().isNull());
  }
  setImpGroupSeparator(QLatin1Char('\''));
  EXPECT_EQ(impFormatNumber(1234567, QStringLiteral("#,##0")), QStringLiteral("1'234'567"));
  setImpGroupSeparator(QChar());
  setImpDecimalSeparator(saved);
}

// A format is parsed once: every style and every workbook that carries the code shares it.
TEST(NumberFormat, ParsedOncePerCode) {
  const QString code = QStringLiteral("#,##0.00\" EUR\";[Red]-#,##0.00\" EUR\"");
  ImpWorkbook a, b;
  const auto& fa = a.format(a.addFormat(-1, code));
  const auto& fb = b.format(b.addFormat(-1, code));
  ASSERT_NE(fa.parsed, nullptr);
  EXPECT_EQ(fa.parsed.get(), fb.parsed.get());
  EXPECT_EQ(impParseFormat(code).get(), fa.parsed.get());
  EXPECT_TRUE(a.format(0).parsed->general);
}

// Codes no writer makes but a damaged or hostile file may carry: each gives a text, never a
// crash, an endless loop or a runaway text.
TEST(NumberFormat, MalformedCodes) {
  setImpDecimalSeparator(QLatin1Char('.'));
  setImpGroupSeparator(QLatin1Char(','));
  const struct {
    const char* code;
    double value;
    const char* text;
  } cases[] = {
      {"\"abc", 5, "abc"},
      {"0\\", 5, "5"},
      {"[", 5, ""},
      {"[>=x]0", 5, "5"},
      {"0;", -5, ""},
      {";;;;;;;", 5, ""},
      {"?/0", 0.5, "1/2"},
      {"# ?/?", 1e300, "1E+300"},
      {"?/?", 1e16, "1E+16"},
      {"0.0E+", 12345, "1.2E+"},
      {"[h]:mm", 1e12, "1000000000000"},
      {"yyyy", 3e6, "3000000"},
      {"yyyy", -1, "-1"},
      {"#,##0.00", -4.9e-324, "-0.00"},
      {"E+0", 5, nullptr},
      {"0,,,,,,,,", 1e300, nullptr},
      {"0.00", 1.7976931348623157e308, nullptr},
      {"?/???????????????????", 0.3, nullptr},
      {"[h]:mm:ss.000", -1e9, nullptr},
  };
  for (const auto& c : cases) {
    const QString text = impFormatNumber(c.value, QString::fromUtf8(c.code));
    if (c.text) {
      EXPECT_EQ(text, QString::fromUtf8(c.text)) << c.code << " on " << c.value;
    }
    EXPECT_LT(text.size(), 400) << c.code;
  }
  setImpDecimalSeparator(QLatin1Char(','));
  setImpGroupSeparator(QChar());
}

}  // namespace
