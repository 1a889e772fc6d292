// The texts of number cells in workbooks written by independent writers: each row of the
// fixtures holds a format code, a value under it and the text Excel shows for it (checked against
// LibreOffice's rendering when the fixtures were made, make_numfmt_fixtures.py). Every cell read
// as text must show that text, whatever the writer, the file format and the engine.
#include <gtest/gtest.h>

#include "ImpConvert.h"
#include "ImpNumFmt.h"
#include "ImpReaders.h"
#include "ReaderTestUtil.h"
#include "ImpImporter.h"
#include "ReaderImporterUtil.h"
#include "TestSupport.h"

namespace {

QString fixture(const char* name) {
  return testsupport::sourceDir() + QStringLiteral("/tests/fixtures/workbooks/") +
         QString::fromLatin1(name);
}

// The fixtures' texts use the separators of an English system.
class EnglishSeparators : public ::testing::Test {
 protected:
  void SetUp() override {
    decimal_ = impDecimalSeparator();
    setImpDecimalSeparator(QLatin1Char('.'));
    setImpGroupSeparator(QLatin1Char(','));
  }
  void TearDown() override {
    setImpDecimalSeparator(decimal_);
    setImpGroupSeparator(QChar());
  }

 private:
  QChar decimal_;
};

class NumberTexts : public EnglishSeparators, public ::testing::WithParamInterface<const char*> {};

TEST_P(NumberTexts, EveryCellShowsItsText) {
  for (impEngine engine : {eeXlsRW, eeCx}) {
    SCOPED_TRACE(engine == eeXlsRW ? "eeXlsRW" : "eeCx");
    ImpImporter imp;
    readWith(imp, [&](ImpReaderSettings& r) {
      r.FileType = ftExcel;
      r.Engine = engine;
    });
    imp.input().OpenFile(fixture(GetParam()));
    ASSERT_EQ(imp.status_lastresult, prsOk);
    ASSERT_NE(imp.input().SelectSheet(0), nullptr);
    const ImpSheet* sheet =
        engine == eeXlsRW ? imp.input().CurrentSheet() : imp.input().CurrentSheet();
    ASSERT_GE(sheet->lastRow(), 70);
    for (int row = 1; row <= sheet->lastRow(); ++row) {
      imp.currligne = row;
      const QString code = imp.input().GetStringAtPos(1, 0, 0, false).text();
      SCOPED_TRACE(testing::Message() << "row " << row + 1 << ": " << code.toStdString());
      EXPECT_EQ(imp.input().GetStringAtPos(2, 0, 0, false).text(),
                imp.input().GetStringAtPos(3, 0, 0, false).text());
    }
  }
}

INSTANTIATE_TEST_SUITE_P(AllWriters, NumberTexts,
                         ::testing::Values("numfmt_openpyxl.xlsx", "numfmt_xlwt.xls",
                                           "numfmt_lo.xlsx", "numfmt_lo.xls"),
                         [](const auto& info) {
                           QString n = QString::fromLatin1(info.param);
                           n.replace(QLatin1Char('.'), QLatin1Char('_'));
                           return n.toStdString();
                         });

}  // namespace
