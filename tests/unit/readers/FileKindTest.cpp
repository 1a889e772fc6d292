// Which engine reads which file, and what a file that is no readable workbook gives.
#include <gtest/gtest.h>

#include <QFile>

#include "ImpImporter.h"
#include "ReaderImporterUtil.h"
#include "ImpReaders.h"
#include "ReaderTestUtil.h"
#include "TestSupport.h"

namespace {

// Reads a workbook fixture from the source tree. A file that cannot be opened yields an empty
// array rather than an error, since readAll on an unopened QFile returns nothing.
QByteArray fixtureBytes(const char* name) {
  QFile f(testsupport::sourceDir() + QStringLiteral("/tests/fixtures/workbooks/") +
          QString::fromLatin1(name));
  f.open(QIODevice::ReadOnly);
  return f.readAll();
}

// The mixed-case names a.Xlsx and c.XLS are still read as workbooks. A workbook given to a text
// filter goes to xlsEngine, except the .ods, which goes to eeCx even when xlsEngine is eeXlsRW.
// Under a workbook filter Engine itself is used, so eeXlsRW reads the .ods. eeAuto, as Engine or
// as xlsEngine, gives eeCx for these files, and the CSV keeps its text engine.
TEST(FileKind, EngineChosenPerFile) {
  TempFiles files;
  const QString xlsx = files.write(QStringLiteral("a.Xlsx"), fixtureBytes("lo.xlsx"));
  const QString ods = files.write(QStringLiteral("b.ods"), fixtureBytes("lo.ods"));
  const QString xls = files.write(QStringLiteral("c.XLS"), fixtureBytes("lo.xls"));
  const QString csv = files.write(QStringLiteral("d.csv"), "a;b\n");
  const QString xltx = files.write(QStringLiteral("e.xltx"), fixtureBytes("openpyxl.xlsx"));
  const struct {
    impFileType filter;
    impEngine engine, xlsEngine;
    QString file;
    impFileType realType;
    impEngine fileEngine;
  } cases[] = {
      {ftCSV, eeFileRead, eeCx, xlsx, ftExcel, eeCx},
      {ftCSV, eeFileRead, eeXlsRW, xlsx, ftExcel, eeXlsRW},
      {ftFix, eeMemoryMap, eeXlsRW, xls, ftExcel, eeXlsRW},
      {ftCSV, eeFileRead, eeXlsRW, ods, ftExcel, eeCx},
      {ftExcel, eeXlsRW, eeCx, ods, ftExcel, eeXlsRW},
      {ftExcel, eeAuto, eeCx, xlsx, ftExcel, eeCx},
      {ftCSV, eeStreamReader, eeCx, csv, ftCSV, eeStreamReader},
      {ftCSV, eeFileRead, eeAuto, xltx, ftExcel, eeCx},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file.toStdString());
    ImpImporter imp;
    readWith(imp, [&](ImpReaderSettings& r) {
      r.FileType = c.filter;
      r.Engine = c.engine;
      r.xlsEngine = c.xlsEngine;
    });
    imp.input().OpenFile(c.file);
    EXPECT_EQ(imp.input().RealFileType(), c.realType);
    EXPECT_EQ(imp.input().Engine(), c.fileEngine);
    EXPECT_EQ(imp.input().MaxSheetIndex(), c.realType == ftExcel ? 1 : 0);
    if (c.realType == ftExcel) {
      EXPECT_EQ(imp.input().csvDelim(), QChar(0));  // no detection on workbooks
    }
  }
}

