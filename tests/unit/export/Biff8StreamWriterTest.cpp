// The workbook written as its cells come, read back by xlrd: several sheets, texts that cross the
// string table's records, characters outside Latin-1, empty values, and what is left on disk when
// a write does not finish.
#include "TestSupport.h"
#include "XlrdReadBack.h"
#include "export/Biff8Writer.h"
#include "export/FilmsExport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

namespace {

using xlrdreadback::cellAt;
using xlrdreadback::readWithXlrd;

// The folder's entries, hidden ones included.
QStringList entries(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

QString longText(int length, const QString& unit) {
  QString t;
  while (t.size() < length) t += unit;
  return t.left(length);
}

TEST(Biff8StreamWriter, SheetsOfLongAndNonLatinTextsReadBackWithTheirFormatsAndWidths) {
  QTemporaryDir dir;
  const QString file = dir.filePath("classeur.xls");
  // 4,000 units cross the 8,224-byte records of the string table mid-text; an emoji is a pair of
  // UTF-16 units, and the first text would end its record between the two units of one (readers
  // decode each record's part on its own); the third sheet stays empty.
  const QString crossing = longText(4000, QString::fromUtf8("éà€日本😀"));
  const QString pairs = "a" + longText(6000, QString::fromUtf8("😀"));
  const QString tooLong = longText(Biff8StreamWriter::kMaxTextLength + 10, "x");
  struct Text {
    int sheet, row, col;
    QString text;
    bool bold;
  };
  const std::vector<Text> texts = {
      {0, 0, 0, pairs, false},
      {0, 0, 1, "Annonceur", true},
      {0, 0, 2, QString::fromUtf8("Ünïcødé « été » — ½"), false},
      {0, 1, 0, crossing, false},
      {0, 1, 2, "", false},  // an empty text is still a text cell
      {0, 2, 0, QString::fromUtf8("Ελληνικά и кириллица"), false},
      {0, 2, 1, crossing, false},  // the same long text once more, from the table
      {1, 0, 0, "Annonceur", true},
      {1, 3, 5, QString::fromUtf8("日本語タイトル😀"), false},
      {1, 4, 1, tooLong, false},
  };

  Biff8StreamWriter out(file);
  QString error;
  ASSERT_TRUE(out.open(&error)) << error.toStdString();
  for (int s = 0; s < 3; ++s) {
    EXPECT_EQ(out.addSheet(QString("Feuille %1").arg(s + 1)), s);
    for (const Text& t : texts) {
      if (t.sheet != s) continue;
      if (t.sheet == 0 && t.row == 2 && t.col == 0) {
        EXPECT_TRUE(
            out.setNumber(1, 3, 1234567.891, false, Biff8StreamWriter::NumberFormat::TwoDecimals));
      }
      EXPECT_TRUE(out.setText(t.row, t.col, t.text, t.bold)) << t.row << "," << t.col;
    }
    out.autoFitColumn(0);
  }
  ASSERT_TRUE(out.finish(&error)) << error.toStdString();
  EXPECT_EQ(entries(dir.path()), QStringList({"classeur.xls"}));  // the scratch file is gone

  const QJsonArray sheets = readWithXlrd(file);
  ASSERT_EQ(sheets.size(), 3);
  for (const Text& t : texts) {
    SCOPED_TRACE(testing::Message() << t.sheet << ":" << t.row << "," << t.col);
    const QJsonArray c = cellAt(sheets[t.sheet].toObject(), t.row, t.col);
    ASSERT_FALSE(c.isEmpty());
    EXPECT_EQ(c[2].toString(), "text");
    EXPECT_EQ(c[3].toString(), t.text.left(Biff8StreamWriter::kMaxTextLength));
    EXPECT_EQ(c[4].toBool(), t.bold);
  }
  const QJsonObject first = sheets[0].toObject();
  EXPECT_EQ(first["name"].toString(), "Feuille 1");
  EXPECT_EQ(first["nrows"].toInt(), 3);
  EXPECT_EQ(first["ncols"].toInt(), 4);
  const QJsonArray amount = cellAt(first, 1, 3);
  ASSERT_FALSE(amount.isEmpty());
  EXPECT_EQ(amount[3].toDouble(), 1234567.891);
  EXPECT_EQ(amount[5].toString(), "#,##0.00");
  // Fitted to the longest text, and no wider than Excel allows.
  EXPECT_EQ(first["widths"].toObject()["0"].toInt(), 255 * 256);
  EXPECT_EQ(sheets[1].toObject()["widths"].toObject()["0"].toInt(), int((9 * 1.15 + 1.5) * 256));
  const QJsonObject empty = sheets[2].toObject();
  EXPECT_EQ(empty["name"].toString(), "Feuille 3");
  EXPECT_EQ(empty["nrows"].toInt(), 0);
  EXPECT_TRUE(empty["cells"].toArray().isEmpty());
}

// Excel finds its strings through the table's index: each bucket's position in the stream holds
// the bucket's first string, in its record, though texts of all lengths cross the records.
TEST(Biff8StreamWriter, TheStringTablesIndexPointsAtItsStrings) {
  QTemporaryDir dir;
  const QString file = dir.filePath("index.xls");
  Biff8StreamWriter out(file);
  QString error;
  ASSERT_TRUE(out.open(&error)) << error.toStdString();
  for (int s = 0; s < 2; ++s) {
    out.addSheet(QString("Feuille %1").arg(s + 1));
    for (int r = 0; r < 1500; ++r)
      out.setText(r, 0,
                  QString("%1 %2 ").arg(s).arg(r) + longText(r % 300, QString::fromUtf8("é")));
  }
  ASSERT_TRUE(out.finish(&error)) << error.toStdString();
  QString json;
  ASSERT_TRUE(testsupport::runProgram(
      "/usr/bin/python3",
      {testsupport::sourceDir() + "/tests/unit/export/read_xls.py", "--sst-index", file}, &json))
      << json.toStdString();
  const QJsonObject index = QJsonDocument::fromJson(json.toUtf8()).object();
  EXPECT_EQ(index["strings"].toInt(), 3000);
  EXPECT_EQ(index["per_bucket"].toInt(), 24);
  EXPECT_EQ(index["buckets"].toInt(), 125);
  EXPECT_EQ(index["bad"].toArray(), QJsonArray()) << json.toStdString();
}

TEST(Biff8StreamWriter, CellsComeInOrderAndWithinTheSheet) {
  QTemporaryDir dir;
  Biff8StreamWriter out(dir.filePath("ordre.xls"));
  QString error;
  ASSERT_TRUE(out.open(&error)) << error.toStdString();
  EXPECT_FALSE(out.setText(0, 0, "no sheet yet"));
  out.addSheet("a/b[c]:d*e?f\\g and a name longer than thirty-one");
  EXPECT_EQ(out.sheetName(0), "a_b_c__d_e_f_g and a name longe");
  EXPECT_TRUE(out.setText(2, 3, "c"));
  EXPECT_FALSE(out.setText(2, 3, "the same cell again"));
  EXPECT_FALSE(out.setText(2, 1, "left of the last one"));
  EXPECT_FALSE(out.setNumber(1, 9, 1));  // a row above
  EXPECT_TRUE(out.setNumber(2, 4, 1));
  EXPECT_TRUE(out.setText(3, 0, "next row"));
  EXPECT_TRUE(out.setText(Biff8StreamWriter::kMaxRows - 1, 255, "last"));
  EXPECT_FALSE(out.setText(Biff8StreamWriter::kMaxRows, 0, "beyond"));
  EXPECT_FALSE(out.setNumber(0, 256, 1));
  out.addSheet("second");  // a new sheet starts again from its first cell
  EXPECT_TRUE(out.setText(0, 0, "first"));
  ASSERT_TRUE(out.finish(&error)) << error.toStdString();

  const QJsonArray sheets = readWithXlrd(dir.filePath("ordre.xls"));
  ASSERT_EQ(sheets.size(), 2);
  EXPECT_EQ(sheets[0].toObject()["nrows"].toInt(), Biff8StreamWriter::kMaxRows);
  EXPECT_EQ(cellAt(sheets[0].toObject(), 2, 3)[3].toString(), "c");
  EXPECT_EQ(cellAt(sheets[1].toObject(), 0, 0)[3].toString(), "first");
}

// A write that does not finish leaves what was there before, and nothing beside it.
TEST(Biff8StreamWriter, AnUnfinishedWriteLeavesTheFolderAsItWas) {
  QTemporaryDir dir;
  const QString file = dir.filePath("films.xls");
  {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("before");
  }
  {
    Biff8StreamWriter out(file);
    QString error;
    ASSERT_TRUE(out.open(&error)) << error.toStdString();
    out.addSheet("Liste des films");
    for (int r = 0; r < 20000; ++r) out.setText(r, 0, QString("ligne %1").arg(r));
  }  // given up without finish()
  EXPECT_EQ(entries(dir.path()), QStringList({"films.xls"}));
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), "before");
}

