// The zip workbook readers on small packages made in the test: the order the parts are read in and
// the number conversions of the XML scanner.
#include <gtest/gtest.h>

#include <QByteArray>
#include <cstring>
#include <random>

#include "ImpReaders.h"
#include "ImpXmlScan.h"
#include "ReaderTestUtil.h"

namespace {

const QByteArray kWorkbook =
    "<workbook><sheets><sheet name=\"S\" r:id=\"rId1\" xmlns:r=\"r\"/></sheets></workbook>";
const QByteArray kSheet =
    "<worksheet><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row></sheetData></worksheet>";

QByteArray relationship(const QByteArray& id, const QByteArray& type, const QByteArray& target) {
  return "<Relationship Id=\"" + id + "\" Type=\"x/" + type + "\" Target=\"" + target + "\"/>";
}

// Relationships are taken in the order of their file; a hash order made a package with several
// candidates open one time and fail the next.
TEST(XlsxParts, FirstOfficeDocumentInFileOrder) {
  QByteArray rels = "<Relationships>" + relationship("rId1", "officeDocument", "xl/workbook.xml");
  for (int i = 2; i <= 8; ++i)
    rels += relationship("rId" + QByteArray::number(i), "officeDocument",
                         "xl/missing" + QByteArray::number(i) + ".xml");
  rels += "</Relationships>";
  const auto book = ImpWorkbook::loadZip(
      zipOf({{"_rels/.rels", rels},
             {"xl/workbook.xml", kWorkbook},
             {"xl/_rels/workbook.xml.rels",
              "<Relationships>" + relationship("rId1", "worksheet", "worksheets/s.xml") +
                  "</Relationships>"},
             {"xl/worksheets/s.xml", kSheet}}));
  ASSERT_EQ(book->sheetCount(), 1);
  EXPECT_EQ(book->sheet(0)->cell(0, 0)->num, 1.0);
}

TEST(XlsxParts, DamagedPartsReportedInFileOrder) {
  QByteArray rels = "<Relationships>" + relationship("rId1", "worksheet", "worksheets/s.xml") +
                    relationship("rId2", "sharedStrings", "sharedStrings.xml");
  std::vector<std::pair<const char*, QByteArray>> parts;
  std::vector<QByteArray> names;
  for (int i = 3; i <= 9; ++i) names.push_back("xl/styles" + QByteArray::number(i) + ".xml");
  for (int i = 3; i <= 9; ++i) {
    rels += relationship("rId" + QByteArray::number(i), "styles", names[i - 3].mid(3));
    parts.emplace_back(names[i - 3].constData(), "<styleSheet><cellXfs></styleSheet>");
  }
  parts.emplace_back("xl/_rels/workbook.xml.rels", rels + "</Relationships>");
  parts.emplace_back("xl/workbook.xml", kWorkbook);
  parts.emplace_back("xl/worksheets/s.xml", kSheet);
  parts.emplace_back("xl/sharedStrings.xml", "<sst><si><t>a</t></si");
  const QByteArray zip = zipOf(parts);
  try {
    ImpWorkbook::loadZip(zip);
    ADD_FAILURE() << "no error";
  } catch (const EReadError& e) {
    EXPECT_TRUE(e.message().startsWith(QLatin1String("Damaged XML in xl/sharedStrings.xml: ")))
        << e.what();
  }
}

// The shortcut for plain digits must give what Qt's conversion gives, bit for bit, and fail
// where it fails.
TEST(XmlScannerNumbers, SameAsQtConversion) {
  const char* const cases[] = {"0",
                               "-0",
                               "007",
                               "12.5",
                               "-12.7",
                               "0.1",
                               "45291.5729166667",
                               "9007199254740992",
                               "9007199254740993",
                               "0.30000000000000004",
                               "123456789012345678901",
                               "1e5",
                               ".5",
                               "5.",
                               "-.5",
                               "+1",
                               " 1",
                               "1 ",
                               "1,5",
                               "0x10",
                               "inf",
                               "nan",
                               "",
                               "-",
                               ".",
                               "1.2.3",
                               "2147483647",
                               "2147483648",
                               "4294967295",
                               "4294967296",
                               "-2147483648",
                               "1e400",
                               "1e-400",
                               "0.0000000000000000000001",
                               "0.00000000000000000000001"};
  std::vector<QByteArray> inputs(std::begin(cases), std::end(cases));
  std::mt19937_64 rng(7);
  const char alphabet[] = "0123456789.-";
  for (int i = 0; i < 200000; ++i) {
    QByteArray s;
    const int len = 1 + static_cast<int>(rng() % 22);
    for (int k = 0; k < len; ++k) s += alphabet[rng() % (i % 4 == 0 ? 12 : 11)];
    inputs.push_back(s);
  }
  for (int i = 0; i < 50000; ++i)
    inputs.push_back(QByteArray::number(static_cast<double>(rng() % 100000000) / (1 << (i % 20)),
                                        'f', static_cast<int>(rng() % 18)));
  for (const QByteArray& s : inputs) {
    bool ok = false, qtOk = false;
    const double v = ImpXmlScanner::toDouble(s, &ok);
    const double qt = s.trimmed().toDouble(&qtOk);
    ASSERT_EQ(ok, qtOk) << s.constData();
    ASSERT_EQ(std::memcmp(&v, &qt, sizeof v), 0) << s.constData();
    const int qtInt = s.trimmed().toInt(&qtOk);
    ASSERT_EQ(ImpXmlScanner::toInt(s, -7), qtOk ? qtInt : -7) << s.constData();
    ASSERT_EQ(ImpXmlScanner::toUInt(s), s.toUInt()) << s.constData();
  }
}

}  // namespace