// The engine a workbook switched to does not carry over. After the .xlsx is read with eeCx, the
// CSV goes back to the filter's eeMemoryMap, has sheet index 0 and gets ';' as its delimiter.
TEST(FileKind, NextFileStartsAgainFromTheFilterEngine) {
  TempFiles files;
  const QString xlsx = files.write(QStringLiteral("a.xlsx"), fixtureBytes("lo.xlsx"));
  const QString csv = files.write(QStringLiteral("d.csv"), "a;b\n");
  ImpImporter imp;
  readWith(imp, [&](ImpReaderSettings& r) {
    r.FileType = ftCSV;
    r.Engine = eeMemoryMap;
  });
  imp.input().OpenFile(xlsx);
  EXPECT_EQ(imp.input().Engine(), eeCx);
  imp.input().OpenFile(csv);
  EXPECT_EQ(imp.input().RealFileType(), ftCSV);
  EXPECT_EQ(imp.input().Engine(), eeMemoryMap);
  EXPECT_EQ(imp.input().MaxSheetIndex(), 0);
  EXPECT_EQ(imp.input().csvDelim(), QLatin1Char(';'));
}

// Files that no workbook reader can read, each with the start of the reason it gives. The
// bytes are made when the test runs: the fixtures are not at hand when tests are listed.
struct Damaged {
  // Used as the test-name suffix and as the key damagedBytes chooses the bytes by.
  const char* name;
  // Start of the EReadError message expected from each workbook engine.
  const char* reason;
};

// Empty content and CSV text share the non-workbook reason, and the four OLE2 cases are damaged in
// different ways yet share one reason prefix.
const Damaged kDamaged[] = {
    {"NotAWorkbook", "Not a workbook"},      {"Empty", "Not a workbook"},
    {"TruncatedZip", "Damaged zip archive"}, {"CorruptDeflate", "Damaged"},
    {"TruncatedOle2", "Damaged OLE2"},       {"BadDirectorySector", "Damaged OLE2"},
    {"Ole2HeaderOnly", "Damaged OLE2"},      {"MiniStreamCutShort", "Damaged OLE2"},
};

QByteArray damagedBytes(const QByteArray& name) {
  // Both fixtures are read on every call, even when the case uses neither.
  const QByteArray xlsx = fixtureBytes("lo.xlsx");
  const QByteArray xls = fixtureBytes("lo.xls");
  if (name == "NotAWorkbook") return "Titre;Durée\n";
  if (name == "Empty") return {};
  if (name == "TruncatedZip") return xlsx.left(xlsx.size() / 2);
  if (name == "CorruptDeflate") {
    QByteArray flipped = xlsx;
    // Flips bits in bytes 200 to 399, bounded by the size so a short fixture is not overrun.
    for (qsizetype i = 200; i < 400 && i < flipped.size(); ++i)
      flipped[i] = static_cast<char>(flipped[i] ^ 0x5A);
    return flipped;
  }
  if (name == "TruncatedOle2") return xls.left(600);
  // A file that ends in its mini stream may lack the unused end of a mini sector, never the
  // bytes of a stream.
  if (name == "MiniStreamCutShort")
    return fixtureBytes("xls_mini_short_last_sector.xls").chopped(20);
  if (name == "BadDirectorySector") {
    QByteArray bad = xls;
    bad[0x30] = '\x7F';  // first directory sector far outside the file
    bad[0x31] = '\x7F';
    return bad;
  }
  // Any other name, in the list only Ole2HeaderOnly, gets the first 512 bytes of the .xls.
  return xls.left(512);
}

class DamagedWorkbooks : public ::testing::TestWithParam<Damaged> {};

