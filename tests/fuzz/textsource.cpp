// Fuzz target: a delimited or fixed-width text file imported through a small filter, so that the
// bytes go the whole way a user's text file goes: each text reader (read whole, mapped, streamed)
// in each encoding, the byte-order marks, line splitting, null removal, records joined again over
// broken lines, delimiter detection, quotes, the fixed-width cuts and the cells' conversions. The
// import ends with a status or an exception that carries a message, never a crash or a hang.
//
// Input: two bytes that choose the filter, then the file's bytes.
//   byte 0: bit 0 fixed width (else delimited); bits 1-2 the reader: read whole, mapped, streamed,
//           read whole and joining broken records; bits 3-5 the encoding; bit 6 nulls removed
//           (read whole only); bit 7 fields found by their headers (else by position)
//   byte 1: bits 0-2 the delimiter; bits 3-4 the quote; bit 5 quotes removed; bit 6 a check run
//           (nothing posted)
#include <QByteArrayView>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "ImpConvert.h"
#include "TImporter.h"

namespace {

const char* const kEncodings[] = {"UTF8",  "ANSI",    "ASCII",  "UNICODE",
                                  "CP850", "CP65000", "CP1201", "CP932"};
// "auto" is followed by a separator of the writer's choice, then the candidates.
const char* const kDelimiters[] = {"auto", "auto:;,|", ";", ",", "tab", "$59", "auto:tab", "#"};
// No strsep at all is a double quote; an empty one is none.
const char* const kQuotes[] = {nullptr, "'", "", "\""};

struct Choice {
  bool fixed, headers, checkOnly;
  int reader, encoding, delimiter, quote;
  bool removeNulls, unquote;
};

Choice choiceOf(uint8_t a, uint8_t b) {
  Choice c;
  c.fixed = a & 1;
  c.reader = (a >> 1) & 3;
  c.encoding = (a >> 3) & 7;
  c.removeNulls = (a & 0x40) && (c.reader == 0 || c.reader == 3);
  c.headers = a & 0x80;
  c.delimiter = b & 7;
  c.quote = (b >> 3) & 3;
  c.unquote = b & 0x20;
  c.checkOnly = b & 0x40;
  return c;
}

QString filterText(const Choice& c) {
  const QString enc = QLatin1String(kEncodings[c.encoding]);
  const QString engine = c.reader == 1   ? QStringLiteral("memorymap")
                         : c.reader == 2 ? QStringLiteral("stream.") + enc
                                         : QStringLiteral("fileread.") + enc;
  QString f = QStringLiteral("<filtre><filter type=\"%1\" engine=\"%2\" maxheader=\"5\"")
                  .arg(c.fixed ? QStringLiteral("fix") : QStringLiteral("csv"), engine);
  if (!c.fixed) {
    f += QStringLiteral(" delim=\"%1\"").arg(QLatin1String(kDelimiters[c.delimiter]));
    if (kQuotes[c.quote])
      f += QStringLiteral(" strsep=\"%1\"").arg(QLatin1String(kQuotes[c.quote]));
  }
  if (c.reader == 3) f += QStringLiteral(" reconcile=\"1\"");
  if (c.removeNulls) f += QStringLiteral(" removenulls=\"1\"");
  if (c.unquote) f += QStringLiteral(" unquote=\"1\"");
  f += QStringLiteral("/><zones>");
  // By headers: the zone starts below a line whose first cell begins with "Code", and the fields
  // after it are found by their own headers on that line.
  const QString zoneHeader = c.headers ? QStringLiteral(" ghregex=\"^Code\"") : QString();
  const auto field = [&](const char* name, const char* col, const char* header) {
    return c.headers && !c.fixed
               ? QStringLiteral("<field name=\"%1\" col=\"auto\" ghregex=\"%2\"/>")
                     .arg(QLatin1String(name), QLatin1String(header))
               : QStringLiteral("<field name=\"%1\" col=\"%2\"/>")
                     .arg(QLatin1String(name), QLatin1String(col));
  };
  f += QStringLiteral("<zone name=\"L\" level=\"lignes\" col=\"1\"%1>").arg(zoneHeader);
  if (c.fixed) {
    f += field("code", "1-6", "") + field("duree", "7,4", "") + field("montant", "11-20", "") +
         field("jour", "21,10", "");
  } else {
    f += QStringLiteral("<field name=\"code\" col=\"1\"/>") + field("duree", "2", "^Dur") +
         field("montant", "3", "^Mont") + field("jour", "4", "^Jour");
  }
  f += QStringLiteral(
      "<newrec><condition type=\"notempty\" field=\"code\"/></newrec>"
      "</zone></zones></filtre>");
  return f;
}

bool writeFile(const QString& path, QByteArrayView bytes) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  return file.write(bytes.data(), bytes.size()) == bytes.size();
}

void expectMessage(const QString& text, const char* kind) {
  if (!text.isEmpty()) return;
  std::fprintf(stderr, "the import raised %s without a message\n", kind);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static QTemporaryDir dir;
  static const bool hooked = [] {
    setImpMessageBoxHook([](const QString&) {});
    return true;
  }();
  (void)hooked;
  if (size < 2 || !dir.isValid()) return 0;
  const Choice c = choiceOf(data[0], data[1]);
  const QString filter = dir.filePath(QStringLiteral("text.filter"));
  const QString input = dir.filePath(QStringLiteral("input.txt"));
  if (!writeFile(filter, filterText(c).toUtf8()) ||
      !writeFile(input, QByteArrayView(data + 2, qsizetype(size - 2))))
    return 0;

  auto imp = TImporter::Create();
  imp->LogDebugLines = false;
  TImpLevel* level = imp->AddLevel(nullptr, QStringLiteral("lignes"));
  ImpValue cells[4];
  imp->AddFieldDef(level, QStringLiteral("code"), iftString, &cells[0], 12);
  imp->AddFieldDef(level, QStringLiteral("duree"), iftInteger, &cells[1], 0);
  imp->AddFieldDef(level, QStringLiteral("montant"), iftFloat, &cells[2], 0);
  imp->AddFieldDef(level, QStringLiteral("jour"), iftDate, &cells[3], 0);
  const auto onPost = [&cells](TImporter* sender, TImpZone* zone) {
    int i = 0;
    for (const auto& f : *zone->fFields)
      if (i < 4) cells[i++] = f->Value;
    // As the application does to show where a refused record came from.
    (void)sender->CellText(1, 0, -1);
  };
  try {
    imp->LoadFilter(filter);
    imp->AddFileName(input);
    imp->DoImport(
        c.checkOnly, 0, [](TImporter*, const QString&, bool, int) {}, nullptr, onPost);
    // A run that failed says why.
    if (imp->status_lastresult != prsOk) expectMessage(imp->status_lasterror, "a failed status");
  } catch (const EImporterException& e) {
    expectMessage(e.message(), "EImporterException");
  } catch (const EConvertError& e) {
    expectMessage(e.message(), "EConvertError");
  }
  return 0;
}
