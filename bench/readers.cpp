// Readers benchmark: workbooks of 100,000 and 1,000,000 rows x 10 columns (.xlsx with shared
// strings, .xlsx with inline strings, .ods) and a 1,000,000-line delimited file, read by our
// readers and by the references they are measured against: a bare unzip-and-scan of the same
// sheet XML and a bare read-and-split of the same text (the limits), and python3-openpyxl in
// read-only mode on the 100,000-row .xlsx (a common peer). Memory is given against what the
// cells keep once read: the peak while reading over the memory the workbook holds after it.
// Prints "name: value unit" lines, then runs the cell-reading kernels.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <zip.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>

#include "ImpImporter.h"
#include "ImpReaders.h"

namespace {

constexpr int kCols = 10;
constexpr int kLines = 1000000;

long statusKb(const char* key) {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith(key)) return line.mid(qstrlen(key)).trimmed().split(' ').value(0).toLong();
  return 0;
}

long rssKb() {
  return statusKb("VmRSS:");
}

void print(const QByteArray& name, double value, const char* unit) {
  std::printf("%s: %.3f %s\n", name.constData(), value, unit);
  std::fflush(stdout);
}

void writeZip(const QString& path, const std::vector<std::pair<const char*, QByteArray>>& parts) {
  zip_t* z = zip_open(path.toUtf8().constData(), ZIP_CREATE | ZIP_TRUNCATE, nullptr);
  for (const auto& [name, data] : parts)
    zip_file_add(z, name,
                 zip_source_buffer(z, data.constData(), static_cast<zip_uint64_t>(data.size()), 0),
                 ZIP_FL_OVERWRITE);
  zip_close(z);
}

QByteArray cellText(int r, int c) {
  return "film " + QByteArray::number((r * 7 + c) % 5000);
}

// Texts of the string columns: 5000 that repeat, as titles of a statement do.
QByteArray sheetXml(int rows, bool inlineStrings) {
  QByteArray x =
      "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
  x.reserve(qsizetype(rows) * kCols * (inlineStrings ? 44 : 36));
  for (int r = 0; r < rows; ++r) {
    x += "<row r=\"" + QByteArray::number(r + 1) + "\">";
    for (int c = 0; c < kCols; ++c) {
      const QByteArray ref = QByteArray(1, char('A' + c)) + QByteArray::number(r + 1);
      if (c % 2 == 0 && inlineStrings)
        x += "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>" + cellText(r, c) + "</t></is></c>";
      else if (c % 2 == 0)
        x += "<c r=\"" + ref + "\" t=\"s\"><v>" + QByteArray::number((r * 7 + c) % 5000) +
             "</v></c>";
      else
        x += "<c r=\"" + ref + "\"><v>" + QByteArray::number(r * 0.25 + c) + "</v></c>";
    }
    x += "</row>";
  }
  return x + "</sheetData></worksheet>";
}

QByteArray sharedStrings() {
  QByteArray x = "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
  for (int i = 0; i < 5000; ++i) x += "<si><t>film " + QByteArray::number(i) + "</t></si>";
  return x + "</sst>";
}

QByteArray odsContent(int rows) {
  QByteArray x =
      "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
      "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
      "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body><office:"
      "spreadsheet>"
      "<table:table table:name=\"S\">";
  x.reserve(qsizetype(rows) * kCols * 110);
  for (int r = 0; r < rows; ++r) {
    x += "<table:table-row>";
    for (int c = 0; c < kCols; ++c) {
      if (c % 2 == 0) {
        x += "<table:table-cell office:value-type=\"string\"><text:p>" + cellText(r, c) +
             "</text:p></table:table-cell>";
      } else {
        const QByteArray v = QByteArray::number(r * 0.25 + c);
        x += "<table:table-cell office:value-type=\"float\" office:value=\"" + v + "\"><text:p>" +
             v + "</text:p></table:table-cell>";
      }
    }
    x += "</table:table-row>";
  }
  return x + "</table:table></office:spreadsheet></office:body></office:document-content>";
}

