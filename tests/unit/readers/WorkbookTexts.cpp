// What LibreOffice shows of a workbook, beside what the readers make of it.
#include <QDir>
#include <QFileInfo>

#include "ImpReaders.h"
#include "ReaderTestUtil.h"
#include "TestSupport.h"

QStringList libreOfficeCsv(const QStringList& files, const QString& infilter,
                           const QTemporaryDir& dir, QString* output) {
  const QString out = dir.filePath(QStringLiteral("csv"));
  testsupport::runProgram(
      QStringLiteral("soffice"),
      QStringList{"-env:UserInstallation=file://" + dir.filePath("profile"), "--headless",
                  "--infilter=" + infilter, "--convert-to",
                  "csv:Text - txt - csv (StarCalc):44,34,76,1", "--outdir", out} +
          files,
      output);
  QStringList texts;
  for (const QString& f : files) {
    QFile csv(QDir(out).filePath(QFileInfo(f).completeBaseName() + ".csv"));
    texts << (csv.open(QIODevice::ReadOnly) ? QString::fromUtf8(csv.readAll()) : QString());
  }
  return texts;
}

QString sheetAsCsv(const ImpSheet& sheet) {
  QString out;
  for (int r = 0; r <= sheet.lastRow(); ++r) {
    for (int c = 0; c <= sheet.lastCol(); ++c) {
      if (c > 0) out += QLatin1Char(',');
      const ImpCell* cell = sheet.cell(r, c);
      if (!cell) continue;
      QString text = sheet.text(*cell);
      if (cell->valueKind() == ImpCellKind::String) {
        text.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        text = QLatin1Char('"') + text + QLatin1Char('"');
      }
      out += text;
    }
    out += QLatin1Char('\n');
  }
  return out;
}

QStringList workbookCells(const ImpWorkbook& book) {
  QStringList out;
  for (int i = 0; i < book.sheetCount(); ++i) {
    const ImpSheet* s = book.sheet(i);
    out << s->name();
    for (int r = 0; r <= s->lastRow(); ++r)
      for (int c = 0; c <= s->lastCol(); ++c)
        if (const ImpCell* cell = s->cell(r, c))
          out << QStringLiteral("%1,%2:%3").arg(r).arg(c).arg(s->text(*cell));
  }
  return out;
}