TEST_P(DamagedWorkbooks, LoadErrorForEachEngine) {
  TempFiles files;
  // The name ends in .xlsx whatever the bytes, so OLE2 and text content reach the workbook readers
  // under that name.
  const QString path = files.write(QStringLiteral("bad.xlsx"), damagedBytes(GetParam().name));
  // An empty .xls fixture would turn several cases into near-empty files and hide a missing
  // fixture, so the test stops first.
  ASSERT_FALSE(fixtureBytes("lo.xls").isEmpty());
  // Each workbook engine must throw EReadError with a message starting with the case's reason. It
  // must record prsFileLoadError with a non-empty last error and leave the sheet index at 0. No
  // exception at all counts as a failure.
  for (impEngine engine : {eeXlsRW, eeCx}) {
    ImpImporter imp;
    readWith(imp, [&](ImpReaderSettings& r) {
      r.FileType = ftExcel;
      r.Engine = engine;
    });
    try {
      imp.input().OpenFile(path);
      ADD_FAILURE() << "no error";
    } catch (const EReadError& e) {
      EXPECT_TRUE(e.message().startsWith(QLatin1String(GetParam().reason))) << e.what();
    }
    EXPECT_EQ(imp.status_lastresult, prsFileLoadError);
    EXPECT_FALSE(imp.status_lasterror.isEmpty());
    EXPECT_EQ(imp.input().MaxSheetIndex(), 0);
  }
  // eeAuto reports both engines in one EImporterException. Both %1 places take the same
  // status_lasterror, so the expected text repeats the last error for cx and for xlsrw.
  ImpImporter automatic;
  readWith(automatic, [&](ImpReaderSettings& r) {
    r.FileType = ftExcel;
    r.Engine = eeAuto;
  });
  try {
    automatic.input().OpenFile(path);
    ADD_FAILURE() << "no error";
  } catch (const EImporterException& e) {
    EXPECT_EQ(
        e.message(),
        QStringLiteral("XLS readfile : no filter suitable : cx=%1, xlsrw=%1. \nTry opening the "
                       "file in Excel and save it from there")
            .arg(automatic.status_lasterror));
  }
  EXPECT_EQ(automatic.status_lastresult, prsFileLoadError);
}

// Names each instance after its Damaged name, such as
// Files/DamagedWorkbooks.LoadErrorForEachEngine/Empty.
INSTANTIATE_TEST_SUITE_P(Files, DamagedWorkbooks, ::testing::ValuesIn(kDamaged),
                         [](const auto& info) { return std::string(info.param.name); });

// A sheet that claims a huge dimension, and cells far out: the reader keeps what is there.
TEST(LyingSheets, DimensionIsNotTrusted) {
  // The dimension claims the whole sheet, but only two cells exist: A1 and XFD1048576, the last
  // cell of the grid.
  const QByteArray sheet =
      "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><dimension "
      "ref=\"A1:XFD1048576\"/>"
      "<sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row><row r=\"1048576\"><c "
      "r=\"XFD1048576\" t=\"inlineStr\">"
      "<is><t>end</t></is></c></row></sheetData></worksheet>";
  // zipOf builds an archive from name and content pairs; the relationship target here is an
  // absolute path.
  const auto book =
      ImpWorkbook::loadZip(zipOf({{"xl/workbook.xml",
                                   "<workbook><sheets><sheet name=\"S\" r:id=\"rId1\" "
                                   "xmlns:r=\"r\"/></sheets></workbook>"},
                                  {"xl/_rels/workbook.xml.rels",
                                   "<Relationships><Relationship Id=\"rId1\" Type=\"x/worksheet\" "
                                   "Target=\"/xl/worksheets/s.xml\"/></Relationships>"},
                                  {"xl/worksheets/s.xml", sheet}}));
  const ImpSheet* s = book->sheet(0);
  // Rows and columns are 0-based, so row 1048576 is 1048575 and column XFD is 16383. cellCount 2
  // shows that nothing was filled in between.
  EXPECT_EQ(s->lastRow(), 1048575);
  EXPECT_EQ(s->lastCol(), 16383);
  EXPECT_EQ(s->cellCount(), 2u);
  EXPECT_EQ(s->text(*s->cell(1048575, 16383)), QStringLiteral("end"));
  // A row inside the claimed dimension but without cells gives nullptr.
  EXPECT_EQ(s->cell(1000, 0), nullptr);
  // Row 2000000 lies past 1048576 rows, and loading this book must raise EReadError.
  const QByteArray beyond =
      "<worksheet><sheetData><row r=\"2000000\"><c><v>1</v></c></row></sheetData></worksheet>";
  EXPECT_THROW(ImpWorkbook::loadZip(
                   zipOf({{"xl/workbook.xml",
                           "<workbook><sheets><sheet name=\"S\" id=\"rId1\"/></sheets></workbook>"},
                          {"xl/_rels/workbook.xml.rels",
                           "<Relationships><Relationship Id=\"rId1\" Type=\"x/worksheet\" "
                           "Target=\"worksheets/s.xml\"/></Relationships>"},
                          {"xl/worksheets/s.xml", beyond}})),
               EReadError);
}

