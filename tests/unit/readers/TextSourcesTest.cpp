// Text files under the three line sources: encodings, byte-order marks, line ends, the plain
// reload, null characters, reconciling, the automatic delimiter and the forward-only stream.
#include <gtest/gtest.h>

#include "ImpReaders.h"
#include "ReaderImporterUtil.h"
#include "ReaderTestUtil.h"

namespace {

// One row of the encoding table: the name becomes the test's name, the encoding is given to the
// reader's Encoding setting by that name, and the bytes are written to the file whose lines must
// equal the list.
struct EncodingCase {
  const char* name;
  const char* encoding;
  QByteArray bytes;
  QStringList lines;
};

std::vector<EncodingCase> encodingCases() {
  // A UTF-16LE mark, then a, CR, LF and é at two bytes each; the length 10 is given because the
  // NULs inside the literal would otherwise end the array early.
  const QByteArray utf16le(
      "\xFF\xFE"
      "a\0\r\0\n\0\xE9\0",
      10);
  // The same text in UTF-16BE after its mark, with one LF: 2 + 3 × 2 = 8 bytes.
  const QByteArray utf16be(
      "\xFE\xFF"
      "\0a\0\n\0\xE9",
      8);
  // A mark is dropped under the UTF8 names but stays as three characters under ANSI. CR, LF and CR
  // LF each end one line, the empty line between two CR LF pairs is kept, and a last line without
  // a break still counts.
  return {
      {"Utf8WithBom",
       "UTF8",
       "\xEF\xBB\xBF"
       "abc\r\ndef",
       {"abc", "def"}},
      {"AnsiKeepsTheUtf8Mark",
       "ANSI",
       "\xEF\xBB\xBF"
       "abc",
       {QString::fromUtf8("ï»¿abc")}},
      {"CodePage1252", "CP1252", "caf\xE9\n", {QString::fromUtf8("café")}},
      {"CodePage850", "CP850", "\x82t\xE9", {QString::fromUtf8("étÚ")}},
      {"CodePageZeroIsAnsi", "CP0", "\xE9", {QString::fromUtf8("é")}},
      {"Unicode", "UNICODE", utf16le, {"a", QString::fromUtf8("é")}},
      {"UnicodeFFFE", "UNICODEFFFE", utf16le, {"a", QString::fromUtf8("é")}},
      {"CodePage1201", "CP1201", utf16be, {"a", QString::fromUtf8("é")}},
      {"Utf7", "CP65000", "+AOk-t\r\n", {QString::fromUtf8("ét")}},
      {"Utf8CodePage",
       "CP65001",
       "\xEF\xBB\xBF"
       "\xC3\xA9",
       {QString::fromUtf8("é")}},
      {"Ascii", "ASCII", "abc\n", {"abc"}},
      {"LineEnds", "UTF8", "a\rb\nc\r\n\r\nd\n", {"a", "b", "c", "", "d"}},
      {"LastLineWithoutBreak", "UTF8", "a\nb", {"a", "b"}},
  };
}

class Encodings : public ::testing::TestWithParam<EncodingCase> {};

// The file-read and stream engines each read the same file under the same encoding, so any
// difference in decoding or line splitting between them fails here.
TEST_P(Encodings, FileReadAndStreamGiveTheSameLines) {
  const EncodingCase& c = GetParam();
  TempFiles files;
  const QString path = files.write(QStringLiteral("in.txt"), c.bytes);
  for (impEngine engine : {eeFileRead, eeStreamReader}) {
    SCOPED_TRACE(engine == eeFileRead ? "eeFileRead" : "eeStreamReader");
    ImpImporter imp;
    readWith(imp, [&](ImpReaderSettings& r) {
      r.FileType = ftFix;
      r.Engine = engine;
      r.Encoding = QString::fromLatin1(c.encoding);
    });
    imp.input().OpenFile(path);
    EXPECT_EQ(imp.status_lastresult, prsOk);
    EXPECT_EQ(allLines(imp), c.lines);
  }
}

// gtest accepts only letters, digits and underscores in test names, so every name in the table
// keeps to those.
INSTANTIATE_TEST_SUITE_P(Table, Encodings, ::testing::ValuesIn(encodingCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// No encoding is set, so the reader's default applies. E9 alone is not valid UTF-8, and the
// expected line shows it read as é in the ANSI page.
TEST(TextSources, Utf8FileThatIsNotUtf8IsReloadedInTheAnsiPage) {
  TempFiles files;
  const QString path = files.write(QStringLiteral("ansi.csv"), "caf\xE9;x\n");
  ImpImporter imp;
  readWith(imp, [&](ImpReaderSettings& r) { r.FileType = ftFix; });
  imp.input().OpenFile(path);
  EXPECT_EQ(imp.input().sl().toStringList(), QStringList{QString::fromUtf8("café;x")});
}

// The file-read and stream engines both raise EConvertError for a code page they do not know and
// for a file that is not there.
TEST(TextSources, UnknownCodePageAndMissingFileRaise) {
  TempFiles files;
  const QString path = files.write(QStringLiteral("a.txt"), "a\n");
  for (impEngine engine : {eeFileRead, eeStreamReader}) {
    ImpImporter imp;
    readWith(imp, [&](ImpReaderSettings& r) {
      r.FileType = ftFix;
      r.Engine = engine;
      r.Encoding = QStringLiteral("CP99999");
    });
    EXPECT_THROW(imp.input().OpenFile(path), EConvertError);
    // The code page is set back to UTF8 so that the second throw comes from the missing file
    // alone.
    readWith(imp, [&](ImpReaderSettings& r) { r.Encoding = QStringLiteral("UTF8"); });
    EXPECT_THROW(imp.input().OpenFile(files.path(QStringLiteral("missing.txt"))), EConvertError);
  }
  // Unlike the other two engines, the memory map opens a missing file without raising and leaves
  // it with no lines.
  ImpImporter mapped;
  readWith(mapped, [&](ImpReaderSettings& r) {
    r.FileType = ftFix;
    r.Engine = eeMemoryMap;
  });
  mapped.input().OpenFile(files.path(QStringLiteral("missing.txt")));
  EXPECT_EQ(mapped.input().TextLineCount(), 0);
  EXPECT_EQ(mapped.input().RawLine(0).toString(), QString());
}

TEST(TextSources, EmptyFileHasNoLineAndNoStatus) {
  TempFiles files;
  ImpImporter imp;
  readWith(imp, [&](ImpReaderSettings& r) { r.FileType = ftCSV; });
  imp.input().OpenFile(files.write(QStringLiteral("empty.csv"), ""));
  EXPECT_EQ(imp.status_lastresult, prsOk);
  EXPECT_TRUE(imp.input().sl().isEmpty());
  EXPECT_EQ(imp.input().TextLineCount(), 0);
  EXPECT_EQ(imp.input().RawLine(0).toString(), QString());
}

// With RemoveNulls, file read drops the NUL and joins its neighbours into "ab". The memory map
// instead cuts the line there, so the text after the NUL is lost while the line count stays 2.
TEST(TextSources, NullCharacters) {
  TempFiles files;
  const QString path = files.write(QStringLiteral("nul.txt"), rawBytes("a\0b\nc\n"));
  ImpImporter fileRead;
  readWith(fileRead, [&](ImpReaderSettings& r) {
    r.FileType = ftFix;
    r.RemoveNulls = true;
  });
  fileRead.input().OpenFile(path);
  EXPECT_EQ(fileRead.input().RawLine(0).toString(), QStringLiteral("ab"));
  ImpImporter mapped;
  readWith(mapped, [&](ImpReaderSettings& r) {
    r.FileType = ftFix;
    r.Engine = eeMemoryMap;
    r.RemoveNulls = true;
  });
  mapped.input().OpenFile(path);
  EXPECT_EQ(mapped.input().TextLineCount(), 2);
  // A line ends at its first NUL byte.
  EXPECT_EQ(mapped.input().RawLine(0).toString(), QStringLiteral("a"));
  EXPECT_EQ(mapped.input().RawLine(1).toString(), QStringLiteral("c"));
}

TEST(TextSources, MemoryMapSkipsTheUtf8MarkAndSplitsEveryLineEnd) {
  TempFiles files;
  ImpImporter imp;
  readWith(imp, [&](ImpReaderSettings& r) {
    r.FileType = ftFix;
    r.Engine = eeMemoryMap;
  });
  imp.input().OpenFile(files.write(QStringLiteral("m.txt"),
                                   "\xEF\xBB\xBF"
                                   "\xC3\xA9t\xC3\xA9\r\nb\rc\n\nd"));
  EXPECT_EQ(allLines(imp), (QStringList{QString::fromUtf8("été"), "b", "c", "", "d"}));
  EXPECT_EQ(imp.input().RawLine(5).toString(), QString());
}

// An empty candidate list means the default set. Where two candidates are equally frequent, such
// as , and ; in a,b;c, the expected value shows which one the default order prefers. A line with
// none gives QChar(0), and $09 names the tab by its code.
TEST(DetectCsvDelimiter, Candidates) {
  const struct {
    const char* line;
    const char* candidates;
    QChar expected;
  } cases[] = {
      {"a;b;c,d", "", QLatin1Char(';')},        {"a,b;c", "", QLatin1Char(',')},
      {"a|b|c\td\te", "", QLatin1Char('\t')},   {"abc", "", QChar(0)},
      {"a|b\tc\td", "TAB|", QLatin1Char('\t')}, {"a|b|c\td", "tab|", QLatin1Char('|')},
      {"a\tb\tc;d", ";$09", QLatin1Char('\t')}, {"a#b", "#", QLatin1Char('#')},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ImpInput::DetectCsvDelimiter(QString::fromLatin1(c.line),
                                           QString::fromLatin1(c.candidates)),
              c.expected)
        << c.line << " / " << c.candidates;
}

// The first two lines hold no candidate, so detection must go on to x;y;z. It logs one line with
// the choice, and every engine keeps the lines as they were.
TEST(DetectCsvDelimiter, FoundOnTheThirdLineWithEverySource) {
  TempFiles files;
  const QString path = files.write(QStringLiteral("d.csv"), "titre\nsans\nx;y;z\n1;2;3\n");
  for (impEngine engine : {eeFileRead, eeMemoryMap, eeStreamReader}) {
    ImpImporter imp;
    QStringList log;
    recordLog(imp, log);
    readWith(imp, [&](ImpReaderSettings& r) {
      r.FileType = ftCSV;
      r.Engine = engine;
    });
    imp.input().OpenFile(path);
    EXPECT_EQ(imp.input().csvDelim(), QLatin1Char(';'));
    EXPECT_EQ(log, QStringList{QString::fromUtf8("D|Delim=auto => Delim sélectionné = ;")});
    EXPECT_EQ(allLines(imp), (QStringList{"titre", "sans", "x;y;z", "1;2;3"}));
  }
}

TEST(DetectCsvDelimiter, NoneFoundLeavesEveryLineOneField) {
  TempFiles files;
  ImpImporter imp;
  QStringList log;
  recordLog(imp, log);
  readWith(imp, [&](ImpReaderSettings& r) { r.FileType = ftCSV; });
  imp.input().OpenFile(files.write(QStringLiteral("n.csv"), "abc\ndef\n"));
  EXPECT_EQ(imp.input().csvDelim(), QChar(0));
  EXPECT_TRUE(log.isEmpty());
  imp.currligne = 1;
  EXPECT_EQ(imp.input().GetStringAtPos(1, 0, 0, false).text(), QStringLiteral("def"));
  EXPECT_EQ(imp.input().LastColumn(), 1);
}

TEST(TextSources, LinesAcrossTheReadersChunksAreReadWhole) {
  // Files of a few megabytes that repeat one pattern of CR LF pairs, lone CRs, characters of
  // several bytes and NULs. Whatever the size of the chunks the file is read in (up to the file's
  // own), one of the shifts puts each byte of the pattern at the end of a chunk.
  static constexpr char16_t kPattern[] = u"é\r\n€\0;x\r";
  const QString pattern = QString::fromUtf16(kPattern, std::size(kPattern) - 1);
  const struct {
    const char* encoding;  // the filter's name
    const char* codec;     // the decoder's
    QByteArray mark;
  } cases[] = {
      {"UTF8", "UTF-8", "\xEF\xBB\xBF"},
      {"UNICODE", "UTF-16LE", "\xFF\xFE"},
      {"CP1252", "windows-1252", ""},
  };
  TempFiles files;
  for (const auto& c : cases) {
    QStringEncoder encode(c.codec);
    // The pattern's size in bytes: 11 in UTF-8 (é takes 2, € takes 3), 16 in UTF-16LE and 8 in
    // windows-1252.
    const qsizetype patternBytes = QByteArray(encode(pattern)).size();
    // The number of shifts is the pattern's size counted in one-character steps. For example, 11 /
    // 1 = 11 shifts in UTF-8 and 16 / 2 = 8 in UTF-16LE, so every byte offset within a repeat is
    // tried.
    const qsizetype shifts = patternBytes / QByteArray(encode(QStringLiteral("p"))).size();
    for (qsizetype shift = 0; shift < shifts; ++shift) {
      SCOPED_TRACE(std::string(c.encoding) + " shifted by " + std::to_string(shift));
      // The leading p's join the first line only. The pattern is repeated to about 3 × 2^19 bytes:
      // 1572864 / 11 gives 142987 repeats in UTF-8.
      const QString text =
          QString(shift, QLatin1Char('p')) + pattern.repeated((3 << 19) / patternBytes);
      ImpImporter imp;
      readWith(imp, [&](ImpReaderSettings& r) {
        r.FileType = ftFix;
        r.Encoding = QString::fromLatin1(c.encoding);
        r.RemoveNulls = true;
      });
      // The mark is prepended as bytes only, so the expected lines come from the text without it.
      imp.input().OpenFile(files.write(QStringLiteral("c.txt"), c.mark + QByteArray(encode(text))));
      QStringList expected;
      impSplitLines(text, expected);
      ASSERT_EQ(imp.input().sl().size(), expected.size());
      // Because RemoveNulls is set, each expected line loses its NULs before the comparison. The
      // NUL stays inside its line, so the number of lines is unchanged.
      for (qsizetype i = 0; i < expected.size(); ++i)
        ASSERT_EQ(imp.input().sl().at(i), expected[i].remove(QChar(0))) << "line " << i;
    }
  }
}

TEST(TextSources, AFileOpenedAfterAnotherIsCutAfreshWhereverItsLinesLie) {
  // Files of the same shape and size, opened one after the other by one importer: the new lines
  // are likely to lie where the old ones lay (a buffer of this size is given back to the system
  // and asked again), at the same places and of the same lengths, and the cells read from them
  // must still be theirs.
  TempFiles files;
  ImpImporter imp;
  // Both line shapes are 7 bytes long, so each round's file is 700000 bytes with its lines at the
  // same offsets and lengths as the round before.
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE(round);
    const bool even = round % 2 == 0;
    // Rounds 2, 3, 6 and 7 reconcile lines and the rest do not, so both paths are cut afresh after
    // a file of the other shape.
    readWith(imp, [&](ImpReaderSettings& r) { r.ReconcileLines = round % 4 >= 2; });
    const QByteArray line = even ? "ab;c;1\n" : "a;bc;3\n";
    openDelimited(imp, files.write(QStringLiteral("f.csv"), line.repeated(100'000)), eeFileRead);
    // Line 0 is read first and last: the next file's first cell is of the line last cut.
    for (const int row : {0, 99'999, 0}) {
      imp.currligne = row;
      // Field 1 is "ab" or "a" and field 3 is 1 or 3 depending on the round's shape, so a field
      // kept from the previous file would show up here.
      EXPECT_EQ(imp.input().GetStringAtPos(1, 0, 0, false).text(), even ? "ab" : "a");
      EXPECT_EQ(imp.input().GetIntegerAtPos(3, 0).intValue(), even ? 1 : 3);
    }
  }
}

// A break inside quotes becomes QChar(1) and a break outside them stays. One CR LF, or two in a
// row, makes one QChar(1), while "\n\n" makes two. A doubled quote leaves the field open, and a
// quote opened in mid-field counts too.
TEST(Reconcile, CsvLines) {
  const struct {
    const char* in;
    QString out;
  } cases[] = {
      {"", ""},
      {"a,\"x\r\ny\",b\r\n", QStringLiteral("a,\"x") + QChar(1) + QStringLiteral("y\",b\r\n")},
      {"a,\"x\r\n\r\ny\",b\r\n", QStringLiteral("a,\"x") + QChar(1) + QStringLiteral("y\",b\r\n")},
      {"\"x\n\ny\"", QStringLiteral("\"x") + QChar(1) + QChar(1) + QStringLiteral("y\"")},
      {"\"a\"\"\r\nb\"\r\n", QStringLiteral("\"a\"\"") + QChar(1) + QStringLiteral("b\"\r\n")},
      {"x\"y\r\nz\"\r\n", QStringLiteral("x\"y") + QChar(1) + QStringLiteral("z\"\r\n")},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ImpInput::ReconcileCsvLines(QString::fromLatin1(c.in)), c.out) << c.in;
}

TEST(Reconcile, FixLines) {
  // With the first line's 10 characters as the width, abcd (4) is short, so its break becomes a
  // space and efghi follows: 4 + 1 + 5 = 10.
  EXPECT_EQ(ImpInput::ReconcileFixLines(QStringLiteral("0123456789\r\nabcd\r\nefghi\r\n")),
            QStringLiteral("0123456789\r\nabcd efghi\r\n"));
  // Empty lines after a short line disappear; reaching the length through the space keeps
  // the second character of the CR LF.
  EXPECT_EQ(ImpInput::ReconcileFixLines(QStringLiteral("0123\r\nab\r\n\r\ncd\r\n")),
            QStringLiteral("0123\r\nab cd\r\n"));
  EXPECT_EQ(ImpInput::ReconcileFixLines(QStringLiteral("0123\r\nabc\r\nxy")),
            QStringLiteral("0123\r\nabc \nxy"));
}

// The quoted field x CR LF y spans two lines of the file, and RemoveNulls is off, so the NUL in
// e\0f is read as an ordinary character.
TEST(Reconcile, FileReadWithAFieldOverTwoLines) {
  TempFiles files;
  const QString path =
      files.write(QStringLiteral("r.csv"), rawBytes("a;\"x\r\ny\";b\r\nc;d\r\ne\0f;g\r\nh\r\n"));
  ImpImporter imp;
  readWith(imp, [&](ImpReaderSettings& r) {
    r.FileType = ftCSV;
    r.csvDelim = QLatin1Char(';');
    r.strsep = QLatin1Char('"');
    r.ReconcileLines = true;
  });
  imp.input().OpenFile(path);
  // Five lines of the file become four once the quoted break joins the first two.
  ASSERT_EQ(imp.input().sl().size(), 4);
  EXPECT_EQ(imp.input().sl().at(2),
            QString::fromLatin1("e\0f;g", 5));  // a NUL stays inside its line
  imp.currligne = 0;
  // Passing true returns the field with its original CR LF, while false gives a space in its
  // place.
  EXPECT_EQ(imp.input().GetStringAtPos(2, 0, 0, true).text(), QStringLiteral("x\r\ny"));
  EXPECT_EQ(imp.input().GetStringAtPos(2, 0, 0, false).text(), QStringLiteral("x y"));
  EXPECT_EQ(imp.input().GetStringAtPos(3, 0, 0, false).text(), QStringLiteral("b"));
}

TEST(StreamGetLine, OutOfSequenceShowsTheMessageAndGivesTheLastLine) {
  TempFiles files;
  ImpImporter imp;
  readWith(imp, [&](ImpReaderSettings& r) {
    r.FileType = ftFix;
    r.Engine = eeStreamReader;
  });
  imp.input().OpenFile(files.write(QStringLiteral("s.txt"), "l0\nl1\nl2\nl3\nl4\nl5\n"));
  EXPECT_EQ(imp.input().TextLineCount(), 6);
  QStringList shown;
  // The hook collects the message box text instead of showing it, and it is cleared before the
  // check so later tests are unaffected.
  setImpMessageBoxHook([&shown](const QString& t) { shown << t; });
  for (int i = 0; i <= 3; ++i)
    EXPECT_EQ(imp.input().StreamGetLine(i), QStringLiteral("l%1").arg(i));
  EXPECT_EQ(imp.input().StreamGetLine(5), QStringLiteral("l3"));
  EXPECT_EQ(imp.input().StreamGetLine(3), QStringLiteral("l3"));
  EXPECT_EQ(imp.input().StreamGetLine(4), QStringLiteral("l4"));
  EXPECT_EQ(imp.input().StreamGetLine(5), QStringLiteral("l5"));
  EXPECT_EQ(imp.input().StreamGetLine(6), QString());  // past the end
  setImpMessageBoxHook(nullptr);
  EXPECT_EQ(
      shown,
      QStringList{QStringLiteral("StreamGetLine problem: zsr_lastlinenumber=3, ALineNumber=5")});
}

// Line i holds i × 7 mod 61 copies of one letter followed by i. For example, i = 10 gives 9 k's
// and "10". The breaks rotate CR LF, LF and CR; since 499 mod 3 = 1, the last line ends in LF and
// no empty line follows.
TEST(StreamReader, LineEndsAcrossBufferBoundaries) {
  // CR LF pairs and long lines straddling the 4096-byte buffer of the stream source.
  QByteArray bytes;
  QStringList expected;
  for (int i = 0; i < 500; ++i) {
    const QByteArray line = QByteArray(i * 7 % 61, 'a' + i % 26) + QByteArray::number(i);
    bytes += line + (i % 3 == 0 ? "\r\n" : i % 3 == 1 ? "\n" : "\r");
    expected << QString::fromLatin1(line);
  }
  TempFiles files;
  const QString path = files.write(QStringLiteral("b.txt"), bytes);
  ImpStreamReader r(path, impEncodingFor(QStringLiteral("UTF8")), 4096);
  // A second pass after rewind must give the same 500 lines, so rewind has to reset both the file
  // position and the buffer.
  for (int pass = 0; pass < 2; ++pass) {
    QStringList got;
    QString line;
    while (r.readLine(line)) got << line;
    EXPECT_EQ(got, expected);
    r.rewind();
  }
  EXPECT_EQ(r.countLinesAndRewind(), 500);
}

}  // namespace
