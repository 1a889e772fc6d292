// Number formats of workbooks: which codes show dates, and the display texts of numbers.
#include <gtest/gtest.h>

#include "ImpConvert.h"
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

TEST(NumberFormat, DisplayTexts) {
  setImpDecimalSeparator(QLatin1Char(','));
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
  };
  for (const auto& c : cases) {
    const ImpNumberFormat& f = book.format(book.addFormat(c.id, QString::fromUtf8(c.code)));
    EXPECT_EQ(impFormatNumber(c.value, f, false), QString::fromUtf8(c.text)) << c.code;
  }
  // A 1904 workbook counts its days from 1904-01-01.
  const ImpNumberFormat& d = book.format(book.addFormat(14, QString()));
  EXPECT_EQ(impFormatNumber(45306 - 1462, d, true), QStringLiteral("15/01/2024"));
}

}  // namespace