TEST(LyingSheets, OdsRepeatsAreBounded) {
  // A whole sheet of repeated empty rows costs nothing; repeated content stops at the cap.
  const QByteArray head =
      "<office:document-content xmlns:office=\"o\" xmlns:table=\"t\" xmlns:text=\"x\"><office:body>"
      "<office:spreadsheet><table:table table:name=\"S\">";
  const QByteArray tail =
      "</table:table></office:spreadsheet></office:body></office:document-content>";
  // 1048575 empty rows of 16384 empty cells each, then a row with one float cell of 2. The last
  // row lands at index 1048575 and only one cell is stored.
  const QByteArray empty =
      head +
      "<table:table-row table:number-rows-repeated=\"1048575\"><table:table-cell "
      "table:number-columns-repeated=\"16384\"/></table:table-row>"
      "<table:table-row><table:table-cell office:value-type=\"float\" office:value=\"2\">"
      "<text:p>2</text:p></table:table-cell></table:table-row>" +
      tail;
  auto book = ImpWorkbook::loadZip(zipOf(
      {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"}, {"content.xml", empty}}));
  EXPECT_EQ(book->sheet(0)->lastRow(), 1048575);
  EXPECT_EQ(book->sheet(0)->cellCount(), 1u);
  // 1000000 rows of 16384 cells each holding 1, far more than the cap of 100000 set below.
  const QByteArray full =
      head +
      "<table:table-row table:number-rows-repeated=\"1000000\"><table:table-cell "
      "table:number-columns-repeated=\"16384\" office:value-type=\"float\" office:value=\"1\"/>"
      "</table:table-row>" +
      tail;
  // The cap is set through a static function, so it is saved and restored for the tests that
  // follow.
  const size_t saved = ImpWorkbook::maxCells();
  ImpWorkbook::setMaxCells(100000);
  EXPECT_THROW(ImpWorkbook::loadZip(zipOf({{"content.xml", full}})), EReadError);
  ImpWorkbook::setMaxCells(saved);
}

}  // namespace

namespace {

// An Excel binary workbook given to a text filter is refused at once for what it is, by either
// workbook engine, never read as lines that hold no headers.
TEST(FileKind, BinaryWorkbookRefusedByATextFilter) {
  TempFiles files;
  // The name has an accented letter and an upper-case .XLSB extension.
  const QString xlsb =
      files.write(QStringLiteral("relevé.XLSB"), fixtureBytes("excel_binary.xlsb"));
  // The expected refusal, compared whole against status_lasterror and as a substring of the
  // MessageError text.
  const QString message =
      QStringLiteral("classeur binaire Excel (.xlsb) : enregistrez-le en .xlsx depuis Excel");
  // The refusal is the same for every xlsEngine, eeAuto included.
  for (impEngine xlsEngine : {eeXlsRW, eeCx, eeAuto}) {
    ImpImporter imp;
    {
      // The settings are copied from the model, edited and set back through SetReaderSettings.
      ImpReaderSettings r = imp.model().settings();
      r.FileType = ftCSV;
      r.Engine = eeFileRead;
      r.xlsEngine = xlsEngine;
      imp.model().SetReaderSettings(r);
    }
    try {
      imp.input().OpenFile(xlsb);
      ADD_FAILURE() << "no error";
    } catch (const MessageError& e) {
      EXPECT_TRUE(e.message().contains(message)) << e.what();
    }
    // The file is still classed as a workbook even though the filter is a text one.
    EXPECT_EQ(imp.input().RealFileType(), ftExcel);
    EXPECT_EQ(imp.status_lastresult, prsFileLoadError);
    EXPECT_EQ(imp.status_lasterror, message);
  }
}

}  // namespace
