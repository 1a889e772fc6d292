// The texts a workbook may hold: a cell's text (shared, inline, in runs, a paragraph with its
// repeated spaces, a string value) as long as a text line and no longer, counted in characters
// whatever their bytes; and small workbooks whose texts unpack to hundreds of megabytes or to
// gigabytes, which end with their message as their text grows past the limit, the texts of a
// workbook together past their own, while the blanks, comments and other bytes between tags are
// read as they stream. Each of those is read in a child process whose memory is held to 300 MB
// more than the test had, within 30 seconds (two minutes under the sanitizers).
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QFile>
#include <cstdio>

#include "ImpLimits.h"
#include "ImpReaders.h"
#include "ReaderTestUtil.h"

namespace {

using implimits::kMaxLineLength;

constexpr qint64 kMiB = qint64(1) << 20;
// More than the reader once held in 300 MB: a text it kept whole took twice its size or more.
constexpr qint64 kLarge = 256 * kMiB;

const QByteArray kRels =
    "<Relationships><Relationship Id=\"rId1\" Type=\"x/officeDocument\" "
    "Target=\"xl/workbook.xml\"/></Relationships>";
const QByteArray kWorkbookRels =
    "<Relationships><Relationship Id=\"rId1\" Type=\"x/worksheet\" Target=\"s.xml\"/>"
    "<Relationship Id=\"rId2\" Type=\"x/sharedStrings\" Target=\"sst.xml\"/></Relationships>";
const QByteArray kWorkbook =
    "<workbook xmlns:r=\"r\"><sheets><sheet name=\"Relev\xC3\xA9\" r:id=\"rId1\"/></sheets>"
    "</workbook>";
const QByteArray kSheetHead = "<worksheet><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row>";
const QByteArray kSheetTail = "<row r=\"2\"><c r=\"A2\"><v>2</v></c></row></sheetData></worksheet>";

// An .xlsx whose sheet or shared strings (whichever is generated) are made of a piece repeated.
QByteArray xlsx(GeneratedPart big, const QByteArray& sheet, const QByteArray& sst) {
  std::vector<std::pair<const char*, QByteArray>> parts = {
      {"_rels/.rels", kRels},
      {"xl/workbook.xml", kWorkbook},
      {"xl/_rels/workbook.xml.rels", kWorkbookRels}};
  if (!sheet.isEmpty()) parts.emplace_back("xl/s.xml", sheet);
  if (!sst.isEmpty()) parts.emplace_back("xl/sst.xml", sst);
  return zipOf(parts, {big});
}

// An .xlsx whose styles part is made of a piece repeated; its sheet holds A1 and A2.
QByteArray bigStyles(const QByteArray& head, const QByteArray& piece, qint64 count,
                     const QByteArray& tail) {
  return zipOf({{"_rels/.rels", kRels},
                {"xl/workbook.xml", kWorkbook},
                {"xl/_rels/workbook.xml.rels",
                 "<Relationships><Relationship Id=\"rId1\" Type=\"x/worksheet\" "
                 "Target=\"s.xml\"/><Relationship Id=\"rId2\" Type=\"x/styles\" "
                 "Target=\"st.xml\"/></Relationships>"},
                {"xl/s.xml", kSheetHead + kSheetTail}},
               {{"xl/st.xml", head, piece, count, tail}});
}

QByteArray bigSheet(const QByteArray& head, const QByteArray& piece, qint64 count,
                    const QByteArray& tail) {
  return xlsx({"xl/s.xml", head, piece, count, tail}, {}, "<sst/>");
}

QByteArray bigSharedStrings(const QByteArray& head, const QByteArray& piece, qint64 count,
                            const QByteArray& tail) {
  const QByteArray sheet =
      "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row></sheetData>"
      "</worksheet>";
  return xlsx({"xl/sst.xml", head, piece, count, tail}, sheet, {});
}

QByteArray ods(const QByteArray& cellHead, const QByteArray& piece, qint64 count,
               const QByteArray& cellTail) {
  const QByteArray head =
      "<office:document-content><office:body><office:spreadsheet><table:table "
      "table:name=\"Feuil1\"><table:table-row><table:table-cell/><table:table-cell/>"
      "</table:table-row><table:table-row><table:table-cell/><table:table-cell "
      "office:value-type=\"string\">";
  const QByteArray tail =
      "</table:table-cell></table:table-row></table:table></office:spreadsheet></office:body>"
      "</office:document-content>";
  return zipOf({}, {{"content.xml", head + cellHead, piece, count, cellTail + tail}});
}

// A hundred texts of a million characters, each its own.
QByteArray manyDistinctStrings() {
  QByteArray sst = "<sst>";
  const QByteArray body(1'000'000 - 8, 'm');
  for (int i = 0; i < 100; ++i)
    sst += "<si><t>" + QByteArray::number(10'000'000 + i) + body + "</t></si>";
  sst += "</sst>";
  return zipOf({{"_rels/.rels", kRels},
                {"xl/workbook.xml", kWorkbook},
                {"xl/_rels/workbook.xml.rels", kWorkbookRels},
                {"xl/sst.xml", sst},
                {"xl/s.xml", "<worksheet><sheetData/></worksheet>"}});
}

struct Bomb {
  const char* name;
  QByteArray (*make)();
  // The message it ends with; "A2=2" for a file that reads, its second row read.
  const char* outcome;
};

const char kRefusedA1[] = "Feuille Relevé, cellule A1 : plus de 1048576 caractères";
const char kRefusedOds[] = "Feuille Feuil1, cellule B2 : plus de 1048576 caractères";
const char kRead[] = "A2=2";

const Bomb kBombs[] = {
    // A 24 KB file: 400,000 space elements of 10,000 spaces each, 4e9 characters.
    {"ods spaces",
     [] { return ods("<text:p>", "<text:s text:c=\"10000\"/>", 400'000, "</text:p>"); },
     kRefusedOds},
    {"ods paragraph", [] { return ods("<text:p>", "a", kLarge, "</text:p>"); }, kRefusedOds},
    {"ods paragraphs of spans",
     [] { return ods("<text:p>", "<text:span>abcd</text:span>", kLarge / 27, "</text:p>"); },
     kRefusedOds},
    // The number is that of the string as the cells give it.
    {"shared string",
     [] {
       return bigSharedStrings("<sst><si><t>a</t></si><si><t>b</t></si><si><t>", "a", kLarge,
                               "</t></si></sst>");
     },
     "Chaîne partagée d'index 2 : plus de 1048576 caractères"},
    {"shared string of runs",
     [] {
       return bigSharedStrings("<sst><si>",
                               "<r><rPr><b/></rPr><t>" + QByteArray(100, 'r') + "</t></r>", 100'000,
                               "</si></sst>");
     },
     "Chaîne partagée d'index 0 : plus de 1048576 caractères"},
    {"twenty long shared strings",
     [] {
       return bigSharedStrings("<sst>", "<si><t>" + QByteArray(10 * kMiB, 'x') + "</t></si>", 20,
                               "</sst>");
     },
     "Chaîne partagée d'index 0 : plus de 1048576 caractères"},
    // Each string below the limit of one text, a hundred of them over that of a workbook.
    {"many distinct strings", manyDistinctStrings,
     "Classeur : plus de 67108864 caractères de textes en tout"},
    {"inline string",
     [] {
       return bigSheet("<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>",
                       "a", kLarge, "</t></is></c></row></sheetData></worksheet>");
     },
     kRefusedA1},
    {"inline CDATA",
     [] {
       return bigSheet(
           "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t><![CDATA[", "a",
           kLarge, "]]></t></is></c></row></sheetData></worksheet>");
     },
     kRefusedA1},
    {"value of digits",
     [] {
       return bigSheet("<worksheet><sheetData><row r=\"1\"><c r=\"A1\"><v>", "1", kLarge,
                       "</v></c></row></sheetData></worksheet>");
     },
     kRefusedA1},
    // Ampersands that start no reference: each is looked at alone, not against the rest.
    {"ampersands",
     [] {
       return bigSheet("<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"str\"><v>", "&", kLarge,
                       "</v></c></row></sheetData></worksheet>");
     },
     kRefusedA1},
    {"blanks between rows", [] { return bigSheet(kSheetHead, " ", kLarge, kSheetTail); }, kRead},
    {"comment between rows",
     [] { return bigSheet(kSheetHead + "<!--", "-", kLarge, "-->" + kSheetTail); }, kRead},
    {"empty elements in a cell",
     [] {
       return bigSheet(kSheetHead + "<row r=\"2\"><c r=\"A2\"><extLst>", "<x/>", kLarge / 4,
                       "</extLst><v>2</v></c></row></sheetData></worksheet>");
     },
     kRead},
    {"styles of blanks",
     [] { return bigStyles("<styleSheet>", " ", kLarge, "<cellXfs><xf/></cellXfs></styleSheet>"); },
     kRead},
    {"workbook part of blanks",
     [] {
       return zipOf({{"_rels/.rels", kRels},
                     {"xl/_rels/workbook.xml.rels", kWorkbookRels},
                     {"xl/s.xml", kSheetHead + kSheetTail}},
                    {{"xl/workbook.xml", kWorkbook.left(kWorkbook.indexOf("</workbook>")), " ",
                      kLarge, "</workbook>"}});
     },
     kRead},
    // The manifest is read whole, as no more than a few kilobytes.
    {"ods manifest of blanks",
     [] {
       return zipOf(
           {{"content.xml", "<office:document-content/>"}},
           {{"META-INF/manifest.xml", "<manifest:manifest>", " ", kLarge, "</manifest:manifest>"}});
     },
     "Part META-INF/manifest.xml of zip archive too large"},
    {"long format code",
     [] {
       return bigStyles("<styleSheet><numFmts><numFmt numFmtId=\"164\" formatCode=\"", "0", 5000,
                        "\"/></numFmts></styleSheet>");
     },
     "Classeur : format de nombre de plus de 4096 caractères"},
    {"many format codes",
     [] {
       return bigStyles("<styleSheet><numFmts>",
                        "<numFmt numFmtId=\"164\" formatCode=\"" + QByteArray(4000, '0') + "\"/>",
                        20'000, "</numFmts></styleSheet>");
     },
     "Classeur : plus de 67108864 caractères de textes en tout"},
    {"many ods data styles",
     [] {
       return zipOf({{"content.xml", "<office:document-content/>"}},
                    {{"styles.xml", "<office:document-styles><office:styles>",
                      "<number:number-style style:name=\"N1\"><number:text>" +
                          QByteArray(4000, 'x') + "</number:text></number:number-style>",
                      20'000, "</office:styles></office:document-styles>"}});
     },
     "Classeur : plus de 67108864 caractères de textes en tout"},
    {"long attribute",
     [] {
       return bigSheet("<worksheet><sheetData><row r=\"1\" x=\"", "a", kLarge,
                       "\"/></sheetData></worksheet>");
     },
     "Damaged XML in xl/s.xml: element too large"},
};

// One cell's text as each kind of cell holds it, n times the given character: the workbook and
// where the text stands.
struct LimitCase {
  const char* name;
  QByteArray (*make)(const QByteArray& text);
  const char* where;  // the message's start
};

// The second shared string, made of the given content of its <si>.
QByteArray sharedString(const QByteArray& si) {
  return zipOf({{"_rels/.rels", kRels},
                {"xl/workbook.xml", kWorkbook},
                {"xl/_rels/workbook.xml.rels", kWorkbookRels},
                {"xl/sst.xml", "<sst><si><t>x</t></si><si>" + si + "</si></sst>"},
                {"xl/s.xml",
                 "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>1</v></c></row>"
                 "</sheetData></worksheet>"}});
}

QByteArray sheetCell(const QByteArray& cell) {
  return zipOf({{"_rels/.rels", kRels},
                {"xl/workbook.xml", kWorkbook},
                {"xl/_rels/workbook.xml.rels", kWorkbookRels},
                {"xl/s.xml",
                 "<worksheet><sheetData><row r=\"1\">" + cell + "</row></sheetData></worksheet>"}});
}

QByteArray odsCell(const QByteArray& cell) {
  return zipOf({{"content.xml",
                 "<office:document-content><office:body><office:spreadsheet><table:table "
                 "table:name=\"Feuil1\"><table:table-row>" +
                     cell +
                     "</table:table-row></table:table></office:spreadsheet></office:body>"
                     "</office:document-content>"}});
}

// The text in two halves (the tests' texts are cut between two characters).
QByteArray firstHalf(const QByteArray& t) {
  return t.left(t.size() / 2);
}
QByteArray secondHalf(const QByteArray& t) {
  return t.mid(t.size() / 2);
}

const LimitCase kLimitCases[] = {
    {"shared string", [](const QByteArray& t) { return sharedString("<t>" + t + "</t>"); },
     "Chaîne partagée d'index 1"},
    {"shared string of two runs",
     [](const QByteArray& t) {
       return sharedString("<r><t>" + firstHalf(t) + "</t></r><r><rPr/><t>" + secondHalf(t) +
                           "</t></r><rPh><t>phonetic</t></rPh>");
     },
     "Chaîne partagée d'index 1"},
    {"inline string",
     [](const QByteArray& t) {
       return sheetCell("<c r=\"A1\" t=\"inlineStr\"><is><t>" + t + "</t></is></c>");
     },
     "Feuille Relevé, cellule A1"},
    {"inline string of runs",
     [](const QByteArray& t) {
       return sheetCell("<c r=\"A1\" t=\"inlineStr\"><is><r><t>" + firstHalf(t) + "</t></r><r><t>" +
                        secondHalf(t) + "</t></r></is></c>");
     },
     "Feuille Relevé, cellule A1"},
    {"formula string",
     [](const QByteArray& t) {
       return sheetCell("<c r=\"A1\" t=\"str\"><f>A2</f><v>" + t + "</v></c>");
     },
     "Feuille Relevé, cellule A1"},
    {"ods paragraph",
     [](const QByteArray& t) {
       return odsCell("<table:table-cell office:value-type=\"string\"><text:p>" + t +
                      "</text:p></table:table-cell>");
     },
     "Feuille Feuil1, cellule A1"},
    {"ods string value",
     [](const QByteArray& t) {
       return odsCell("<table:table-cell office:value-type=\"string\" office:string-value=\"" + t +
                      "\"><text:p>x</text:p></table:table-cell>");
     },
     "Feuille Feuil1, cellule A1"},
};

// The text of the cell or of the shared string 1, whichever the case gives.
QString readText(const QByteArray& zip) {
  const auto book = ImpWorkbook::loadZip(zip);
  const ImpSheet* s = book->sheet(0);
  const ImpCell* c = s->cell(0, 0);
  return c ? s->text(*c) : QString();
}

// As long as a line may be, in characters of one, two, three and four bytes (the last two UTF-16
// units each), and in references: the text reads; one character more and it is refused.
TEST(WorkbookTextLimits, ACellsTextAsLongAsALineAndNoLonger) {
  const struct {
    const char* name;
    QByteArray character;
    QString decoded;
  } characters[] = {{"ascii", "a", QStringLiteral("a")},
                    {"two bytes", "\xC3\xA9", QString::fromUtf8("\xC3\xA9")},
                    {"three bytes", "\xE2\x82\xAC", QString::fromUtf8("\xE2\x82\xAC")},
                    {"surrogate pair", "\xF0\x9D\x84\x9E", QString::fromUtf8("\xF0\x9D\x84\x9E")},
                    {"reference", "&#x20AC;", QString::fromUtf8("\xE2\x82\xAC")}};
  for (const LimitCase& c : kLimitCases) {
    for (const auto& ch : characters) {
      SCOPED_TRACE(testing::Message() << c.name << ", " << ch.name);
      const qsizetype count = kMaxLineLength / ch.decoded.size();
      const QByteArray longest = ch.character.repeated(count);
      const QString text = readText(c.make(longest));
      EXPECT_EQ(text.size(), kMaxLineLength);
      EXPECT_TRUE(text == ch.decoded.repeated(count));
      try {
        readText(c.make(longest + "z"));
        ADD_FAILURE() << "read";
      } catch (const EReadError& e) {
        EXPECT_EQ(e.message(),
                  QString::fromUtf8(c.where) + QStringLiteral(" : plus de 1048576 caractères"));
      }
    }
  }
}

// The elements of an ods paragraph count as the characters they give: the spaces of
// <text:s text:c="n"/> as they are added, one for the break between two paragraphs, those of a
// span; a cell reaches the limit exactly with them, and one space more is refused.
TEST(WorkbookTextLimits, OdsElementsCountAsTheirCharacters) {
  const QByteArray spaces =
      QByteArray("<text:s text:c=\"10000\"/>").repeated(104) + "<text:s text:c=\"8576\"/>";
  const QByteArray half(kMaxLineLength / 2, 'h');
  const struct {
    const char* name;
    QByteArray paragraphs;
    QString text;
  } cases[] = {
      {"spaces", "<text:p>" + spaces + "</text:p>", QString(kMaxLineLength, QLatin1Char(' '))},
      {"paragraphs and spans",
       "<text:p><text:span>" + half + "</text:span></text:p><text:p>" + half.mid(1) + "</text:p>",
       QString::fromLatin1(half + '\n' + half.mid(1))},
  };
  for (const auto& c : cases) {
    for (const bool more : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.name << (more ? ", one space more" : ""));
      QByteArray p = c.paragraphs;
      if (more) p.insert(p.lastIndexOf("</text:p>"), "<text:s/>");
      const QByteArray zip =
          odsCell("<table:table-cell office:value-type=\"string\">" + p + "</table:table-cell>");
      if (!more) {
        EXPECT_TRUE(readText(zip) == c.text);
        continue;
      }
      try {
        readText(zip);
        ADD_FAILURE() << "read";
      } catch (const EReadError& e) {
        EXPECT_EQ(e.message(),
                  QStringLiteral("Feuille Feuil1, cellule A1 : plus de 1048576 caractères"));
      }
    }
  }
}

#if !defined(__SANITIZE_ADDRESS__)
// The data segment the process already holds: the bound is that much and some more. Under the
// sanitizers the process reserves far more than it uses, and no bound is set.
qint64 dataBytes() {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith("VmData:"))
      return line.mid(7).trimmed().split(' ').value(0).toLongLong() * 1024;
  return 0;
}
#endif

// Reads the workbook in this (child) process and leaves with 0 when it ends as expected.
[[noreturn]] void readBounded(const QByteArray& zip, const QString& expected) {
#if !defined(__SANITIZE_ADDRESS__)
  struct rlimit limit;
  limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(dataBytes() + 300 * kMiB);
  setrlimit(RLIMIT_DATA, &limit);
#endif
  QElapsedTimer timer;
  timer.start();
  QString outcome;
  try {
    const auto book = ImpWorkbook::loadZip(zip);
    const ImpCell* c = book->sheet(0)->cell(1, 0);
    outcome = c ? QStringLiteral("A2=%1").arg(c->num) : QStringLiteral("no A2");
  } catch (const EReadError& e) {
    outcome = e.message();
  } catch (const std::bad_alloc&) {
    outcome = QStringLiteral("out of memory");
  }
#if defined(__SANITIZE_ADDRESS__)
  constexpr qint64 kMilliseconds = 120'000;  // the sanitizers read some five times slower
#else
  constexpr qint64 kMilliseconds = 30'000;
#endif
  if (timer.elapsed() > kMilliseconds)
    outcome += QStringLiteral(" (after %1 ms)").arg(timer.elapsed());
  if (outcome == expected) _exit(0);
  std::fprintf(stderr, "%s\n", outcome.toUtf8().constData());
  _exit(1);
}

TEST(TextBombs, EndWithTheirMessageInBoundedMemoryAndTime) {
  GTEST_FLAG_SET(death_test_style, "fast");
  for (const Bomb& b : kBombs) {
    SCOPED_TRACE(b.name);
    const QByteArray zip = b.make();
    EXPECT_LT(zip.size(), 8 * kMiB);
    EXPECT_EXIT(readBounded(zip, QString::fromUtf8(b.outcome)), ::testing::ExitedWithCode(0), "");
  }
}

}  // namespace
