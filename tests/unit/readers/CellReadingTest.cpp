// The cell readers: delimited and fixed-width text with every line source, and the cell types
// of both spreadsheet engines on workbooks built cell by cell.
#include <gtest/gtest.h>

#include "ImpConvert.h"
#include "ImpInputCache.h"
#include "ImpReaders.h"
#include "Rodod32.h"
#include "ReaderImporterUtil.h"
#include "ReaderTestUtil.h"
#include "TestSupport.h"

namespace {

// A fresh importer leaves the cell as it is, quotes included. Once Unquote is on, only a cell
// longer than one character that both starts and ends with a double quote loses them: "\"a\""
// gives a and "\"\"" gives empty text. A lone quote, an unclosed quote and single quotes stay, and
// doubled inner quotes are kept as they are ("a""b").
TEST(UnquoteCell, OnlyWithUnquoteAndBothQuotes) {
  ImpImporter imp;
  EXPECT_EQ(imp.input().UnquoteCell(QStringLiteral("\"a\"")), QStringLiteral("\"a\""));
  readWith(imp, [&](ImpReaderSettings& r) { r.Unquote = true; });
  const struct {
    const char* in;
    const char* out;
  } cases[] = {{"\"a\"", "a"},           {"\"\"", ""},   {"\"", "\""}, {"\"a", "\"a"},
               {"\"a\"\"b\"", "a\"\"b"}, {"'a'", "'a'"}, {"", ""}};
  for (const auto& c : cases)
    EXPECT_EQ(imp.input().UnquoteCell(QString::fromLatin1(c.in)), QString::fromLatin1(c.out))
        << c.in;
}

// An empty line still counts as one field, and each trailing delimiter adds an empty field ("a,,"
// gives 3). A quoted comma does not split, and "a,\"b" gives 2. A quote opens or closes quoting
// even in the middle of a field, so "x\"y,z\",w" gives 2 rather than 3.
TEST(CountCsvFields, QuotesAndDelimiters) {
  ImpImporter imp;
  readWith(imp, [&](ImpReaderSettings& r) { r.csvDelim = QLatin1Char(','); });
  const struct {
    const char* line;
    int fields;
  } cases[] = {{"", 1},      {"a", 1},   {"a,b,c", 3},   {"a,\"b,c\",d", 3}, {"\"a\"\"b,c\",d", 2},
               {"a,\"b", 2}, {"a,,", 3}, {"\"a,b\"", 1}, {"x\"y,z\",w", 2},  {"\"a\"b,c\",d", 2}};
  for (const auto& c : cases)
    EXPECT_EQ(imp.input().CountCsvFields(QString::fromLatin1(c.line)), c.fields) << c.line;
}

// Runs each delimited test once per text engine named in INSTANTIATE_TEST_SUITE_P below.
class DelimitedSources : public ::testing::TestWithParam<impEngine> {};

// The file holds a header line, a data line and an empty line. Columns are 1-based and the row
// delta is relative to currligne. A delimiter inside quotes stays in the cell, so "a;b" is column
// 3. A row before the first reads as Null, while a field past the end of an existing line reads as
// empty text.
TEST_P(DelimitedSources, CellsAndLastColumnAlike) {
  TempFiles files;
  const QString path =
      files.write(QStringLiteral("c.csv"), "Titre;Durée;\"a;b\"\n\"Pub\";30;x\n\n");
  ImpImporter imp;
  readWith(imp, [&](ImpReaderSettings& r) {
    r.FileType = ftCSV;
    r.Engine = GetParam();
    r.csvDelim = QLatin1Char(';');
    r.strsep = QLatin1Char('"');
  });
  imp.input().OpenFile(path);
  // The trailing empty line counts, giving 3 lines rather than 2.
  ASSERT_EQ(imp.input().TextLineCount(), 3);
  // currligne is the 0-based current line that the reads below are relative to.
  imp.currligne = 0;
  EXPECT_EQ(imp.input().GetStringAtPos(2, 0, 0, false).text(), QString::fromUtf8("Durée"));
  EXPECT_EQ(imp.input().GetStringAtPos(3, 0, 0, false).text(), QStringLiteral("a;b"));
  // LastColumn is the field count of the current line: 3 here, and 1 on the empty line further
  // down.
  EXPECT_EQ(imp.input().LastColumn(), 3);
  EXPECT_TRUE(imp.input().GetStringAtPos(1, 0, -1, false).isNull());
  imp.currligne = 1;
  EXPECT_EQ(imp.input().GetStringAtPos(1, 0, 0, false).text(), QStringLiteral("Pub"));
  EXPECT_EQ(imp.input().GetStringAtPos(5, 0, 0, false).text(),
            QString());  // past the last field: empty, not Null
  // The integer reader converts the text "30" of column 2.
  EXPECT_EQ(imp.input().GetIntegerAtPos(2, 0).asDouble(), 30);
  // The stream only moves forward: the line before the last one read is out of reach.
  QStringList shown;
  // The hook collects message box texts so the stream engine's complaint can be checked instead of
  // shown. It is reset to nullptr right after the read.
  setImpMessageBoxHook([&shown](const QString& t) { shown << t; });
  const QString before = imp.input().GetStringAtPos(1, 0, -1, false).text();
  setImpMessageBoxHook(nullptr);
  if (GetParam() == eeStreamReader) {
    EXPECT_EQ(before, QStringLiteral("Pub"));
    EXPECT_EQ(
        shown,
        QStringList{QStringLiteral("StreamGetLine problem: zsr_lastlinenumber=1, ALineNumber=0")});
  } else {
    EXPECT_EQ(before, QStringLiteral("Titre"));
    EXPECT_TRUE(shown.isEmpty());
  }
  // The empty third line has one field, and reading one row further, past the end of the file,
  // gives empty text.
  imp.currligne = 2;
  EXPECT_EQ(imp.input().LastColumn(), 1);
  EXPECT_EQ(imp.input().GetStringAtPos(1, 0, 1, false).text(),
            QString());  // the line after the last
}

INSTANTIATE_TEST_SUITE_P(AllSources, DelimitedSources,
                         ::testing::Values(eeFileRead, eeMemoryMap, eeStreamReader));

// With strsep set to QChar(255) the quotes stay part of the cell text. Unquote then strips them
// from the same open file.
TEST(CellReading, QuotesStayWithoutAQuoteCharacterAndUnquoteRemovesThem) {
  TempFiles files;
  ImpImporter imp;
  readWith(imp, [&](ImpReaderSettings& r) {
    r.FileType = ftCSV;
    r.csvDelim = QLatin1Char(';');
    r.strsep = QChar(255);
  });
  imp.input().OpenFile(files.write(QStringLiteral("q.csv"), "\"x\";y\n"));
  imp.currligne = 0;
  EXPECT_EQ(imp.input().GetStringAtPos(1, 0, 0, false).text(), QStringLiteral("\"x\""));
  // Only Unquote changes here; the open file and the current line stay as they were.
  readWith(imp, [&](ImpReaderSettings& r) { r.Unquote = true; });
  EXPECT_EQ(imp.input().GetStringAtPos(1, 0, 0, false).text(), QStringLiteral("x"));
}

// Fixed-width cells are cut from the whole line by 1-based start and length. A start of 0 or below
// counts as 1, so {-5,2} gives "ab", and a length running past the end is cut, so {7,10} gives
// "gh". A start past the end, or a length of 0 or below, gives empty text. LastColumn is the line
// length, 8.
TEST(CellReading, FixedWidth) {
  TempFiles files;
  ImpImporter imp;
  readWith(imp, [&](ImpReaderSettings& r) { r.FileType = ftFix; });
  imp.input().OpenFile(files.write(QStringLiteral("f.txt"), "abcdefgh\n"));
  imp.currligne = 0;
  const struct {
    int start, length;
    const char* text;
  } cases[] = {{3, 4, "cdef"}, {0, 3, "abc"}, {-5, 2, "ab"}, {7, 10, "gh"},
               {20, 3, ""},    {2, -1, ""},   {1, 0, ""}};
  for (const auto& c : cases)
    EXPECT_EQ(imp.input().GetStringAtPos(c.start, c.length, 0, false).text(),
              QString::fromLatin1(c.text))
        << c.start << "," << c.length;
  EXPECT_EQ(imp.input().LastColumn(), 8);
}

// Each delimited cell read writes one log line with the start, length and row delta as passed and
// the resulting text. The length of 7 is logged even though field b is one character.
TEST(CellReading, FileReadLogsEveryDelimitedCell) {
  TempFiles files;
  ImpImporter imp;
  readWith(imp, [&](ImpReaderSettings& r) {
    r.FileType = ftCSV;
    r.csvDelim = QLatin1Char(',');
  });
  imp.input().OpenFile(files.write(QStringLiteral("l.csv"), "a,b\n"));
  QStringList log;
  // The log is attached after OpenFile, so it holds only the single cell read below.
  recordLog(imp, log);
  imp.currligne = 0;
  imp.input().GetStringAtPos(2, 7, 0, false);
  EXPECT_EQ(log, QStringList{QStringLiteral("D|GetStringAtPos Start=2 Length=7 RowDelta=0 : b")});
}

// Transformers rewrite each raw line before it is split into cells. Which section applies depends
// on the run state. Until all global headers are found, only the istHeaders rule applies: H1
// becomes Head1 and x stays x. After SetAllGlobalHeadersFound(true), the istBody rules apply
// instead: H1 stays and x becomes y.
TEST(CellReading, TransformersRunOnEveryRawLine) {
  TempFiles files;
  ImpImporter imp;
  readWith(imp, [&](ImpReaderSettings& r) {
    r.FileType = ftCSV;
    r.csvDelim = QLatin1Char(',');
  });
  // Appends a transformer to the model, in call order, with its section, regular-expression find,
  // replacement and action.
  auto add = [&imp](impSectionType section, const char* find, const char* replace,
                    impTransformerActions action) {
    TImpTransformer* t = imp.model().AddTransformer();
    t->ASection = section;
    t->AFind = QString::fromLatin1(find);
    t->AReplace = QString::fromLatin1(replace);
    t->Action = action;
  };
  // $1 takes the digit captured after H, so "H1,x" becomes "Head1,x".
  add(istHeaders, "^H(\\d)", "Head$1", itaNone);
  // The /i/ prefix makes the find ignore case. A skip rule leaves the line's text as it is
  // ("skip,x" is only changed by the x rule) and reports itaSkipLine through TransformerAction.
  add(istBody, "/i/^skip", "", itaSkipLine);
  add(istBody, "x", "y", itaNone);
  // A leading ! negates the find, so any line without zzz matches. Yet "never" shows up in no
  // result, so this negated rule changes no text.
  add(istHeadersOrBody, "!zzz", "never", itaNone);
  imp.input().OpenFile(files.write(QStringLiteral("t.csv"), "H1,x\nSKIP,x\n"));
  imp.currligne = 0;
  EXPECT_EQ(imp.input().GetStringAtPos(1, 0, 0, false).text(), QStringLiteral("Head1"));
  EXPECT_EQ(imp.input().GetStringAtPos(2, 0, 0, false).text(), QStringLiteral("x"));
  // The header line hit no skip rule, so the action is itaNone.
  EXPECT_EQ(imp.input().TransformerAction(), itaNone);
  imp.run().SetAllGlobalHeadersFound(true);
  EXPECT_EQ(imp.input().GetStringAtPos(1, 0, 0, false).text(), QStringLiteral("H1"));
  EXPECT_EQ(imp.input().GetStringAtPos(2, 0, 0, false).text(), QStringLiteral("y"));
  // ApplyTransformers can be called directly on any text. It returns the rewritten line and leaves
  // that call's action in TransformerAction.
  EXPECT_EQ(imp.input().ApplyTransformers(QStringLiteral("skip,x")), QStringLiteral("skip,y"));
  EXPECT_EQ(imp.input().TransformerAction(), itaSkipLine);
  // The same line again gives the same line and the same action.
  EXPECT_EQ(imp.input().ApplyTransformers(QStringLiteral("skip,x")), QStringLiteral("skip,y"));
  EXPECT_EQ(imp.input().TransformerAction(), itaSkipLine);
  // The action is set anew on each call, so a line no action rule matches brings it back to
  // itaNone.
  EXPECT_EQ(imp.input().ApplyTransformers(QStringLiteral("a,b")), QStringLiteral("a,b"));
  EXPECT_EQ(imp.input().TransformerAction(), itaNone);
}

// impTransformerReplace accepts $n, \n and ${n} for groups, $& for the whole match and $$ for a
// literal dollar, and it replaces every match. "(a)(b)?" on "xaby" matches ab, so "[$2$1]" gives
// x[ba]y, and "$$" on "a a" replaces both a's.
TEST(CellReading, ReplacementSyntax) {
  const QRegularExpression re(QStringLiteral("(a)(b)?"));
  EXPECT_EQ(impTransformerReplace(QStringLiteral("xaby"), re, QStringLiteral("[$2$1]"), {}, -1),
            QStringLiteral("x[ba]y"));
  EXPECT_EQ(
      impTransformerReplace(QStringLiteral("xaby"), re, QStringLiteral("\\1-$&-${2}"), {}, -1),
      QStringLiteral("xa-ab-by"));
  EXPECT_EQ(impTransformerReplace(QStringLiteral("a a"), re, QStringLiteral("$$"), {}, -1),
            QStringLiteral("$ $"));
  // A pattern that matches empty text is replaced at every position, the end included. "x*" on
  // "abc" matches four times, giving -a-b-c-.
  EXPECT_EQ(impTransformerReplace(QStringLiteral("abc"), QRegularExpression(QStringLiteral("x*")),
                                  QStringLiteral("-"), {}, -1),
            QStringLiteral("-a-b-c-"));
}

// A workbook built cell by cell, given to an importer under one engine.
struct BuiltBook {
  // Sets the Excel file type and the engine first, then hands a one-sheet workbook to the importer
  // and selects sheet 0 with row 0 current. The raw book pointer is taken before std::move, since
  // the unique_ptr is empty afterwards. Ownership passes through UseWorkbook, while book and sheet
  // still let the test add cells and formats.
  explicit BuiltBook(impEngine engine) {
    readWith(imp, [&](ImpReaderSettings& r) {
      r.FileType = ftExcel;
      r.Engine = engine;
    });
    auto book = std::make_unique<ImpWorkbook>();
    sheet = book->addSheet(QStringLiteral("S"));
    this->book = book.get();
    imp.input().UseWorkbook(std::move(book), engine);
    imp.input().SelectSheet(0);
    imp.currligne = 0;
  }
  // Adds a number cell to row 0 at a 0-based column, with a format made from an id and a code. The
  // readers take 1-based columns, so column 0 here is read as column 1.
  void number(int col, double v, int fmtId = 0, const QString& code = QString()) {
    ImpCell c;
    c.col = static_cast<uint32_t>(col);
    c.kind = ImpCellKind::Number;
    c.num = v;
    c.style = book->addFormat(fmtId, code);
    sheet->addCell(0, c);
  }
  // Adds a cell of any kind to row 0. For a formula, result is the kind it evaluated to, and num
  // or text hold the value. Text goes through addString even when empty.
  void cell(int col, ImpCellKind kind, ImpCellKind result = ImpCellKind::Blank, double num = 0,
            const QString& text = QString()) {
    ImpCell c;
    c.col = static_cast<uint32_t>(col);
    c.kind = kind;
    c.result = result;
    c.num = num;
    c.str = book->addString(text);
    sheet->addCell(0, c);
  }
  ImpImporter imp;
  // Pointers into the workbook the importer holds, set by the constructor.
  ImpWorkbook* book = nullptr;
  ImpSheet* sheet = nullptr;
};

// Under both engines, 0.5 reads as 50 when the format code has % or when the id is 9, whatever the
// code. Id 10 without a code scales only under eeCx, and a cell with no format keeps 0.5.
TEST(WorkbookCells, PercentagesByCodeAndBuiltinId) {
  for (impEngine engine : {eeXlsRW, eeCx}) {
    SCOPED_TRACE(engine == eeXlsRW ? "eeXlsRW" : "eeCx");
    BuiltBook b(engine);
    b.number(0, 0.5, -1, QStringLiteral("0.0%"));
    b.number(1, 0.5, 9, QStringLiteral("0.0"));  // id 9 whatever its code says
    b.number(2, 0.5, 10);
    b.number(3, 0.5);
    EXPECT_EQ(b.imp.input().GetFloatAtPos(1, 0).asDouble(), 50);
    EXPECT_EQ(b.imp.input().GetFloatAtPos(2, 0).asDouble(), engine == eeCx ? 50 : 0.5);
    EXPECT_EQ(b.imp.input().GetFloatAtPos(3, 0).asDouble(), 50);
    EXPECT_EQ(b.imp.input().GetFloatAtPos(4, 0).asDouble(), 0.5);
  }
}

TEST(WorkbookCells, TypedReadersByCellType) {
  // Per cell: the float, integer, date and boolean readers' results under eeXlsRW and eeCx.
  struct Expect {
    // Expected texts of the float, integer, date and boolean readers, in that order; "*" skips a
    // check.
    const char* xlsrw[4];
    const char* cx[4];
  };
  const QString dateCode = QStringLiteral("dd/mm/yyyy");
  BuiltBook rw(eeXlsRW);
  BuiltBook cx(eeCx);
  // Both books get the same cells, so any difference in results comes from the engine.
  for (BuiltBook* b : {&rw, &cx}) {
    b->number(0, 12.7);
    b->number(1, -12.7);
    b->number(2, 45306.5, 14);
    b->cell(3, ImpCellKind::Boolean, ImpCellKind::Blank, 1);
    b->cell(4, ImpCellKind::String, ImpCellKind::Blank, 0, QStringLiteral("42"));
    b->cell(5, ImpCellKind::Blank);
    b->cell(6, ImpCellKind::Error, ImpCellKind::Blank, 0, QStringLiteral("#N/A"));
    b->cell(7, ImpCellKind::Formula, ImpCellKind::Boolean, 1);
    b->cell(8, ImpCellKind::Formula, ImpCellKind::Number, 3.5);
    b->cell(9, ImpCellKind::Formula, ImpCellKind::String, 0, QStringLiteral("7"));
    b->cell(10, ImpCellKind::Formula, ImpCellKind::Error, 0, QStringLiteral("#REF!"));
  }
  const Expect table[] = {
      {{"float:12.7", "float:12", "float:12.7", "bool:false"},
       {"float:12.7", "int:12", "float:12.7", "bool:false"}},
      {{"float:-12.7", "float:-12", "float:-12.7", "bool:false"},
       {"float:-12.7", "int:-12", "float:-12.7", "bool:false"}},
      {{"float:45306.5", "float:45306", "float:45306.5", "bool:false"},
       {"null", "null", "date", "bool:false"}},
      {{"null", "null", "null", "bool:true"}, {"null", "null", "null", "bool:true"}},
      {{"float:42", "int:42", "*", "*"}, {"float:42", "int:42", "*", "*"}},
      {{"null", "null", "null", "bool:false"}, {"null", "null", "null", "bool:false"}},
      {{"null", "null", "null", "bool:false"}, {"null", "null", "null", "bool:false"}},
      {{"null", "null", "null", "bool:true"}, {"null", "null", "null", "bool:true"}},
      {{"float:3.5", "float:3", "float:3.5", "bool:false"},
       {"float:3.5", "int:3", "float:3.5", "bool:false"}},
      {{"float:7", "int:7", "*", "*"}, {"float:7", "int:7", "*", "*"}},
      {{"null", "null", "null", "bool:false"}, {"null", "null", "null", "bool:false"}},
  };
  // Turns a reader's value into the table's notation. Fifteen significant digits print 12.7 and
  // 45306.5 exactly as written. A DateTime is only marked as date, and its value is checked
  // separately below.
  auto shown = [](const ImpValue& v) -> QString {
    switch (v.kind()) {
      case ImpValueKind::Null:
        return QStringLiteral("null");
      case ImpValueKind::Double:
        return QStringLiteral("float:") + QString::number(v.doubleValue(), 'g', 15);
      case ImpValueKind::Int32:
      case ImpValueKind::Int64:
        return QStringLiteral("int:") + QString::number(v.intValue());
      case ImpValueKind::Boolean:
        return v.boolValue() ? QStringLiteral("bool:true") : QStringLiteral("bool:false");
      case ImpValueKind::DateTime:
        return QStringLiteral("date");
      default:
        return QStringLiteral("other");
    }
  };
  for (int col = 0; col < 11; ++col) {
    for (BuiltBook* b : {&rw, &cx}) {
      const auto& want = b == &rw ? table[col].xlsrw : table[col].cx;
      // Readers take 1-based columns, so 0-based column col is read as col + 1.
      const ImpValue got[4] = {
          b->imp.input().GetFloatAtPos(col + 1, 0), b->imp.input().GetIntegerAtPos(col + 1, 0),
          b->imp.input().GetDateAtPos(col + 1, 0), b->imp.input().GetBooleanAtPos(col + 1, 0)};
      for (int r = 0; r < 4; ++r) {
        if (QLatin1String(want[r]) == QLatin1String("*"))
          continue;  // the text conversion's own business
        EXPECT_EQ(shown(got[r]), QString::fromLatin1(want[r]))
            << (b == &rw ? "eeXlsRW" : "eeCx") << " column " << col << " reader " << r;
      }
    }
  }
  // The eeCx date value keeps the full serial 45306.5, time of day included.
  EXPECT_EQ(cx.imp.input().GetDateAtPos(3, 0).dateTime(), 45306.5);
  // A cell that does not exist.
  for (BuiltBook* b : {&rw, &cx}) {
    // Column 40 has no cell, giving Null for float and text and false for boolean. A row delta of
    // 3 reaches a row with no cells and also gives Null, whereas the blank cell read as column 6
    // has empty text.
    EXPECT_TRUE(b->imp.input().GetFloatAtPos(40, 0).isNull());
    EXPECT_FALSE(b->imp.input().GetBooleanAtPos(40, 0).boolValue());
    EXPECT_TRUE(b->imp.input().GetStringAtPos(40, 0, 0, false).isNull());
    EXPECT_TRUE(b->imp.input().GetStringAtPos(1, 0, 3, false).isNull());
    EXPECT_EQ(b->imp.input().GetStringAtPos(6, 0, 0, false).text(),
              QString());  // a blank cell has a text
  }
}

// A number cell reads as the text its format shows (for text fields, checks and header search)
// and as its number for the typed readers: the zeros of a code are only in the text, and a
// date-time under a time-only format shows its time of day but keeps its date.
TEST(WorkbookCells, TextShowsTheFormatTypedReadersTheNumber) {
  setImpDecimalSeparator(QLatin1Char(','));
  // 13:45:10 as a fraction of a day: 13/24 + 45/1440 + 10/86400, about 0.57303.
  const double time = 13.0 / 24 + 45.0 / 1440 + 10.0 / 86400;
  for (impEngine engine : {eeXlsRW, eeCx}) {
    SCOPED_TRACE(engine == eeXlsRW ? "eeXlsRW" : "eeCx");
    BuiltBook b(engine);
    b.number(0, 123, -1, QStringLiteral("00000"));
    b.number(1, time, 21);
    b.number(2, 45306 + time, 20);
    // The zero padding exists only in the text: GetStringAtPos and MatchAtPos see 00123, while
    // GetIntegerAtPos gives 123.
    EXPECT_EQ(b.imp.input().GetStringAtPos(1, 0, 0, false).text(), QStringLiteral("00123"));
    EXPECT_TRUE(b.imp.MatchAtPos(nullptr, QStringLiteral("^00123$"), 1, 0, 0, hwNone, nullptr, {}));
    EXPECT_EQ(b.imp.input().GetIntegerAtPos(1, 0).asDouble(), 123);
    // The time-only formats show 13:45:10 and 13:45, while GetDateAtPos still returns 45306 plus
    // the time.
    EXPECT_EQ(b.imp.input().GetStringAtPos(2, 0, 0, false).text(), QStringLiteral("13:45:10"));
    EXPECT_EQ(b.imp.input().GetStringAtPos(3, 0, 0, false).text(), QStringLiteral("13:45"));
    // EXPECT_DOUBLE_EQ allows for rounding in the sum 45306 + time.
    EXPECT_DOUBLE_EQ(b.imp.input().GetDateAtPos(3, 0).asDouble(), 45306 + time);
  }
}

// lastRow counts any stored cell, and lastDataRow counts only cells with data. With a number in
// row 0 and a default blank cell in row 5 they give 5 and 0; on an empty sheet lastDataRow is -1.
TEST(WorkbookCells, LastDataRowPassesOverBlankCells) {
  BuiltBook b(eeCx);
  EXPECT_EQ(b.sheet->lastDataRow(), -1);
  b.number(0, 1);
  ImpCell blank;
  b.sheet->addCell(5, blank);
  EXPECT_EQ(b.sheet->lastRow(), 5);
  EXPECT_EQ(b.sheet->lastDataRow(), 0);
}

// LastColumn is 1-based, so 0-based column 2 gives 3. It is capped at 1000: a cell in 0-based
// column 1499 still gives 1000, under both engines.
TEST(WorkbookCells, LastColumnIsCutTo1000) {
  for (impEngine engine : {eeXlsRW, eeCx}) {
    BuiltBook b(engine);
    b.number(2, 1);
    EXPECT_EQ(b.imp.input().LastColumn(), 3);
    b.number(1499, 1);
    EXPECT_EQ(b.imp.input().LastColumn(), 1000);
  }
}

TEST(MatchAtPos, PrefixesAndTrimming) {
  TempFiles files;
  ImpImporter imp;
  readWith(imp, [&](ImpReaderSettings& r) {
    r.FileType = ftCSV;
    r.csvDelim = QLatin1Char(';');
  });
  imp.input().OpenFile(files.write(QStringLiteral("m.csv"), "ABC;  v \t;!x;a\nb\n"));
  imp.currligne = 0;
  const struct {
    const char* pattern;
    int col;
    bool match;
  } cases[] = {{"!", 1, false},     {"", 1, true},      {"/i/abc", 1, true},  {"abc", 1, false},
               {"^v$", 2, true},    {"!^v$", 2, false}, {"!/i/abc", 1, true}, {"/i/!x", 3, true},
               {"^a.b$", 4, false}, {"^a$", 4, true},   {"", 9, true},        {"^$", 9, true}};
  for (const auto& c : cases)
    EXPECT_EQ(
        imp.MatchAtPos(nullptr, QString::fromLatin1(c.pattern), c.col, 0, 0, hwNone, nullptr, {}),
        c.match)
        << c.pattern << " on column " << c.col;
  // Null (a row before the first) is the empty text.
  EXPECT_TRUE(imp.MatchAtPos(nullptr, QStringLiteral("^$"), 1, 0, -1, hwNone, nullptr, {}));
}

TEST(MatchAtPos, DotMatchesLineBreaksWithoutTheCasePrefix) {
  TempFiles files;
  ImpImporter imp;
  readWith(imp, [&](ImpReaderSettings& r) {
    r.FileType = ftCSV;
    r.csvDelim = QLatin1Char(';');
    r.strsep = QLatin1Char('"');
    r.ReconcileLines = true;
  });
  imp.input().OpenFile(files.write(QStringLiteral("d.csv"), "\"a\r\nb\";x\n"));
  imp.currligne = 0;
  // The reconciled break reads as a space here (KeepCRLF false): "." matches it either way.
  EXPECT_TRUE(imp.MatchAtPos(nullptr, QStringLiteral("^a.b$"), 1, 0, 0, hwNone, nullptr, {}));
}

}  // namespace

