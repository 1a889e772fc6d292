#pragma once
// Small helpers of the reader tests: byte literals, zip archives and files in a temporary folder.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <ostream>
#include <utility>
#include <vector>

// A byte literal with its NUL bytes, without the terminating one.
template <size_t N>
QByteArray rawBytes(const char (&s)[N]) {
  return QByteArray(s, N - 1);
}

// A zip archive of the given parts (ZipMaker.cpp), deflated or, with stored, kept as they are.
QByteArray zipOf(const std::vector<std::pair<const char*, QByteArray>>& parts, bool stored = false);

// A part made of a head, a piece repeated count times and a tail, which is never held whole: an
// archive of a part of gigabytes costs the archive's few megabytes only.
struct GeneratedPart {
  const char* name;
  QByteArray head;
  QByteArray piece;
  qint64 count = 0;
  QByteArray tail;
};
QByteArray zipOf(const std::vector<std::pair<const char*, QByteArray>>& parts,
                 const std::vector<GeneratedPart>& generated, bool stored = false);

// LibreOffice's CSV of the first sheet of each file (WorkbookTexts.cpp), read through the import
// filter `infilter`; an empty text for a file it did not open. soffice answers 0 even when it
// could not load a file: the CSV's presence is the verdict. What soffice printed, or why it did
// not start, goes to `output`.
QStringList libreOfficeCsv(const QStringList& files, const QString& infilter,
                           const QTemporaryDir& dir, QString* output);

class ImpSheet;
class ImpWorkbook;
// A sheet as LibreOffice writes it in that CSV: texts quoted, other cells as they show.
QString sheetAsCsv(const ImpSheet& sheet);
// Every cell of every sheet as "row,col:text", after its sheet's name: what a reader made of a
// workbook.
QStringList workbookCells(const ImpWorkbook& book);

// Readable failure messages.
inline void PrintTo(const QString& s, std::ostream* os) {
  *os << '"' << s.toStdString() << '"';
}

class TempFiles {
 public:
  QString write(const QString& name, const QByteArray& bytes) {
    const QString path = dir_.filePath(name);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
  }
  QString path(const QString& name) const { return dir_.filePath(name); }

 private:
  QTemporaryDir dir_;
};