QByteArray csvText() {
  QByteArray x;
  x.reserve(60LL * kLines);
  for (int i = 0; i < kLines; ++i)
    x += "film " + QByteArray::number(i % 5000) + ";" + QByteArray::number(i) + ";SACEM;" +
         QByteArray::number(i * 0.5) + ";2024-01-15;TF1\r\n";
  return x;
}

// The limit of a zip reader: inflate the sheet part and find every cell element, a buffer at a
// time as our readers do.
double bareUnzipScan(const QString& path, const char* part, const char* tag) {
  QElapsedTimer t;
  t.start();
  zip_t* z = zip_open(path.toUtf8().constData(), ZIP_RDONLY, nullptr);
  zip_file_t* f = zip_fopen(z, part, 0);
  const size_t tagLen = std::strlen(tag);
  std::vector<char> buf(1 << 20);
  size_t kept = 0;  // the end of the last buffer, where a tag may start
  long cells = 0;
  zip_int64_t n;
  while ((n = zip_fread(f, buf.data() + kept, buf.size() - kept)) > 0) {
    const char* end = buf.data() + kept + n;
    const char* p = buf.data();
    for (; (p = static_cast<const char*>(std::memchr(p, '<', end - p))); ++p) {
      if (static_cast<size_t>(end - p) < tagLen) break;
      if (std::memcmp(p, tag, tagLen) == 0) ++cells;
    }
    kept = p ? static_cast<size_t>(end - p) : 0;
    if (kept) std::memmove(buf.data(), p, kept);
  }
  zip_fclose(f);
  zip_close(z);
  benchmark::DoNotOptimize(cells);
  return t.nsecsElapsed() / 1e9;
}

// Memory is counted from a heap trimmed of what earlier runs freed, so that one run does not
// lend its freed pages to the next; the peak is the high-water mark reset just before loading.
double loadWorkbook(const QString& path, long& rssDeltaKb, long& peakDeltaKb) {
  malloc_trim(0);
  const long before = rssKb();
  {
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly)) refs.write("5");
  }
  QElapsedTimer t;
  t.start();
  auto book = ImpWorkbook::load(path);
  double sum = 0;
  const ImpSheet* s = book->sheet(0);
  for (int r = 0; r <= s->lastRow(); ++r)
    for (int c = 0; c < kCols; ++c)
      if (const ImpCell* cell = s->cell(r, c)) sum += cell->num;
  benchmark::DoNotOptimize(sum);
  const double secs = t.nsecsElapsed() / 1e9;
  // What the cells keep: the heap trimmed of what reading freed.
  malloc_trim(0);
  rssDeltaKb = rssKb() - before;
  peakDeltaKb = statusKb("VmHWM:") - before;
  return secs;
}