namespace {

// The split kept for a line gives, field by field, exactly what icwq gives.
TEST(CsvFieldSplit, SameAsIcwqOnRandomLines) {
  // The alphabet holds only the two delimiters, the quote, a space and two letters, so quoted and
  // empty fields come up often.
  const QString alphabet = QStringLiteral("a;\",b ");
  testsupport::RandomText random(12345);
  for (int round = 0; round < 20000; ++round) {
    const QString line = random.text(alphabet, 14);
    // About one line in four uses QChar(255) as quote and one in five uses a comma as delimiter;
    // the other delimiter then stays plain text.
    const QChar quote = random.next() % 4 == 0 ? QChar(255) : QLatin1Char('"');
    const QChar delim = random.next() % 5 == 0 ? QLatin1Char(',') : QLatin1Char(';');
    // A fresh cache for each line keeps one line's split from being used for another.
    ImpInputCache cache;
    for (int n = 0; n <= 7; ++n)
      ASSERT_EQ(cache.field(line, n, delim, quote, 0), icwq(line, n, delim, quote))
          << line.toStdString() << " field " << n;
  }
}

// The typed readers convert a delimited cell where it stands in its line; they must give what
// converting the text of GetStringAtPos gives, with and without Unquote, for every engine.
TEST(CsvFieldSplit, TypedReadersAgreeWithTheCellText) {
  // Random lines over a mixed alphabet are followed by two fixed lines that put the sentinel text
  // in the middle and at the end of a line.
  const QString alphabet = QStringLiteral("0123456789,;\" xXoOuiNUL-.e\x01");
  testsupport::RandomText random(99);
  QByteArray content;
  for (int line = 0; line < 400; ++line) content += random.text(alphabet, 18).toUtf8() + "\n";
  content += QString::fromUtf8("1;§§ERROR§§;2\n1;§§ERROR§§\n").toUtf8();
  TempFiles files;
  const QString path = files.write(QStringLiteral("typed.csv"), content);
  // Covers every text engine, with and without Unquote and reconciling. ReconcileLines is only
  // turned on with eeFileRead, so the other engines run the reconcile pass with unchanged
  // settings.
  for (impEngine engine : {eeFileRead, eeMemoryMap, eeStreamReader})
    for (bool unquote : {false, true})
      for (bool reconcile : {false, true}) {
        ImpImporter imp;
        readWith(imp, [&](ImpReaderSettings& r) {
          r.FileType = ftCSV;
          r.Engine = engine;
          r.csvDelim = QLatin1Char(';');
          r.strsep = QLatin1Char('"');
          r.Unquote = unquote;
          r.ReconcileLines = reconcile && engine == eeFileRead;
        });
        imp.input().OpenFile(path);
        const int lines = imp.input().TextLineCount();
        for (int l = 0; l < lines; ++l) {
          imp.currligne = l;
          // Column 0, before the first 1-based column, is read as well.
          for (int col = 0; col <= 7; ++col) {
            QString text;
            // When reading the text throws, as the sentinel field can, the float reader must throw
            // too, and the other readers are not checked for that cell.
            try {
              text = ValueToText(imp.input().GetStringAtPos(col, 0, 0, false));
            } catch (const std::exception&) {
              EXPECT_ANY_THROW(imp.input().GetFloatAtPos(col, 0));  // the sentinel raises alike
              continue;
            }
            const auto same = [&](const ImpValue& got, const ImpValue& expected, const char* what) {
              EXPECT_TRUE(got.identical(expected))
                  << what << " line " << l << " col " << col << ": " << text.toStdString() << " -> "
                  << got.debugString().toStdString();
            };
            same(imp.input().GetFloatAtPos(col, 0), TextToFloatValue(text), "float");
            same(imp.input().GetIntegerAtPos(col, 0), TextToIntegerValue(text), "integer");
            same(imp.input().GetBooleanAtPos(col, 0), TextToBooleanValue(text), "boolean");
            // A throw from either date conversion is ignored, so only cells whose date conversions
            // both return are compared.
            try {
              same(imp.input().GetDateAtPos(col, 0), TextToDateValue(text), "date");
            } catch (const std::exception&) {
            }
          }
        }
      }
}

// The same sentinel text reads as plain text in the first field but raises EConvertError as the
// last field of the line.
TEST(CsvFieldSplit, SentinelFieldStillRaises) {
  TempFiles files;
  ImpImporter imp;
  readWith(imp, [&](ImpReaderSettings& r) {
    r.FileType = ftCSV;
    r.csvDelim = QLatin1Char(';');
  });
  imp.input().OpenFile(files.write(QStringLiteral("s.csv"), "§§ERROR§§;b;§§ERROR§§\n"));
  imp.currligne = 0;
  EXPECT_EQ(imp.input().GetStringAtPos(2, 0, 0, false).text(), QStringLiteral("b"));
  EXPECT_EQ(imp.input().GetStringAtPos(1, 0, 0, false).text(), QString::fromUtf8("§§ERROR§§"));
  EXPECT_THROW(imp.input().GetStringAtPos(3, 0, 0, false), EConvertError);
}

}  // namespace

