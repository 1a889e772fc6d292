// Workbooks as particular writers leave them: number formats of .ods data styles, the escapes
// and ISO date-times of .xlsx, and the workbooks that are refused, with the reason they give.
#include <gtest/gtest.h>

#include <QFile>

#include "ImpConvert.h"
#include "ImpReaders.h"
#include "ReaderTestUtil.h"
#include "ImpImporter.h"
#include "ReaderImporterUtil.h"
#include "TestSupport.h"

namespace {

QString fixture(const QString& name) {
  return testsupport::sourceDir() + QStringLiteral("/tests/fixtures/workbooks/") + name;
}

QByteArray fixtureBytes(const QString& name) {
  QFile f(fixture(name));
  f.open(QIODevice::ReadOnly);
  return f.readAll();
}

enum class Read { Float, Boolean, Date, Text };

struct StyleCase {
  int row;  // column B holds the value, column A its name
  Read read;
  double value;  // the typed reader's value (1/0 for a Boolean)
  const char* text = "";
};

constexpr double kDay = 86400;

// One value a row under the format of its name (make_fixtures.py, STYLE_ROWS), read by the
// typed readers of the DevExpress engine: a percentage reads times 100, a Boolean, date or time
// format gives that kind, a currency format a number.
const StyleCase kStyleCases[] = {
    {0, Read::Float, 12.5},
    {1, Read::Float, 50},
    {2, Read::Boolean, 1},
    {3, Read::Boolean, 0},
    {4, Read::Date, 45306},
    {5, Read::Date, 45291 + 13.75 / 24},
    {6, Read::Date, (13 * 3600 + 45 * 60 + 30) / kDay},
    {7, Read::Date, 30.25 / 24},
    {8, Read::Float, 1234.5},
    {9, Read::Float, 12.5},
    {10, Read::Text, 0, "abc"},
};

class DataStyles : public ::testing::TestWithParam<const char*> {};

// The .xlsx written by openpyxl and the .ods that Gnumeric (float cells under percentage styles)
// and LibreOffice (Booleans as TRUE() and FALSE() formulas of float value) make of it.
TEST_P(DataStyles, SameKindsAsTheSameFormatsInXlsx) {
  ImpImporter imp;
  readWith(imp, [&](ImpReaderSettings& r) {
    r.FileType = ftExcel;
    r.Engine = eeCx;
  });
  imp.input().OpenFile(fixture(QString::fromLatin1(GetParam())));
  ASSERT_EQ(imp.status_lastresult, prsOk);
  ASSERT_NE(imp.input().SelectSheet(0), nullptr);
  for (const StyleCase& c : kStyleCases) {
    imp.currligne = c.row;
    SCOPED_TRACE(imp.input().GetStringAtPos(1, 0, 0, false).text().toStdString());
    const ImpValue f = imp.input().GetFloatAtPos(2, 0);
    const ImpValue b = imp.input().GetBooleanAtPos(2, 0);
    const ImpValue d = imp.input().GetDateAtPos(2, 0);
    switch (c.read) {
      case Read::Float:
        ASSERT_FALSE(f.isNull());
        EXPECT_NEAR(f.asDouble(), c.value, 1e-9);
        EXPECT_TRUE(d.isNull() || d.kind() == ImpValueKind::Double);
        break;
      case Read::Boolean:
        EXPECT_EQ(b.boolValue(), c.value != 0);
        EXPECT_TRUE(f.isNull());
        break;
      case Read::Date:
        ASSERT_EQ(d.kind(), ImpValueKind::DateTime);
        EXPECT_NEAR(d.asDouble(), c.value, 1e-7);
        EXPECT_TRUE(f.isNull());
        break;
      case Read::Text:
        EXPECT_EQ(imp.input().GetStringAtPos(2, 0, 0, false).text(), QString::fromLatin1(c.text));
        break;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Writers, DataStyles,
                         ::testing::Values("openpyxl_styles.xlsx", "gnumeric_styles.ods",
                                           "lo_styles.ods"),
                         [](const auto& info) {
                           QString n = QString::fromLatin1(info.param);
                           n.replace(QLatin1Char('.'), QLatin1Char('_'));
                           return n.toStdString();
                         });

// XlsxWriter escapes a carriage return and a control character as Excel does (_x000D_, _x0001_)
// and writes a literal "_x000D_" as _x005F_x000D_, in shared strings and in inline strings.
TEST(XlsxEscapes, SharedAndInlineStringsDecoded) {
  const QString texts[] = {QStringLiteral("a\rb"), QStringLiteral("x\x01y"),
                           QStringLiteral("lit_x000D_eral"), QStringLiteral("plain_text")};
  for (const char* file : {"xlsxwriter_escapes.xlsx", "xlsxwriter_inline_escapes.xlsx"}) {
    const auto book = ImpWorkbook::load(fixture(QString::fromLatin1(file)));
    const ImpSheet* s = book->sheet(0);
    for (int i = 0; i < 4; ++i) {
      const ImpCell* c = s->cell(i, 0);
      ASSERT_NE(c, nullptr) << file << " " << i;
      EXPECT_EQ(c->kind, ImpCellKind::String) << file << " " << i;
      EXPECT_EQ(s->text(*c), texts[i]) << file << " " << i;
    }
  }
}

// openpyxl with iso_dates writes dates as ISO 8601 texts (t="d"): date-time cells with their
// time of day, for both engines; a time alone has no date part.
TEST(XlsxIsoDates, DateTimeCellsWithTheirTimeOfDay) {
  const double dateTime = 45291 + (13 * 3600 + 45 * 60 + 30) / kDay;
  for (impEngine engine : {eeXlsRW, eeCx}) {
    ImpImporter imp;
    readWith(imp, [&](ImpReaderSettings& r) {
      r.FileType = ftExcel;
      r.Engine = engine;
    });
    imp.input().OpenFile(fixture(QStringLiteral("openpyxl_iso_dates.xlsx")));
    ASSERT_NE(imp.input().SelectSheet(0), nullptr);
    imp.currligne = 0;
    const ImpValue d = imp.input().GetDateAtPos(1, 0);
    EXPECT_EQ(d.kind(), engine == eeCx ? ImpValueKind::DateTime : ImpValueKind::Double);
    EXPECT_NEAR(d.asDouble(), dateTime, 1e-7);
    imp.currligne = 1;
    EXPECT_EQ(imp.input().GetDateAtPos(1, 0).asDouble(), 45306);
    EXPECT_EQ(imp.input().GetStringAtPos(1, 0, 0, false).text(), QStringLiteral("15/01/2024"));
    // A time of day written alone is that time on day 0, not midnight.
    imp.currligne = 2;
    EXPECT_NEAR(imp.input().GetDateAtPos(1, 0).asDouble(), (13 * 3600 + 45 * 60 + 10) / kDay, 1e-9);
    EXPECT_EQ(imp.input().GetStringAtPos(1, 0, 0, false).text(), QStringLiteral("13:45:10"));
  }
}

// Excel 2013 and later write a second workbookPr of their own namespace inside extLst, without
// date1904 (<x15:workbookPr chartTrackingRefBase="1"/>): only the workbook's own properties name
// the date system, so serial 100 of a 1904 workbook is 1904-04-10 for the text and the date
// reader.
QByteArray workbookPart(const char* ns, const char* props, const char* extension) {
  return QByteArray("<workbook xmlns=\"") + ns +
         "\" xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">" +
         props + "<sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets>" + extension +
         "</workbook>";
}

TEST(Xlsx1904, OnlyTheWorkbooksOwnPropertiesNameTheDateSystem) {
  const char* main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
  const char* strict = "http://purl.oclc.org/ooxml/spreadsheetml/main";
  const char* excel2013 =
      "<extLst><ext uri=\"{140A7094-0E35-4892-8432-C4D2E57EDEB5}\" "
      "xmlns:x15=\"http://schemas.microsoft.com/office/spreadsheetml/2010/11/main\">"
      "<x15:workbookPr chartTrackingRefBase=\"1\"/></ext></extLst>";
  const char* extension1904 =
      "<extLst><ext uri=\"{x}\" xmlns:x15=\"http://schemas.microsoft.com/office/"
      "spreadsheetml/2010/11/main\"><x15:workbookPr date1904=\"1\"/></ext></extLst>";
  const struct {
    const char* name;
    QByteArray workbook;
    bool date1904;
  } cases[] = {
      {"Excel 2013, 1904", workbookPart(main, "<workbookPr date1904=\"1\"/>", excel2013), true},
      {"Excel 2013, 1900", workbookPart(main, "<workbookPr/>", excel2013), false},
      {"1904 of an extension only", workbookPart(main, "<workbookPr/>", extension1904), false},
      {"Strict namespace", workbookPart(strict, "<workbookPr date1904=\"true\"/>", ""), true},
      {"No namespace", workbookPart("", "<workbookPr date1904=\"1\"/>", excel2013), true},
      {"Another namespace beside the workbook's",
       workbookPart(main,
                    "<workbookPr/><x:workbookPr date1904=\"1\" "
                    "xmlns:x=\"http://schemas.microsoft.com/office/spreadsheetml/2010/11/main\"/>",
                    ""),
       false},
      {"The main namespace under a prefix",
       workbookPart(main,
                    "<m:workbookPr date1904=\"1\" "
                    "xmlns:m=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"/>",
                    ""),
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QByteArray zip = zipOf(
        {{"_rels/.rels",
          "<Relationships><Relationship Id=\"rId1\" Type=\"x/officeDocument\" "
          "Target=\"xl/workbook.xml\"/></Relationships>"},
         {"xl/workbook.xml", c.workbook},
         {"xl/_rels/workbook.xml.rels",
          "<Relationships><Relationship Id=\"rId1\" Type=\"x/worksheet\" "
          "Target=\"s.xml\"/><Relationship Id=\"rId2\" Type=\"x/styles\" "
          "Target=\"styles.xml\"/></Relationships>"},
         {"xl/styles.xml",
          "<styleSheet><numFmts><numFmt numFmtId=\"164\" formatCode=\"yyyy-mm-dd\"/></numFmts>"
          "<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"164\"/></cellXfs></styleSheet>"},
         {"xl/s.xml",
          "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" s=\"1\"><v>100</v></c></row>"
          "</sheetData></worksheet>"}});
    TempFiles files;
    const QString path = files.write(QStringLiteral("w.xlsx"), zip);
    for (impEngine engine : {eeXlsRW, eeCx}) {
      ImpImporter imp;
      readWith(imp, [&](ImpReaderSettings& r) {
        r.FileType = ftExcel;
        r.Engine = engine;
      });
      imp.input().OpenFile(path);
      ASSERT_NE(imp.input().SelectSheet(0), nullptr);
      imp.currligne = 0;
      EXPECT_EQ(imp.input().GetStringAtPos(1, 0, 0, false).text(),
                c.date1904 ? QStringLiteral("1904-04-10") : QStringLiteral("1900-04-09"));
      EXPECT_EQ(imp.input().GetDateAtPos(1, 0).asDouble(), c.date1904 ? 1562 : 100);
    }
  }
}

TEST(RefusedWorkbooks, TheReasonIsSaid) {
  const QByteArray sheet =
      "<worksheet><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row></sheetData></worksheet>";
  // Stored as it is, so that a changed byte fails the CRC check only.
  QByteArray crc = zipOf({{"content.xml", sheet}}, true);
  crc[crc.indexOf("<v>1</v>") + 3] = '2';
  const struct {
    const char* name;
    QByteArray data;
    const char* message;
  } cases[] = {
      {"LibreOffice with a password", fixtureBytes(QStringLiteral("lo_password.ods")),
       "Encrypted OpenDocument workbook: save it without a password"},
      {"Excel with a password", fixtureBytes(QStringLiteral("lo_encrypted_standard_password.xlsx")),
       "Encrypted Excel workbook: save it without a password"},
      {"Excel binary workbook", fixtureBytes(QStringLiteral("excel_binary.xlsb")),
       "classeur binaire Excel (.xlsb) : enregistrez-le en .xlsx depuis Excel"},
      {"CRC failure", crc,
       "Damaged part content.xml in zip archive: CRC check failed (the part's data does not "
       "match its checksum)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.data.isEmpty());
    TempFiles files;
    const QString path = files.write(QStringLiteral("w.bin"), c.data);
    try {
      ImpWorkbook::load(path);
      ADD_FAILURE() << "no error";
    } catch (const EReadError& e) {
      EXPECT_EQ(e.message(), QString::fromUtf8(c.message));
    }
  }
}

}  // namespace
