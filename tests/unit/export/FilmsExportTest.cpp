// The Excel 97 export read back by independent readers: xlrd (cells, types, bold, widths, the
// compound file) and LibreOffice (the same cells as a spreadsheet program sees them).
#include "AppTestSupport.h"
#include "TestSupport.h"
#include "XlrdReadBack.h"
#include "Biff8Workbook.h"
#include "export/Biff8Writer.h"
#include "export/FilmsExport.h"
#include "ImpOle2Writer.h"
#include "ImpReaders.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTemporaryDir>

namespace {

using xlrdreadback::cellAt;
using xlrdreadback::readWithXlrd;
using xlrdreadback::script;

// Row one fills every column with accents and guillemets, row two leaves the rights null, and row
// three holds only an advertiser and the rights, so the tests below see both filled and empty
// cells.
std::vector<FilmExportRow> sampleRows() {
  return {
      {"Société Générale", "Crème brûlée « été »", 30, 1234.5, "CF001, CF002", "Pub été"},
      {"Ünïcødé Ltd", "日本語タイトル", 15, QVariant(), "CF003", "Titre diffuseur €"},
      {"ACME", QVariant(), QVariant(), 0.125, QVariant(), QVariant()},
  };
}

// Four rows are expected: the header row followed by the three sample rows.
TEST(FilmsExport, XlrdReadsHeadersCellsTypesAccentsAndBold) {
  QTemporaryDir dir;
  const QString file = dir.filePath("films.xls");
  QString error;
  ASSERT_TRUE(exportFilmList(sampleRows(), file, &error)) << error.toStdString();
  const QJsonArray sheets = readWithXlrd(file);
  ASSERT_EQ(sheets.size(), 1);
  const QJsonObject s = sheets[0].toObject();
  EXPECT_EQ(s["nrows"].toInt(), 4);
  EXPECT_EQ(s["ncols"].toInt(), 6);

  // Compared against cellAt's array, where index 2 holds the type, 3 the value and 4 the bold
  // flag; index 5 holds the number format, checked below.
  struct Expect {
    int row, col;
    const char* type;
    QJsonValue value;
    bool bold;
  };
  // Headers A to D are bold and E to F are not. The duration 30 reads back as the text "30", and
  // the rights as a number.
  const Expect cases[] = {
      {0, 0, "text", "Annonceur", true},
      {0, 1, "text", "Film", true},
      {0, 2, "text", "Durée", true},
      {0, 3, "text", "Droits", true},
      {0, 4, "text", "CFCV", false},
      {0, 5, "text", "Titre diffuseur", false},
      {1, 0, "text", "Société Générale", false},
      {1, 1, "text", "Crème brûlée « été »", false},
      {1, 2, "text", "30", false},  // the duration is written as text
      {1, 3, "number", 1234.5, false},
      {1, 4, "text", "CF001, CF002", false},
      {1, 5, "text", "Pub été", false},
      {2, 0, "text", "Ünïcødé Ltd", false},
      {2, 1, "text", "日本語タイトル", false},
      {2, 5, "text", "Titre diffuseur €", false},
      {3, 3, "number", 0.125, false},
  };
  for (const Expect& e : cases) {
    SCOPED_TRACE(testing::Message() << e.row << "," << e.col);
    const QJsonArray c = cellAt(s, e.row, e.col);
    ASSERT_FALSE(c.isEmpty());
    EXPECT_EQ(c[2].toString(), QString(e.type));
    EXPECT_EQ(c[3], e.value);
    EXPECT_EQ(c[4].toBool(), e.bold);
  }
  // Null rights leave the cell empty; so do null texts.
  for (auto [row, col] : {std::pair{2, 3}, {3, 1}, {3, 2}, {3, 4}, {3, 5}})
    EXPECT_TRUE(cellAt(s, row, col).isEmpty()) << row << "," << col;
  // The rights cell carries the two-decimal format with thousands grouping.
  EXPECT_EQ(cellAt(s, 1, 3)[5].toString(), "#,##0.00");

  // Columns A to D are fitted to their longest text, E and F keep the default width.
  const QJsonObject widths = s["widths"].toObject();
  // Widths are in 1/256 of a character. Only the fitted columns appear, so E and F carry no width
  // entry.
  EXPECT_EQ(QStringList(widths.keys()), QStringList({"0", "1", "2", "3"}));
  EXPECT_GE(widths["1"].toInt(), 20 * 256);  // "Crème brûlée « été »" has 20 characters
  EXPECT_LT(widths["2"].toInt(), widths["0"].toInt());
}

// The profile folder lives inside the temporary folder, so soffice neither reads nor writes the
// user's own settings.
TEST(FilmsExport, LibreOfficeReadsTheSameCells) {
  QTemporaryDir dir;
  const QString file = dir.filePath("films.xls");
  QString error;
  ASSERT_TRUE(exportFilmList(sampleRows(), file, &error)) << error.toStdString();
  QString out;
  // soffice answers 0 even when it could not load the file: the csv's presence is the verdict.
  testsupport::runProgram(
      "soffice",
      {"-env:UserInstallation=file://" + dir.filePath("profile"), "--headless",
       "--infilter=MS Excel 97", "--convert-to", "csv:Text - txt - csv (StarCalc):44,34,76,1",
       "--outdir", dir.path(), file},
      &out);
  // The csv takes the input file's base name in the chosen out folder.
  QFile csv(dir.filePath("films.csv"));
  ASSERT_TRUE(csv.open(QIODevice::ReadOnly)) << out.toStdString();
  const QStringList lines = QString::fromUtf8(csv.readAll()).split('\n', Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 4);
  // The csv quotes text cells: the duration is text, the rights a number in the two-decimal
  // format.
  EXPECT_EQ(lines[0].trimmed(), R"("Annonceur","Film","Durée","Droits","CFCV","Titre diffuseur")");
  EXPECT_EQ(
      lines[1].trimmed(),
      R"("Société Générale","Crème brûlée « été »","30","1,234.50","CF001, CF002","Pub été")");
  EXPECT_EQ(lines[2].trimmed(),
            R"("Ünïcødé Ltd","日本語タイトル","15",,"CF003","Titre diffuseur €")");
  // 0.125 shows as 0.13 because the two-decimal format rounds the displayed value; the stored
  // value stays 0.125, as the xlrd test shows.
  EXPECT_EQ(lines[3].trimmed(), R"("ACME",,,0.13,,)");
}

// Each sheet repeats the header row. The first sheet is expected to be full at kMaxRows rows, with
// its last row, 65535, holding row kFilmRowsPerSheet-1. The second sheet holds the header plus the
// remaining 10 rows, 11 in all.
TEST(FilmsExport, MoreRowsThanASheetHoldsGoOnToFurtherSheets) {
  std::vector<FilmExportRow> rows;
  const int count = kFilmRowsPerSheet + 10;
  rows.reserve(count);
  for (int i = 0; i < count; ++i)
    rows.push_back({QString("Annonceur %1").arg(i % 50), QString("Film %1").arg(i), i % 60, i * 0.5,
                    QString("C%1").arg(i), QVariant()});
  QTemporaryDir dir;
  const QString file = dir.filePath("big.xls");
  QString error;
  ASSERT_TRUE(exportFilmList(rows, file, &error)) << error.toStdString();
  const QJsonArray sheets = readWithXlrd(file, false);
  ASSERT_EQ(sheets.size(), 2);
  const QJsonObject first = sheets[0].toObject(), second = sheets[1].toObject();
  EXPECT_EQ(first["name"].toString(), "Liste des films");
  // Later sheets repeat the base name with their number in brackets.
  EXPECT_EQ(second["name"].toString(), "Liste des films (2)");
  EXPECT_EQ(first["nrows"].toInt(), Biff8Workbook::kMaxRows);
  EXPECT_EQ(second["nrows"].toInt(), 11);
  EXPECT_EQ(cellAt(second, 0, 0)[3].toString(), "Annonceur");
  EXPECT_EQ(cellAt(first, 65535, 1)[3].toString(), QString("Film %1").arg(kFilmRowsPerSheet - 1));
  EXPECT_EQ(cellAt(second, 1, 1)[3].toString(), QString("Film %1").arg(kFilmRowsPerSheet));
  EXPECT_EQ(cellAt(second, 10, 3)[3].toDouble(), (count - 1) * 0.5);
}

TEST(FilmsExport, CellsOutsideTheSheetAreRefused) {
  Biff8Workbook book;
  const int s = book.addSheet("a/b[c]:d*e?f\\g and a name longer than thirty-one");
  EXPECT_EQ(book.sheetName(s), "a_b_c__d_e_f_g and a name longe");
  EXPECT_TRUE(book.setText(s, Biff8Workbook::kMaxRows - 1, 255, "last"));
  EXPECT_FALSE(book.setText(s, Biff8Workbook::kMaxRows, 0, "beyond"));
  EXPECT_FALSE(book.setNumber(s, 0, 256, 1));
  EXPECT_FALSE(book.setText(1, 0, 0, "no such sheet"));
}

TEST(FilmsExport, CompoundFileCarriesLargeStreamsThroughDifatSectors) {
  // 109 table sectors cover about 7 MB; 9 MB needs DIFAT sectors. Small streams come back padded.
  QTemporaryDir dir;
  // A stream smaller than one 4096-byte unit, one just over it, and one large enough to need DIFAT
  // sectors.
  for (int size : {10, 5000, 9 * 1024 * 1024 + 17}) {
    SCOPED_TRACE(size);
    QByteArray data(size, '\0');
    QRandomGenerator gen(size);
    // Random bytes seeded by the size make each run repeatable, and a misplaced sector changes the
    // hash.
    for (char& c : data) c = char(gen.bounded(256));
    const QString file = dir.filePath(QString("s%1.xls").arg(size));
    QString error;
    ASSERT_TRUE(oleexport::writeCompoundFile(file, "Workbook", data, &error));
    QString out;
    ASSERT_TRUE(testsupport::runProgram("/usr/bin/python3", {script(), "--stream", file}, &out))
        << out.toStdString();
    const QJsonObject o = QJsonDocument::fromJson(out.toUtf8()).object();
    // Streams under 4096 bytes read back zero-padded to 4096; larger ones come back exactly as
    // written.
    const QByteArray expected = size < 4096 ? data + QByteArray(4096 - size, '\0') : data;
    EXPECT_EQ(o["length"].toInt(), expected.size());
    EXPECT_EQ(o["sha256"].toString(),
              QCryptographicHash::hash(expected, QCryptographicHash::Sha256).toHex());
  }
}

// ".XLS" is added only when the last path component has no extension, so a dot in a folder name
// does not count. An empty name falls back to the default file name.
TEST(FilmsExport, FileNames) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "Liste des films.XLS"},
      {"/tmp/out/films", "/tmp/out/films.XLS"},
      {"/tmp/out/films.xls", "/tmp/out/films.xls"},
      {"/tmp/out/films.csv", "/tmp/out/films.csv"},
      {"/tmp/dossier.2026/films", "/tmp/dossier.2026/films.XLS"},
  };
  for (auto [in, out] : cases) EXPECT_EQ(filmExportFileName(in), QString(out)) << in;
}

