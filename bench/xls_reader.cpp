// The .xls reader against its limit: a workbook of 60,000 rows x 10 columns as Excel writes one
// (its dimensions, shared strings for the texts, RK and NUMBER records for the numbers), loaded by
// the engine's reader, and the bare walk of the same file's cell records (the file read, its
// Workbook stream taken from the compound file, every cell record decoded to its value, nothing
// kept). Paired runs in alternating order, each side timed as the median of a block of its own
// loads, so that neither meets the heap the other left; prints "name: value unit" lines with the
// medians and the machine's load.
#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "ImpOle2.h"
#include "ImpOle2Writer.h"
#include "ImpReaders.h"

namespace {

constexpr int kRows = 60000;
constexpr int kCols = 10;
constexpr int kStrings = 5000;

void put16(QByteArray& b, uint32_t v) {
  b.append(static_cast<char>(v & 0xFF));
  b.append(static_cast<char>((v >> 8) & 0xFF));
}
void put32(QByteArray& b, uint32_t v) {
  put16(b, v & 0xFFFF);
  put16(b, v >> 16);
}
void putDouble(QByteArray& b, double d) {
  uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  put32(b, static_cast<uint32_t>(bits));
  put32(b, static_cast<uint32_t>(bits >> 32));
}
void record(QByteArray& out, uint16_t type, const QByteArray& data) {
  put16(out, type);
  put16(out, static_cast<uint32_t>(data.size()));
  out += data;
}

QByteArray bof(uint16_t kind) {
  QByteArray d;
  put16(d, 0x0600);
  put16(d, kind);
  put16(d, 0x0DBB);
  put16(d, 0x07CC);
  put32(d, 0);
  put32(d, 0x06);
  return d;
}

// The shared strings, each whole in the record it starts in: SST, then CONTINUE records.
void sst(QByteArray& out) {
  QByteArray rec;
  put32(rec, kRows * kCols / 2);
  put32(rec, kStrings);
  uint16_t type = 0x00FC;
  for (int i = 0; i < kStrings; ++i) {
    const QByteArray text = "film " + QByteArray::number(i);
    if (rec.size() + 3 + text.size() > 8224) {
      record(out, type, rec);
      rec.clear();
      type = 0x003C;
    }
    put16(rec, static_cast<uint32_t>(text.size()));
    rec.append('\0');
    rec += text;
  }
  record(out, type, rec);
}

QByteArray xf(uint16_t format) {
  QByteArray d;
  put16(d, 0);
  put16(d, format);
  d.append(16, '\0');
  return d;
}

QByteArray cellHead(int row, int col, uint16_t xfIndex) {
  QByteArray d;
  put16(d, static_cast<uint32_t>(row));
  put16(d, static_cast<uint32_t>(col));
  put16(d, xfIndex);
  return d;
}

// Texts in the even columns, whole numbers as RK in columns 1, 3 and 9, decimals as NUMBER
// under "0.00" in columns 5 and 7.
QByteArray workbookStream() {
  QByteArray globals;
  record(globals, 0x0809, bof(0x0005));
  QByteArray cp;
  put16(cp, 1200);
  record(globals, 0x0042, cp);
  for (int i = 0; i < 16; ++i) record(globals, 0x00E0, xf(0));
  record(globals, 0x00E0, xf(2));
  const qsizetype boundsheet = globals.size();
  QByteArray bs;
  put32(bs, 0);
  put16(bs, 0);
  bs.append(static_cast<char>(6));
  bs.append('\0');
  bs += "Feuil1";
  record(globals, 0x0085, bs);
  sst(globals);
  record(globals, 0x000A, {});

  QByteArray sheet;
  sheet.reserve(qsizetype(kRows) * 160);
  record(sheet, 0x0809, bof(0x0010));
  QByteArray dimensions;  // as Excel writes it before the cells
  put32(dimensions, 0);
  put32(dimensions, kRows);
  put16(dimensions, 0);
  put16(dimensions, kCols);
  put16(dimensions, 0);
  record(sheet, 0x0200, dimensions);
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kCols; ++c) {
      if (c % 2 == 0) {
        QByteArray d = cellHead(r, c, 15);
        put32(d, static_cast<uint32_t>((r * 7 + c) % kStrings));
        record(sheet, 0x00FD, d);
      } else if (c == 5 || c == 7) {
        QByteArray d = cellHead(r, c, 16);
        putDouble(d, r * 0.25 + c + 0.125);
        record(sheet, 0x0203, d);
      } else {
        QByteArray d = cellHead(r, c, 15);
        put32(d, static_cast<uint32_t>(((r + c) << 2) | 2));
        record(sheet, 0x027E, d);
      }
    }
  }
  record(sheet, 0x000A, {});
  const auto offset = static_cast<uint32_t>(globals.size());
  for (int i = 0; i < 4; ++i) globals[boundsheet + 4 + i] = static_cast<char>(offset >> (8 * i));
  return globals + sheet;
}

