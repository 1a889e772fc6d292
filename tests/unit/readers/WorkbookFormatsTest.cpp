// One sheet written by independent writers (LibreOffice, openpyxl, xlwt, Gnumeric for Excel 95)
// in every workbook format, read through both spreadsheet engines: the same cells whatever the
// file.
#include <gtest/gtest.h>

#include <cmath>

#include "ImpConvert.h"
#include "ImpReaders.h"
#include "ImpImporter.h"
#include "ReaderImporterUtil.h"
#include "TestSupport.h"

namespace {

QString fixture(const QString& name) {
  return testsupport::sourceDir() + QStringLiteral("/tests/fixtures/workbooks/") + name;
}

struct FormatCase {
  const char* file;
  bool hasFormulas;  // written from the LibreOffice source, which holds formula cells
  bool date1904;
};

const FormatCase kFormats[] = {
    {"lo.xlsx", true, false},
    {"lo.xls", true, false},
    // Its structure protected: LibreOffice, like Excel, then encrypts it (RC4) with the default
    // password, which opens it without asking.
    {"lo_protected.xls", true, false},
    {"lo.ods", true, false},
    // lo.xlsx encrypted with Excel's default password, which opens it without asking: by
    // LibreOffice (standard encryption 3.2), and as Excel writes it (agile, standard 4.2).
    {"lo_encrypted_standard.xlsx", true, false},
    {"encrypted_agile.xlsx", true, false},
    {"encrypted_standard42.xlsx", true, false},
    {"openpyxl.xlsx", false, false},
    {"openpyxl1904.xlsx", false, true},
    {"xlwt.xls", false, false},
    {"xlwt1904.xls", false, true},
    // Excel 95 (BIFF5): texts as LABEL records in code page 1252, no shared-string table.
    {"gnumeric95.xls", true, false},
    {"gnumeric95_1904.xls", true, true},
    // The same package with its part names spelled otherwise: xl/ as XL/ and sharedStrings as
    // SharedStrings (the relationships keep the usual spelling), or every slash a backslash.
    {"lo_parts_case.xlsx", true, false},
    {"lo_parts_backslash.xlsx", true, false},
    // The same package with an empty copy of its first sheet under a name that differs only in
    // letter case, after the real one: the name spelled as the relationship spells it is read;
    // with the relationship spelled as neither is, the first of the two.
    {"lo_parts_twice_exact.xlsx", true, false},
    {"lo_parts_twice_first.xlsx", true, false},
    // xlwt's file as other writers leave it, which other readers open: a FORMAT code one
    // character shorter than its length says, a header counting a mini FAT sector without a
    // chain, a BOF record of version 0x0580, a last sector cut short after the stream's end, in
    // a regular stream and in the mini stream (whose size counts whole mini sectors: the file
    // holds the stream's bytes, not the last mini sector's whole room).
    {"xls_format_short.xls", false, false},
    {"xls_minifat_no_chain.xls", false, false},
    {"xls_bof_0580.xls", false, false},
    {"xls_short_last_sector.xls", false, false},
    {"xls_mini_short_last_sector.xls", false, false},
};

class WorkbookFormats : public ::testing::TestWithParam<FormatCase> {
 protected:
  void SetUp() override {
    setImpDecimalSeparator(QLatin1Char(','));
    book = ImpWorkbook::load(fixture(QString::fromLatin1(GetParam().file)));
    ASSERT_EQ(book->sheetCount(), 2);
    sheet = book->sheet(0);
  }
  const ImpCell& at(int row, int col) {
    const ImpCell* c = sheet->cell(row, col);
    if (!c) throw std::runtime_error("no cell");
    return *c;
  }
  std::unique_ptr<ImpWorkbook> book;
  ImpSheet* sheet = nullptr;
};

TEST_P(WorkbookFormats, SheetsAndTexts) {
  EXPECT_EQ(book->sheet(0)->name(), QStringLiteral("Données"));
  EXPECT_EQ(book->sheet(1)->name(), QStringLiteral("Feuil2"));
  EXPECT_EQ(book->date1904(), GetParam().date1904);
  EXPECT_EQ(sheet->lastRow(), 9);
  EXPECT_EQ(sheet->lastCol(), 6);
  const struct {
    int row, col;
    const char* text;
  } texts[] = {{0, 0, "Titre"},      {0, 1, "Durée"}, {1, 0, "Pub Été"},
               {1, 6, "  espace  "}, {2, 6, "00123"}, {9, 0, "bas"}};
  for (const auto& t : texts) {
    SCOPED_TRACE(t.text);
    EXPECT_EQ(at(t.row, t.col).valueKind(), ImpCellKind::String);
    EXPECT_EQ(sheet->text(at(t.row, t.col)), QString::fromUtf8(t.text));
  }
  EXPECT_EQ(sheet->text(*book->sheet(1)->cell(0, 0)), QStringLiteral("x"));
  EXPECT_EQ(sheet->cell(5, 0), nullptr);  // the empty rows hold no cell
  EXPECT_EQ(sheet->cell(1, 7), nullptr);
}

TEST_P(WorkbookFormats, NumbersFormatsAndBooleans) {
  const struct {
    int row, col;
    double value;
    bool percent, date;
  } numbers[] = {{1, 1, 30, false, false},    {1, 2, 12.5, false, false},
                 {1, 3, 0.5, true, false},    {1, 4, 45306, false, true},
                 {2, 1, -12.7, false, false}, {2, 2, 1e6, false, false},
                 {2, 3, 0.125, true, false},  {2, 4, 45291 + 13.75 / 24, false, true}};
  for (const auto& n : numbers) {
    SCOPED_TRACE(testing::Message() << n.row << "," << n.col);
    const ImpCell& c = at(n.row, n.col);
    ASSERT_EQ(c.valueKind(), ImpCellKind::Number);
    const double v = n.date ? sheet->dateSerial(c) : c.num;
    EXPECT_NEAR(v, n.value, 1e-9);
    EXPECT_EQ(sheet->format(c).percent, n.percent);
    EXPECT_EQ(sheet->format(c).date, n.date);
  }
  EXPECT_EQ(at(1, 5).valueKind(), ImpCellKind::Boolean);
  EXPECT_EQ(at(1, 5).num, 1);
  EXPECT_EQ(at(2, 5).valueKind(), ImpCellKind::Boolean);
  EXPECT_EQ(at(2, 5).num, 0);
  EXPECT_EQ(sheet->text(at(1, 4)), QStringLiteral("15/01/2024"));
}

TEST_P(WorkbookFormats, FormulaCachedValues) {
  if (!GetParam().hasFormulas) GTEST_SKIP() << "this writer stores no formula results";
  const ImpCell& n = at(3, 0);
  EXPECT_EQ(n.kind, ImpCellKind::Formula);
  EXPECT_EQ(n.result, ImpCellKind::Number);
  EXPECT_EQ(n.num, 60);
  EXPECT_EQ(at(3, 1).result, ImpCellKind::String);
  EXPECT_EQ(sheet->text(at(3, 1)), QStringLiteral("ab"));
  EXPECT_EQ(at(3, 2).result, ImpCellKind::Boolean);
  EXPECT_EQ(at(3, 2).num, 1);
  EXPECT_EQ(at(3, 3).result, ImpCellKind::Boolean);
  EXPECT_EQ(at(3, 3).num, 0);
  EXPECT_EQ(at(3, 4).valueKind(), ImpCellKind::Error);
  EXPECT_EQ(sheet->text(at(3, 4)), QStringLiteral("#DIV/0!"));
  // LibreOffice writes the Booleans of the source as formulas (and Gnumeric keeps them so).
  EXPECT_EQ(at(1, 5).kind, ImpCellKind::Formula);
}

// The typed readers of both engines on the same file.
TEST_P(WorkbookFormats, TypedReadersOfBothEngines) {
  for (impEngine engine : {eeXlsRW, eeCx}) {
    SCOPED_TRACE(engine == eeXlsRW ? "eeXlsRW" : "eeCx");
    ImpImporter imp;
    readWith(imp, [&](ImpReaderSettings& r) {
      r.FileType = ftExcel;
      r.Engine = engine;
    });
    imp.input().OpenFile(fixture(QString::fromLatin1(GetParam().file)));
    ASSERT_EQ(imp.status_lastresult, prsOk);
    EXPECT_EQ(imp.input().MaxSheetIndex(), 1);
    ASSERT_NE(imp.input().SelectSheet(0), nullptr);
    imp.currligne = 1;
    EXPECT_EQ(imp.input().GetStringAtPos(1, 0, 0, false).text(), QStringLiteral("Pub Été"));
    EXPECT_TRUE(imp.input().GetStringAtPos(1, 0, -2, false).isNull());
    EXPECT_TRUE(imp.input().GetStringAtPos(9, 0, 0, false).isNull());
    EXPECT_EQ(imp.input().GetFloatAtPos(2, 0).asDouble(), 30);
    EXPECT_EQ(imp.input().GetFloatAtPos(4, 0).asDouble(), 50);   // a percentage reads times 100
    EXPECT_TRUE(imp.input().GetBooleanAtPos(6, 0).boolValue());  // a TRUE() formula too
    EXPECT_FALSE(imp.input().GetBooleanAtPos(2, 0).boolValue());
    EXPECT_TRUE(imp.input().GetFloatAtPos(6, 0).isNull());
    EXPECT_FALSE(imp.input().GetBooleanAtPos(9, 0).boolValue());
    EXPECT_TRUE(imp.input().GetFloatAtPos(9, 0).isNull());
    const ImpValue date = imp.input().GetDateAtPos(5, 0);
    if (engine == eeXlsRW) {
      EXPECT_EQ(date.kind(), ImpValueKind::Double);
    } else {
      EXPECT_EQ(date.kind(), ImpValueKind::DateTime);
      EXPECT_TRUE(imp.input().GetFloatAtPos(5, 0).isNull());
    }
    EXPECT_EQ(date.asDouble(), 45306);
    imp.currligne = 2;
    EXPECT_FALSE(imp.input().GetBooleanAtPos(6, 0).boolValue());
    const ImpValue i = imp.input().GetIntegerAtPos(2, 0);
    EXPECT_EQ(i.asDouble(), -12);
    EXPECT_EQ(i.kind(), engine == eeXlsRW ? ImpValueKind::Double : ImpValueKind::Int64);
    EXPECT_EQ(imp.input().GetIntegerAtPos(7, 0).asDouble(), 123);  // the text "00123", converted
    EXPECT_EQ(imp.input().LastColumn(), 7);
    if (GetParam().hasFormulas) {
      imp.currligne = 3;
      EXPECT_EQ(imp.input().GetFloatAtPos(1, 0).asDouble(), 60);
      EXPECT_TRUE(imp.input().GetBooleanAtPos(3, 0).boolValue());
      EXPECT_TRUE(imp.input().GetFloatAtPos(3, 0).isNull());
      EXPECT_EQ(imp.input().GetStringAtPos(2, 0, 0, false).text(), QStringLiteral("ab"));
      EXPECT_TRUE(imp.input().GetFloatAtPos(5, 0).isNull());  // an error result
    }
  }
}

INSTANTIATE_TEST_SUITE_P(AllWriters, WorkbookFormats, ::testing::ValuesIn(kFormats),
                         [](const auto& info) {
                           QString n = QString::fromLatin1(info.param.file);
                           n.replace(QLatin1Char('.'), QLatin1Char('_'));
                           return n.toStdString();
                         });

TEST(WorkbookStrings, SharedStringsOverContinueRecords) {
  auto book = ImpWorkbook::load(fixture(QStringLiteral("sst_continue.xls")));
  const ImpSheet* s = book->sheet(0);
  ASSERT_EQ(s->lastRow(), 599);
  for (int i = 0; i < 600; ++i) {
    const QString expected = QStringLiteral("ligne %1 ").arg(i, 4, 10, QLatin1Char('0')) +
                             QString(20 + i % 37, i % 3 ? QChar(0xE9) : QChar(0x20AC));
    ASSERT_EQ(s->text(*s->cell(i, 0)), expected) << "row " << i;
  }
}

}  // namespace