void writeXlsx(const QString& path, const QByteArray& sheet) {
  const QByteArray rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  const QByteArray ct = "application/vnd.openxmlformats-officedocument.spreadsheetml.";
  writeZip(
      path,
      {{"[Content_Types].xml",
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" "
        "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/xl/workbook.xml\" ContentType=\"" +
            ct +
            "sheet.main+xml\"/>"
            "<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"" +
            ct +
            "worksheet+xml\"/>"
            "<Override PartName=\"/xl/sharedStrings.xml\" ContentType=\"" +
            ct + "sharedStrings+xml\"/></Types>"},
       {"_rels/.rels",
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"" +
            rel +
            "/officeDocument\" Target=\"xl/workbook.xml\"/>"
            "</Relationships>"},
       {"xl/workbook.xml",
        "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" xmlns:r=\"" +
            rel + "\"><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
       {"xl/_rels/workbook.xml.rels",
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"" +
            rel +
            "/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
            "<Relationship Id=\"rId2\" Type=\"" +
            rel + "/sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>"},
       {"xl/worksheets/sheet1.xml", sheet},
       {"xl/sharedStrings.xml", sharedStrings()}});
}

// One workbook read as the engine reads it, beside the bare scan of its sheet part.
void workbookRun(const char* name, const QString& path, int rows, qsizetype xmlBytes,
                 const char* part, const char* tag) {
  long rss = 0, peak = 0;
  const double secs = loadWorkbook(path, rss, peak);
  const QByteArray n = QByteArray(name) + "_" + QByteArray::number(rows / 1000) + "k";
  print(n + "_sheet_xml", xmlBytes / 1048576.0, "MiB");
  print(n + "_read", secs, "s");
  print(n + "_read_per_line", secs * 1e6 / rows, "us");
  print(n + "_bare_unzip_scan", bareUnzipScan(path, part, tag), "s");
  print(n + "_cells_memory", rss / 1024.0, "MiB");
  print(n + "_peak_memory", peak / 1024.0, "MiB");
  print(n + "_peak_vs_cells", rss > 0 ? double(peak) / rss : 0, "x");
}

void workbookRuns(const QTemporaryDir& dir, int rows) {
  const QString tag = QString::number(rows / 1000) + QStringLiteral("k");
  const QString ods = dir.filePath(QStringLiteral("bench_%1.ods").arg(tag));
  const char* sheetPart = "xl/worksheets/sheet1.xml";
  for (const bool inlineStrings : {false, true}) {
    const QString xlsx =
        dir.filePath(QStringLiteral("bench_%1%2.xlsx").arg(tag, inlineStrings ? "_inline" : ""));
    qsizetype size = 0;
    {
      const QByteArray sheet = sheetXml(rows, inlineStrings);
      size = sheet.size();
      writeXlsx(xlsx, sheet);
    }
    workbookRun(inlineStrings ? "xlsx_inline" : "xlsx", xlsx, rows, size, sheetPart, "<c ");
  }
  qsizetype size = 0;
  {
    const QByteArray content = odsContent(rows);
    size = content.size();
    writeZip(ods, {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
                   {"content.xml", content}});
  }
  workbookRun("ods", ods, rows, size, "content.xml", "<table:table-cell");
}

void openpyxlRun(const QTemporaryDir& dir) {
  const QString xlsx = dir.filePath(QStringLiteral("bench.xlsx"));
  writeXlsx(xlsx, sheetXml(100000, false));
  QProcess py;
  QElapsedTimer t;
  t.start();
  py.start(QStringLiteral("/usr/bin/python3"),
           {QStringLiteral("-c"),
            QStringLiteral("import openpyxl,sys\n"
                           "wb=openpyxl.load_workbook(sys.argv[1],read_only=True)\n"
                           "n=0\n"
                           "for row in wb.active.iter_rows(values_only=True): n+=len(row)\n"
                           "print(n)"),
            xlsx});
  if (py.waitForFinished(600000) && py.exitCode() == 0)
    print("xlsx_100k_openpyxl_read_only", t.nsecsElapsed() / 1e9, "s");
  else
    std::printf("xlsx_100k_openpyxl_read_only: unavailable (%s)\n",
                py.readAllStandardError().right(200).constData());
}

void textRuns(const QTemporaryDir& dir) {
  const QString csv = dir.filePath(QStringLiteral("bench.csv"));
  {
    QFile f(csv);
    f.open(QIODevice::WriteOnly);
    f.write(csvText());
  }
  QElapsedTimer t;
  t.start();
  {
    QFile f(csv);
    f.open(QIODevice::ReadOnly);
    const QString text = QString::fromUtf8(f.readAll());
    long fields = 0;
    for (QStringView line : QStringView(text).split(u'\n')) fields += line.split(u';').size();
    benchmark::DoNotOptimize(fields);
  }
  print("csv_1m_bare_read_split", t.nsecsElapsed() / 1e9, "s");

  for (impEngine engine : {eeFileRead, eeMemoryMap, eeStreamReader}) {
    t.restart();
    ImpImporter imp;
    {
      ImpReaderSettings r = imp.model().settings();
      r.FileType = ftCSV;
      r.Engine = engine;
      r.csvDelim = QLatin1Char(';');
      r.strsep = QLatin1Char('"');
      imp.model().SetReaderSettings(r);
    }
    imp.input().OpenFile(csv);
    const int n = imp.input().TextLineCount();
    long total = 0;
    for (int i = 0; i < n; ++i) {
      imp.currligne = i;
      for (int c = 1; c <= 6; ++c)
        total += imp.input().GetStringAtPos(c, 0, 0, false).text().size();
    }
    benchmark::DoNotOptimize(total);
    const char* name = engine == eeFileRead    ? "csv_1m_all_cells_eeFileRead"
                       : engine == eeMemoryMap ? "csv_1m_all_cells_eeMemoryMap"
                                               : "csv_1m_all_cells_eeStreamReader";
    print(name, t.nsecsElapsed() / 1e9, "s");
  }
}

// Kernels: one cell of a line already read, as header search and field filling ask for it.
void BM_CsvCell(benchmark::State& state) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("k.csv"));
  QFile f(path);
  f.open(QIODevice::WriteOnly);
  f.write("film 1;30;SACEM;12.5;2024-01-15;TF1;a;b;c;d;e;f;g;h;i;j\r\n");
  f.close();
  ImpImporter imp;
  {
    ImpReaderSettings r = imp.model().settings();
    r.FileType = ftCSV;
    r.csvDelim = QLatin1Char(';');
    r.strsep = QLatin1Char('"');
    imp.model().SetReaderSettings(r);
  }
  imp.input().OpenFile(path);
  imp.currligne = 0;
  const int col = static_cast<int>(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(imp.input().GetStringAtPos(col, 0, 0, false));
}
BENCHMARK(BM_CsvCell)->Arg(1)->Arg(16);