uint16_t get16(const uchar* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
uint32_t get32(const uchar* p) {
  return get16(p) | (static_cast<uint32_t>(get16(p + 2)) << 16);
}
double getDouble(const uchar* p) {
  uint64_t bits = get32(p) | (static_cast<uint64_t>(get32(p + 4)) << 32);
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

// The limit: the file read, its stream taken, each cell record's row, column and value decoded.
double bareWalk(const QString& path, double& checksum) {
  QElapsedTimer t;
  t.start();
  QFile f(path);
  f.open(QIODevice::ReadOnly);
  QByteArray stream;
  ImpOle2File(f.readAll()).readStream(QStringLiteral("Workbook"), stream);
  const auto* p = reinterpret_cast<const uchar*>(stream.constData());
  const auto n = static_cast<size_t>(stream.size());
  double sum = 0;
  for (size_t at = 0; at + 4 <= n;) {
    const uint16_t type = get16(p + at);
    const size_t len = get16(p + at + 2);
    const uchar* d = p + at + 4;
    at += 4 + len;
    if (len < 6) continue;
    const double place = get16(d) + get16(d + 2);
    switch (type) {
      case 0x00FD:
        sum += place + get32(d + 6);
        break;
      case 0x0203:
        sum += place + getDouble(d + 6);
        break;
      case 0x027E: {
        const uint32_t rk = get32(d + 6);
        sum += place + ((rk & 2) ? static_cast<int32_t>(rk) >> 2 : 0);
        break;
      }
      default:
        break;
    }
  }
  checksum = sum;
  return t.nsecsElapsed() / 1e9;
}

double readerLoad(const QString& path, size_t& cells) {
  QElapsedTimer t;
  t.start();
  const auto book = ImpWorkbook::load(path);
  cells = book->sheet(0)->cellCount();
  return t.nsecsElapsed() / 1e9;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

QByteArray loadAverage() {
  QFile f(QStringLiteral("/proc/loadavg"));
  return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed() : QByteArray("unknown");
}

}  // namespace

int main(int argc, char** argv) {
  // "--load FILE" and "--walk FILE": one side alone in a process of its own.
  if (argc == 3) {
    const QString file = QString::fromLocal8Bit(argv[2]);
    size_t cells = 0;
    double checksum = 0;
    if (std::strcmp(argv[1], "--load") == 0) readerLoad(file, cells);
    if (std::strcmp(argv[1], "--walk") == 0) bareWalk(file, checksum);
    if (std::strcmp(argv[1], "--write") == 0)
      return oleexport::writeCompoundFile(file, QStringLiteral("Workbook"), workbookStream(),
                                          nullptr)
                 ? 0
                 : 1;
    return 0;
  }
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("bench.xls"));
  if (!oleexport::writeCompoundFile(path, QStringLiteral("Workbook"), workbookStream(), nullptr))
    return 1;
  // PAIRS=N sets the number of paired runs (default 9).
  const int pairs = std::max(
      1, qEnvironmentVariableIntValue("PAIRS") > 0 ? qEnvironmentVariableIntValue("PAIRS") : 9);
  std::vector<double> ours, bare, ratios;
  size_t cells = 0;
  double checksum = 0;
  readerLoad(path, cells);  // once, so that the file is in the page cache for both
  // ONLY=reader or ONLY=walk runs one side alone, for a profiler.
  const QByteArray only = qgetenv("ONLY");
  if (!only.isEmpty()) {
    for (int i = 0; i < pairs; ++i)
      only == "walk" ? bareWalk(path, checksum) : readerLoad(path, cells);
    return 0;
  }
  // A block: one load not counted (the heap settles into the side's own shape), then five.
  auto block = [&](bool reader) {
    std::vector<double> times;
    for (int k = 0; k < 6; ++k) {
      const double s = reader ? readerLoad(path, cells) : bareWalk(path, checksum);
      if (k > 0) times.push_back(s);
    }
    return median(times);
  };
  for (int i = 0; i < pairs; ++i) {
    double a, b;
    if (i % 2 == 0) {
      a = block(true);
      b = block(false);
    } else {
      b = block(false);
      a = block(true);
    }
    ours.push_back(a);
    bare.push_back(b);
    ratios.push_back(a / b);
  }
  std::printf("xls_60k_cells: %zu cells\n", cells);
  std::printf("xls_60k_read: %.4f s\n", median(ours));
  std::printf("xls_60k_bare_record_walk: %.4f s\n", median(bare));
  std::printf("xls_60k_read_vs_bare_walk: %.2f x\n", median(ratios));
  std::printf("xls_60k_pairs: %d runs\n", pairs);
  std::printf("load_average: %s\n", loadAverage().constData());
  return checksum > 0 ? 0 : 1;
}