namespace {

// A helper runs only when the moment passed to MatchAtPos equals its fWhen. At hwAfterHeaderRead
// the upper-case helper makes " abc " match ^ABC$; at hwBeforeCheckActive or hwNone it does not
// run. With no helper list, the trimmed lower-case text matches ^abc$.
TEST(MatchAtPos, HelpersOfTheGivenMomentOnly) {
  TempFiles files;
  ImpImporter imp;
  readWith(imp, [&](ImpReaderSettings& r) {
    r.FileType = ftCSV;
    r.csvDelim = QLatin1Char(';');
  });
  imp.input().OpenFile(files.write(QStringLiteral("h.csv"), " abc ;x\n"));
  imp.currligne = 0;
  TImpZone zone;
  TImpHelperList helpers;
  auto upper = std::make_unique<TImpHelper>();
  upper->fWhen = hwAfterHeaderRead;
  upper->fType = htUpper;
  helpers.Add(std::move(upper));
  EXPECT_TRUE(
      imp.MatchAtPos(&zone, QStringLiteral("^ABC$"), 1, 0, 0, hwAfterHeaderRead, &helpers, {}));
  EXPECT_FALSE(
      imp.MatchAtPos(&zone, QStringLiteral("^ABC$"), 1, 0, 0, hwBeforeCheckActive, &helpers, {}));
  EXPECT_FALSE(imp.MatchAtPos(&zone, QStringLiteral("^ABC$"), 1, 0, 0, hwNone, &helpers, {}));
  EXPECT_TRUE(
      imp.MatchAtPos(&zone, QStringLiteral("^abc$"), 1, 0, 0, hwAfterHeaderRead, nullptr, {}));
}

}  // namespace