TEST(FilmsExport, UnwritableFileIsReported) {
  QString error;
  EXPECT_FALSE(exportFilmList(sampleRows(), "/nonexistent-folder/x/films.xls", &error));
  EXPECT_FALSE(error.isEmpty());
}

// The folder existed once but is gone at export time. The message names it between guillemets and
// asks for another folder.
TEST(FilmsExport, AFolderThatIsGoneIsSaidInFrench) {
  QTemporaryDir dir;
  const QString folder = dir.filePath("exports");
  ASSERT_TRUE(QDir().mkpath(folder));
  ASSERT_TRUE(QDir(folder).removeRecursively());  // removed since it was chosen
  QString error;
  EXPECT_FALSE(exportFilmList(sampleRows(), folder + "/films.XLS", &error));
  EXPECT_EQ(error, "le dossier « " + folder +
                       " » n'existe pas, ou plus. Choisissez un autre dossier, puis exportez de "
                       "nouveau.");
}

}  // namespace

namespace {

// Long texts that cross the shared string table's record boundaries mid-string, read back by
// xlrd and by the engine's own reader.
TEST(FilmsExport, LongTextsSurviveTheStringTablesContinuations) {
  // 300 texts of 150 to 186 UTF-16 units, mixing Latin and CJK characters, make the string table
  // span several records, each followed by a numeric cell in the same row.
  Biff8Workbook book;
  const int s = book.addSheet("Textes");
  QStringList texts;
  for (int i = 0; i < 300; ++i) {
    // The leading number makes every text distinct.
    QString t = QString("%1 ").arg(i);
    while (t.size() < 150 + i % 37) t += QString::fromUtf8("éàü€日本");
    texts << t;
    ASSERT_TRUE(book.setText(s, i, 0, t));
    ASSERT_TRUE(book.setNumber(s, i, 1, i + 0.5));
  }
  QTemporaryDir dir;
  const QString file = dir.filePath("long.xls");
  QString error;
  ASSERT_TRUE(book.save(file, &error)) << error.toStdString();

  const QJsonArray sheets = readWithXlrd(file, false);
  ASSERT_EQ(sheets.size(), 1);
  const QJsonObject sheet = sheets[0].toObject();
  EXPECT_EQ(sheet["nrows"].toInt(), 300);
  for (int i : {0, 1, 54, 55, 56, 110, 111, 299}) {
    SCOPED_TRACE(i);
    const QJsonArray c = cellAt(sheet, i, 0);
    ASSERT_FALSE(c.isEmpty());
    EXPECT_EQ(c[3].toString(), texts[i]);
  }

  // A second, independent reader checks all 300 rows: each text matches exactly and each number
  // keeps both its kind and its value.
  std::unique_ptr<ImpWorkbook> wb = ImpWorkbook::load(file);
  ASSERT_EQ(wb->sheetCount(), 1);
  const ImpSheet* sh = wb->sheet(0);
  EXPECT_EQ(sh->name(), "Textes");
  for (int i = 0; i < 300; ++i) {
    const ImpCell* text = sh->cell(i, 0);
    const ImpCell* number = sh->cell(i, 1);
    ASSERT_TRUE(text && number) << i;
    EXPECT_EQ(sh->stringValue(*text), texts[i]) << i;
    EXPECT_EQ(number->kind, ImpCellKind::Number);
    EXPECT_EQ(number->num, i + 0.5);
  }
}

}  // namespace
