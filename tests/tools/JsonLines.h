#pragma once
// The pieces both runners print with: one JSON object a line on standard output, flushed at
// once so that a reader sees every event before a crash.
#include <QLocale>
#include <QString>
#include <cstdio>

#include "ImpTypes.h"

namespace jsonlines {

inline QString jsonString(const QString& s) {
  QString out;
  out.reserve(s.size() + 2);
  out += QLatin1Char('"');
  for (const QChar c : s) {
    switch (c.unicode()) {
      case '"':
        out += QLatin1String("\\\"");
        break;
      case '\\':
        out += QLatin1String("\\\\");
        break;
      case '\n':
        out += QLatin1String("\\n");
        break;
      case '\r':
        out += QLatin1String("\\r");
        break;
      case '\t':
        out += QLatin1String("\\t");
        break;
      default:
        if (c.unicode() < 0x20)
          out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
          out += c;
    }
  }
  out += QLatin1Char('"');
  return out;
}

// The shortest text that reads back as the same double.
inline QString jsonNumber(double d) {
  return QString::number(d, 'g', QLocale::FloatingPointShortest);
}

// One line, left in the output buffer: for a long run of lines flushed together at its end.
inline void writeLine(const QString& line) {
  const QByteArray utf8 = line.toUtf8();
  std::fwrite(utf8.constData(), 1, static_cast<size_t>(utf8.size()), stdout);
  std::fputc('\n', stdout);
}

inline void printLine(const QString& line) {
  writeLine(line);
  std::fflush(stdout);
}

inline const char* resultName(impProcessResultStatus r) {
  static const char* const names[] = {"prsOk",         "prsUserAbort",       "prsHeadersNotFound",
                                      "prsFatalError", "prsNothingImported", "prsFileLoadError"};
  return names[r];
}

}  // namespace jsonlines
