// Excel 95 workbooks hold their texts, sheet names included, as bytes in the code page that
// their CODEPAGE record names, or, without one, in the character set of their fonts. Files
// written by Gnumeric in four code pages, one of them relabelled with the Macintosh code pages
// that Excel for the Mac writes, and one without its CODEPAGE record, its fonts Cyrillic as
// Excel's are, beside an embedded object that holds a Workbook stream of its own
// (make_writer_fixtures.py).
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <vector>

#include "ImpReaders.h"
#include "ReaderTestUtil.h"
#include "TestSupport.h"

namespace {

QString fixture(const char* name) {
  return testsupport::sourceDir() + QStringLiteral("/tests/fixtures/workbooks/") +
         QString::fromLatin1(name);
}

struct CodePageCase {
  const char* file;
  const char* sheet;
  const char* title;
  std::vector<const char*> texts;
};

const CodePageCase kCodePages[] = {
    {"gnumeric95_fr.xls",
     "Relevé €",
     "Œuvres — liste",
     {"€ 12,50", "œuf ‘cœur’", "Zoë … Ÿ", "Š ž ‰ †"}},
    {"gnumeric95_pl.xls", "Arkusz ł", "Łódź — „Wykaz”", {"Zażółć gęślą jaźń", "ŚĆŹ ńś"}},
    {"gnumeric95_ru.xls", "Лист ё", "Отчёт — №1", {"Привет, мир", "Ёлка € ґ"}},
    {"excel95_embedded_object.xls", "Лист ё", "Отчёт — №1", {"Привет, мир", "Ёлка € ґ"}},
    // Two bytes a character: every length in the file counts bytes, not characters.
    {"gnumeric95_ja.xls", "シート", "一覧表", {"日本語のテキスト", "ｶﾀｶﾅ と ABC"}},
};

class XlsCodePages : public ::testing::TestWithParam<CodePageCase> {};

TEST_P(XlsCodePages, SheetNameAndTexts) {
  const CodePageCase& c = GetParam();
  const auto book = ImpWorkbook::load(fixture(c.file));
  ASSERT_EQ(book->sheetCount(), 1);
  const ImpSheet* s = book->sheet(0);
  EXPECT_EQ(s->name(), QString::fromUtf8(c.sheet));
  // The title is merged over A1:C1: its text in A1, no value in the cells it covers.
  ASSERT_NE(s->cell(0, 0), nullptr);
  EXPECT_EQ(s->text(*s->cell(0, 0)), QString::fromUtf8(c.title));
  for (int col : {1, 2}) {
    const ImpCell* covered = s->cell(0, col);
    EXPECT_TRUE(!covered || covered->kind == ImpCellKind::Blank) << "column " << col;
  }
  ASSERT_EQ(s->lastRow(), static_cast<int>(c.texts.size()));
  for (size_t i = 0; i < c.texts.size(); ++i) {
    const ImpCell* cell = s->cell(static_cast<int>(i) + 1, 0);
    ASSERT_NE(cell, nullptr) << c.texts[i];
    EXPECT_EQ(cell->kind, ImpCellKind::String);
    EXPECT_EQ(s->text(*cell), QString::fromUtf8(c.texts[i]));
  }
}

INSTANTIATE_TEST_SUITE_P(Writers, XlsCodePages, ::testing::ValuesIn(kCodePages),
                         [](const auto& info) {
                           QString n = QString::fromLatin1(info.param.file);
                           return n.left(n.indexOf(QLatin1Char('.'))).toStdString();
                         });

// LibreOffice reads the same texts from each file: the root's workbook, in its fonts' code page
// when it names none.
TEST(XlsCodePages, LibreOfficeShowsTheSameTexts) {
  QStringList files;
  for (const CodePageCase& c : kCodePages) files << fixture(c.file);
  QTemporaryDir dir;
  QString soffice;
  const QStringList csv = libreOfficeCsv(files, QStringLiteral("MS Excel 95"), dir, &soffice);
  SCOPED_TRACE(soffice.toStdString());
  for (qsizetype i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(files[i].toStdString());
    EXPECT_EQ(csv[i], sheetAsCsv(*ImpWorkbook::load(files[i])->sheet(0)));
  }
}

// The cp1252 file with another code page in its CODEPAGE record: the same bytes, other letters.
TEST(XlsCodePages, MacintoshAndOldWindowsCodePages) {
  QFile f(fixture("gnumeric95_fr.xls"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray original = f.readAll();
  const QByteArray record = rawBytes("\x42\x00\x02\x00\xE4\x04");  // CODEPAGE 1252
  ASSERT_EQ(original.count(record), 1);
  const struct {
    uint16_t codepage;
    const char* sheet;  // the bytes of "Relevé €" and "€ 12,50" in that code page
    const char* text;
  } cases[] = {
      {0x8000, "RelevÈ Ä", "Ä 12,50"},  // Mac Roman, as Excel for the Mac labels it
      {10000, "RelevÈ Ä", "Ä 12,50"},   // Mac Roman by its Windows number
      {10007, "Relevй А", "А 12,50"},   // Mac Cyrillic
      {0x8001, "Relevé €", "€ 12,50"},  // Windows 1252, as the oldest versions label it
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.codepage);
    QByteArray bytes = original;
    QByteArray patched = record;
    patched[4] = static_cast<char>(c.codepage & 0xFF);
    patched[5] = static_cast<char>(c.codepage >> 8);
    bytes.replace(record, patched);
    const auto book = ImpWorkbook::loadXls(bytes);
    const ImpSheet* s = book->sheet(0);
    EXPECT_EQ(s->name(), QString::fromUtf8(c.sheet));
    EXPECT_EQ(s->text(*s->cell(1, 0)), QString::fromUtf8(c.text));
  }
}

}  // namespace