// The folder removed while the rows are written: the export says so in French and leaves no file.
TEST(Biff8StreamWriter, AFolderRemovedDuringTheExportLeavesNoFile) {
  QTemporaryDir dir;
  const QString folder = dir.filePath("exports");
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString file = folder + "/films.XLS";
  QString error;
  bool removed = false;
  const bool ok = exportFilmList(
      10,
      [&](size_t i) {
        if (i == 5 && !removed) removed = QDir(folder).removeRecursively();
        return FilmExportRow{"A", QString("Film %1").arg(i), 30, 1.5, "CF", "T"};
      },
      file, &error);
  EXPECT_TRUE(removed);
  EXPECT_FALSE(ok);
  EXPECT_EQ(error, "le dossier « " + folder +
                       " » n'existe pas, ou plus. Choisissez un autre dossier, puis exportez de "
                       "nouveau.");
  EXPECT_FALSE(QFile::exists(file));
  EXPECT_TRUE(entries(dir.path()).isEmpty());
}

// The export reads each row once, in order, and the rows' empty values leave their cells empty.
TEST(Biff8StreamWriter, TheFilmExportReadsEachRowOnceInOrder) {
  QTemporaryDir dir;
  const QString file = dir.filePath("films.xls");
  const size_t count = kFilmRowsPerSheet + 3;
  std::vector<size_t> asked;
  asked.reserve(count);
  QString error;
  ASSERT_TRUE(exportFilmList(
      count,
      [&](size_t i) {
        asked.push_back(i);
        if (i % 2)
          return FilmExportRow{QString(""), QVariant(), QVariant(),
                               QVariant(),  QString(),  QVariant()};
        return FilmExportRow{"Annonceur", QString("Film %1").arg(i), int(i % 90), i * 0.25,
                             "CF",        QString::fromUtf8("Été")};
      },
      file, &error))
      << error.toStdString();
  ASSERT_EQ(asked.size(), count);
  for (size_t i = 0; i < count; ++i) ASSERT_EQ(asked[i], i);

  const QJsonArray sheets = readWithXlrd(file);
  ASSERT_EQ(sheets.size(), 2);
  const QJsonObject second = sheets[1].toObject();
  EXPECT_EQ(second["nrows"].toInt(), 3);  // header row, one full row, the empty row's none
  EXPECT_EQ(cellAt(second, 0, 3)[3].toString(), "Droits");
  const size_t firstOfSecond = kFilmRowsPerSheet;  // odd: an empty row
  for (int col = 0; col < 6; ++col) EXPECT_TRUE(cellAt(second, 1, col).isEmpty()) << col;
  EXPECT_EQ(cellAt(second, 2, 1)[3].toString(), QString("Film %1").arg(firstOfSecond + 1));
  EXPECT_EQ(cellAt(second, 2, 5)[3].toString(), QString::fromUtf8("Été"));
  EXPECT_EQ(cellAt(second, 2, 3)[3].toDouble(), (firstOfSecond + 1) * 0.25);
}

}  // namespace