// The text of one number cell of a workbook, as header search and string fields read it, under
// the formats that statements carry most: General (a whole and a fractional number), fixed
// decimals, grouped decimals, a percentage and a date.
void BM_NumberCellText(benchmark::State& state) {
  static const char* const kCodes[] = {"General",  "General", "0.00",
                                       "#,##0.00", "0.00%",   "dd/mm/yyyy"};
  static const double kValues[] = {1234, 1234.5678, 1234.5678, 1234567.891, 0.125, 45306};
  const auto i = static_cast<size_t>(state.range(0));
  ImpWorkbook book;
  ImpSheet* sheet = book.addSheet(QStringLiteral("S"));
  ImpCell c;
  c.kind = ImpCellKind::Number;
  c.num = kValues[i];
  c.style = book.addFormat(-1, QString::fromLatin1(kCodes[i]));
  sheet->addCell(0, c);
  const ImpCell* cell = sheet->cell(0, 0);
  for (auto _ : state) benchmark::DoNotOptimize(sheet->text(*cell));
  state.SetLabel(std::string(kCodes[i]) + " " + std::to_string(kValues[i]));
}
BENCHMARK(BM_NumberCellText)->DenseRange(0, 5);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  // "--load FILE": only read that workbook, for a whole-process measure (/usr/bin/time -v).
  if (argc == 3 && std::strcmp(argv[1], "--load") == 0) {
    const auto book = ImpWorkbook::load(QString::fromLocal8Bit(argv[2]));
    std::printf("cells: %zu\n", book->sheet(0)->cellCount());
    return 0;
  }
  QTemporaryDir dir;
  // BENCH_KEEP=DIR keeps the workbooks written there, for --load.
  if (!qgetenv("BENCH_KEEP").isEmpty()) {
    dir.setAutoRemove(false);
    std::printf("workbooks kept in: %s\n", qPrintable(dir.path()));
  }
  // BENCH_ROWS=100000 (or any list) limits the workbook sizes; both by default.
  const QByteArray sizes =
      qgetenv("BENCH_ROWS").isEmpty() ? "100000,1000000" : qgetenv("BENCH_ROWS");
  for (const QByteArray& rows : sizes.split(',')) workbookRuns(dir, rows.toInt());
  openpyxlRun(dir);
  textRuns(dir);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
