#pragma once
// Helpers of the reader tests that read through an importer, as the run does: a recording log,
// a delimited file opened by a text engine and every line of the open file. Apart from
// ReaderTestUtil.h, so that the tests of the workbook readers alone do not depend on the
// importer's internals.
#include <QString>
#include <QStringList>

#include "ImpImporter.h"

// The reader settings that a filter's "filter" element would give, changed as a test needs them.
template <typename Change>
void readWith(ImpImporter& imp, Change change) {
  ImpReaderSettings r = imp.model().settings();
  change(r);
  imp.model().SetReaderSettings(r);
}

// Records the log lines of an importer as "D|text" (debug) or "N|text".
inline void recordLog(ImpImporter& imp, QStringList& lines) {
  imp.run().SetOnLog([&lines](TImporter*, const QString& m, bool debug, int) {
    lines << (debug ? QStringLiteral("D|") : QStringLiteral("N|")) + m;
  });
}

// Opens path with a text engine, as a delimited file of ';' fields.
inline void openDelimited(ImpImporter& imp, const QString& path, impEngine engine) {
  readWith(imp, [&](ImpReaderSettings& r) {
    r.FileType = ftCSV;
    r.csvDelim = QLatin1Char(';');
    r.Engine = engine;
  });
  imp.input().OpenFile(path);
}

// Every line of the open text file through the run's access path.
inline QStringList allLines(ImpImporter& imp) {
  const int n = imp.input().TextLineCount();
  QStringList out;
  for (int i = 0; i < n; ++i) out << imp.input().RawLine(i).toString();
  return out;
}
