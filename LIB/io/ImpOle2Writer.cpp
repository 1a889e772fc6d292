/*
 * Builds an OLE2 compound file that holds one stream and writes it to disk. compoundFileFrame lays
 * out the sectors: the stream first from sector 0, then one directory sector, then the FAT sectors
 * and any DIFAT sectors. It returns the header and everything after the stream as two separate
 * buffers. compoundFile joins them around the stream's bytes, and writeCompoundFile stores that
 * result through QSaveFile.
 */
#include "ImpOle2Writer.h"

#include <QFile>
#include <QSaveFile>

#include <cstdint>
#include <cstring>
#include <vector>

namespace oleexport {
namespace {

constexpr int kSector = 512;
constexpr int kEntriesPerSector = kSector / 4;
constexpr int kHeaderDifat = 109;
constexpr uint32_t kFree = 0xFFFFFFFFu;
constexpr uint32_t kEndOfChain = 0xFFFFFFFEu;
constexpr uint32_t kFatSect = 0xFFFFFFFDu;
constexpr uint32_t kDifSect = 0xFFFFFFFCu;
constexpr uint32_t kNoStream = 0xFFFFFFFFu;
constexpr int kMiniCutoff = 4096;

void put16(QByteArray& b, int at, uint16_t v) {
  b[at] = char(v & 0xFF);
  b[at + 1] = char(v >> 8);
}
void put32(QByteArray& b, int at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = char((v >> (8 * i)) & 0xFF);
}

// One 128-byte directory entry.
QByteArray dirEntry(const QString& name, uint8_t type, uint32_t child, uint32_t start,
                    uint32_t size) {
  QByteArray e(128, '\0');
  if (type != 0) {
    const int chars = int(std::min<qsizetype>(name.size(), 31));
    for (int i = 0; i < chars; ++i) put16(e, 2 * i, name.at(i).unicode());
    // Name length in bytes, counting the terminating null: "Workbook" has 8 characters, so the
    // field holds 18.
    put16(e, 64, uint16_t((chars + 1) * 2));
  }
  e[66] = char(type);
  e[67] = char(1);  // black: a tree of one node is trivially balanced
  put32(e, 68, kNoStream);
  put32(e, 72, kNoStream);
  put32(e, 76, child);
  put32(e, 116, start);
  put32(e, 120, size);
  return e;
}

}  // namespace

CompoundFileFrame compoundFileFrame(const QString& streamName, qint64 streamSize) {
  const qint64 padded = std::max<qint64>(streamSize, kMiniCutoff);
  const uint32_t n = uint32_t((padded + kSector - 1) / kSector);

  // The table must also cover its own sectors and the DIFAT's, so grow until it settles.
  uint32_t f = 1, d = 0;
  // Each pass counts every sector the table must map. For a 1000-byte stream, padded gives n = 8,
  // so total = 8 + 1 + 1 + 0 = 10, which needs one FAT sector and no DIFAT, and the first pass
  // settles. f and d never shrink, so the loop ends.
  for (;;) {
    const uint32_t total = n + 1 + f + d;
    const uint32_t needF = (total + kEntriesPerSector - 1) / kEntriesPerSector;
    // A DIFAT sector holds 127 FAT sector ids, because its last slot links to the next DIFAT
    // sector.
    const uint32_t needD = needF > uint32_t(kHeaderDifat) ? (needF - kHeaderDifat + 126) / 127 : 0;
    if (needF == f && needD == d) break;
    f = std::max(f, needF);
    d = std::max(d, needD);
  }
  const uint32_t dirSector = n;
  const uint32_t firstFat = n + 1;
  const uint32_t firstDifat = n + 1 + f;

  std::vector<uint32_t> fat(size_t(f) * kEntriesPerSector, kFree);
  // The stream runs through sectors 0 to n - 1 in order, directly after the header.
  for (uint32_t i = 0; i < n; ++i) fat[i] = (i + 1 < n) ? i + 1 : kEndOfChain;
  fat[dirSector] = kEndOfChain;
  for (uint32_t i = 0; i < f; ++i) fat[firstFat + i] = kFatSect;
  for (uint32_t i = 0; i < d; ++i) fat[firstDifat + i] = kDifSect;

  CompoundFileFrame frame;
  QByteArray& header = frame.head;
  header = QByteArray(kSector, '\0');
  static const unsigned char sig[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  std::memcpy(header.data(), sig, 8);
  put16(header, 24, 0x003E);
  put16(header, 26, 0x0003);
  put16(header, 28, 0xFFFE);
  put16(header, 30, 9);
  put16(header, 32, 6);
  put32(header, 44, f);
  put32(header, 48, dirSector);
  put32(header, 56, kMiniCutoff);
  put32(header, 60, kEndOfChain);
  put32(header, 64, 0);
  put32(header, 68, d ? firstDifat : kEndOfChain);
  put32(header, 72, d);
  for (int i = 0; i < kHeaderDifat; ++i)
    put32(header, 76 + 4 * i, uint32_t(i) < f ? firstFat + uint32_t(i) : kFree);

  QByteArray& out = frame.tail;
  out.reserve(qsizetype(n) * kSector - streamSize + qsizetype(kSector) * (1 + f + d));
  // These zeros fill the stream's last sector and, for streams under 4096 bytes, pad them to that
  // size: a 1000-byte stream gets 3096 zero bytes.
  out += QByteArray(qsizetype(qint64(n) * kSector - streamSize), '\0');

  QByteArray dir;
  // The root's child is entry 1, the stream. Its start of end-of-chain and size of 0 mean there is
  // no mini stream to read.
  dir += dirEntry(QStringLiteral("Root Entry"), 5, 1, kEndOfChain, 0);
  dir += dirEntry(streamName, 2, kNoStream, 0, uint32_t(padded));
  // Two empty entries fill out the directory's single 512-byte sector.
  dir += dirEntry(QString(), 0, kNoStream, 0, 0);
  dir += dirEntry(QString(), 0, kNoStream, 0, 0);
  out += dir;

  QByteArray fatBytes(qsizetype(fat.size()) * 4, '\0');
  for (size_t i = 0; i < fat.size(); ++i) put32(fatBytes, int(i * 4), fat[i]);
  out += fatBytes;

  for (uint32_t s = 0; s < d; ++s) {
    QByteArray sec(kSector, '\0');
    for (int i = 0; i < 127; ++i) {
      const uint32_t fatIndex = kHeaderDifat + s * 127 + uint32_t(i);
      put32(sec, 4 * i, fatIndex < f ? firstFat + fatIndex : kFree);
    }
    put32(sec, 508, s + 1 < d ? firstDifat + s + 1 : kEndOfChain);
    out += sec;
  }
  return frame;
}

QByteArray compoundFile(const QString& streamName, const QByteArray& stream) {
  const CompoundFileFrame frame = compoundFileFrame(streamName, stream.size());
  return frame.head + stream + frame.tail;
}

bool writeCompoundFile(const QString& fileName, const QString& streamName, const QByteArray& stream,
                       QString* error) {
  // QSaveFile writes to a temporary file and replaces fileName only on commit, so a failed write
  // leaves any existing file unchanged.
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly)) {
    if (error) *error = file.errorString();
    return false;
  }
  file.write(compoundFile(streamName, stream));
  if (!file.commit()) {
    if (error) *error = file.errorString();
    return false;
  }
  return true;
}

}  // namespace oleexport
