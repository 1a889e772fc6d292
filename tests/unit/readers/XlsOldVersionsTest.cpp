// Excel 2.1 to 4.0 worksheets (BIFF2 to BIFF4): one sheet a file, its records straight in the
// file. Read like the later versions, the sheet named after its file as Excel names it; a chart,
// a macro sheet or an Excel 4.0 workbook is refused for what it is (make_writer_fixtures.py).
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "ImpConvert.h"
#include "ImpImporter.h"
#include "ImpReaders.h"
#include "ReaderTestUtil.h"
#include "TestSupport.h"

namespace {

QString fixture(const char* name) {
  return testsupport::sourceDir() + QStringLiteral("/tests/fixtures/workbooks/") +
         QString::fromLatin1(name);
}

const char* const kFiles[] = {"excel21.xls", "excel40.xls"};

TEST(XlsOldVersions, CellsOfEachVersion) {
  setImpDecimalSeparator(QLatin1Char(','));
  const struct {
    int row, col;
    ImpCellKind kind;
    const char* text;
  } cells[] = {
      {0, 1, ImpCellKind::String, "Durée"},  {1, 0, ImpCellKind::String, "Pub Été"},
      {1, 1, ImpCellKind::Number, "30"},     {1, 2, ImpCellKind::Number, "12,5"},
      {1, 3, ImpCellKind::Boolean, "TRUE"},  {2, 1, ImpCellKind::Number, "-12,7"},
      {2, 3, ImpCellKind::Boolean, "FALSE"}, {3, 0, ImpCellKind::Number, "42,5"},
      {3, 1, ImpCellKind::String, "ab"},     {3, 2, ImpCellKind::Boolean, "TRUE"},
      {3, 3, ImpCellKind::Error, "#DIV/0!"}, {4, 1, ImpCellKind::Number, "15/01/2024"},
  };
  for (const char* file : kFiles) {
    SCOPED_TRACE(file);
    const auto book = ImpWorkbook::load(fixture(file));
    ASSERT_EQ(book->sheetCount(), 1);
    const ImpSheet* s = book->sheet(0);
    EXPECT_EQ(s->name(), QString::fromLatin1(file).section(QLatin1Char('.'), 0, 0));
    EXPECT_EQ(s->lastRow(), 4);
    EXPECT_EQ(s->lastCol(), 3);
    for (const auto& c : cells) {
      SCOPED_TRACE(c.text);
      const ImpCell* cell = s->cell(c.row, c.col);
      ASSERT_NE(cell, nullptr);
      EXPECT_EQ(cell->valueKind(), c.kind);
      EXPECT_EQ(s->text(*cell), QString::fromUtf8(c.text));
    }
    EXPECT_EQ(s->cell(3, 0)->kind, ImpCellKind::Formula);
    EXPECT_TRUE(s->format(*s->cell(4, 1)).date);
  }
}

// LibreOffice shows the same cells, the Booleans under the General format as 1 and 0 where
// Excel (and we) show TRUE and FALSE.
TEST(XlsOldVersions, LibreOfficeShowsTheSameCells) {
  setImpDecimalSeparator(QLatin1Char('.'));
  QStringList files;
  for (const char* f : kFiles) files << fixture(f);
  QTemporaryDir dir;
  QString soffice;
  const QStringList csv = libreOfficeCsv(files, QStringLiteral("MS Excel 4.0"), dir, &soffice);
  SCOPED_TRACE(soffice.toStdString());
  for (qsizetype i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(files[i].toStdString());
    QString ours = sheetAsCsv(*ImpWorkbook::load(files[i])->sheet(0));
    ours.replace(QLatin1String(",TRUE"), QLatin1String(",1"))
        .replace(QLatin1String(",FALSE"), QLatin1String(",0"))
        .replace(QLatin1String(",#DIV/0!"), QLatin1String(",\"#DIV/0!\""));
    EXPECT_EQ(csv[i], ours);
  }
  setImpDecimalSeparator(QLatin1Char(','));
}

TEST(XlsOldVersions, BothEnginesOpenThem) {
  for (impEngine engine : {eeXlsRW, eeCx, eeAuto}) {
    ImpImporter imp;
    {
      ImpReaderSettings r = imp.model().settings();
      r.FileType = ftExcel;
      r.Engine = engine;
      imp.model().SetReaderSettings(r);
    }
    imp.input().OpenFile(fixture("excel40.xls"));
    EXPECT_EQ(imp.status_lastresult, prsOk);
    EXPECT_EQ(imp.input().MaxSheetIndex(), 0);
    ASSERT_NE(imp.input().SelectSheet(0), nullptr);
    imp.currligne = 1;
    EXPECT_EQ(imp.input().GetStringAtPos(1, 0, 0, false).text(), QStringLiteral("Pub Été"));
    EXPECT_EQ(imp.input().GetFloatAtPos(2, 0).asDouble(), 30);
  }
}

// The same file as a chart: what it is and what to do, never "Not a workbook".
TEST(XlsOldVersions, AChartIsRefusedForWhatItIs) {
  QFile f(fixture("excel40.xls"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  QByteArray chart = f.readAll();
  chart[6] = 0x20;  // the BOF's type: a chart
  TempFiles files;
  try {
    ImpWorkbook::load(files.write(QStringLiteral("c.xls"), chart));
    ADD_FAILURE() << "no error";
  } catch (const EReadError& e) {
    EXPECT_EQ(e.message(), QStringLiteral("graphique, feuille de macros ou classeur Excel 2.x à "
                                          "4.0 : enregistrez-le en .xlsx depuis Excel"));
  }
}

}  // namespace
