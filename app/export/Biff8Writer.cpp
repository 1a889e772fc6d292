#include "export/Biff8Writer.h"

#include "ImpOle2Writer.h"

#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QTemporaryFile>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Record types.
constexpr uint16_t rtBOF = 0x0809, rtEOF = 0x000A, rtCodepage = 0x0042, rtWindow1 = 0x003D,
                   rtDatemode = 0x0022, rtFont = 0x0031, rtXF = 0x00E0, rtStyle = 0x0293,
                   rtBoundsheet = 0x0085, rtSST = 0x00FC, rtContinue = 0x003C, rtExtSST = 0x00FF,
                   rtDimensions = 0x0200, rtColinfo = 0x007D, rtLabelSST = 0x00FD,
                   rtNumber = 0x0203, rtWindow2 = 0x023E;
constexpr int kMaxRecordData = 8224;

// Cell formats: 15 style formats come first, then the cell formats the writer uses.
constexpr int xfDefault = 15, xfBold = 16, xfAmount = 17, xfBoldAmount = 18;
constexpr int kBuiltinTwoDecimals = 4;  // "#,##0.00"

// Cell records gather in memory up to this size before they go to the scratch file; the stream
// is written through a buffer of the same size.
constexpr qsizetype kChunk = 256 * 1024;

class Bytes {
 public:
  QByteArray data;
  void u8(int v) { data.append(char(v & 0xFF)); }
  void u16(int v) {
    u8(v);
    u8(v >> 8);
  }
  void u32(uint32_t v) {
    for (int i = 0; i < 4; ++i) u8(int(v >> (8 * i)));
  }
  // A text of at most 255 characters with a one-byte length, stored as UTF-16.
  void shortText(const QString& s) {
    const QString t = s.left(255);
    u8(int(t.size()));
    u8(1);
    for (QChar c : t) u16(c.unicode());
  }
};

void record(QByteArray& out, uint16_t type, const QByteArray& data) {
  Bytes b;
  b.u16(type);
  b.u16(int(data.size()));
  out += b.data;
  out += data;
}

QByteArray bof(int kind) {
  Bytes b;
  b.u16(0x0600);
  b.u16(kind);
  b.u16(0x0DBB);
  b.u16(0x07CC);
  b.u32(0);
  b.u32(0x00000006);
  return b.data;
}

QByteArray font(bool bold) {
  Bytes b;
  b.u16(200);           // 10 points
  b.u16(bold ? 1 : 0);  // the old bold flag, which some readers still go by
  b.u16(0x7FFF);
  b.u16(bold ? 700 : 400);
  b.u16(0);
  b.u8(0);
  b.u8(0);
  b.u8(0);
  b.u8(0);
  b.shortText(QStringLiteral("Arial"));
  return b.data;
}

QByteArray xf(int fontIndex, int formatIndex, bool style) {
  Bytes b;
  b.u16(fontIndex);
  b.u16(formatIndex);
  b.u16(style ? 0xFFF5 : 0x0001);  // locked; a style has no parent, a cell has style 0
  b.u8(0x20);                      // bottom aligned
  b.u8(0);
  b.u8(0);
  b.u8(style ? 0 : 0xFC);  // a cell format states every attribute itself
  b.u32(0);
  b.u32(0);
  b.u16(0x20C0);
  return b.data;
}

QString numberText(double v) {
  return QString::number(v, 'f', std::abs(v - std::round(v)) < 1e-9 ? 0 : 2);
}

// Code page, window and date system of the workbook.
void settingsRecords(QByteArray& globals) {
  {
    Bytes b;
    b.u16(1200);  // UTF-16
    record(globals, rtCodepage, b.data);
  }
  {
    Bytes b;
    for (int v : {0, 0, 0x4000, 0x2000, 0x0038, 0, 0, 1, 0x0258}) b.u16(v);
    record(globals, rtWindow1, b.data);
  }
  Bytes b;
  b.u16(0);
  record(globals, rtDatemode, b.data);
}

// The fonts, the cell formats the writer's xf numbers name, and the normal style.
void formatRecords(QByteArray& globals) {
  // Font 4 does not exist in BIFF: four plain fonts, then the bold one answers to index 5.
  for (int i = 0; i < 4; ++i) record(globals, rtFont, font(false));
  record(globals, rtFont, font(true));
  for (int i = 0; i < 15; ++i) record(globals, rtXF, xf(0, 0, true));
  record(globals, rtXF, xf(0, 0, false));
  record(globals, rtXF, xf(5, 0, false));
  record(globals, rtXF, xf(0, kBuiltinTwoDecimals, false));
  record(globals, rtXF, xf(5, kBuiltinTwoDecimals, false));
  Bytes b;
  b.u16(0x8000);
  b.u8(0);
  b.u8(0xFF);
  record(globals, rtStyle, b.data);
}

// The first sheet is the one selected when the workbook opens.
QByteArray window2(bool first) {
  Bytes b;
  b.u16(first ? 0x06B6 : 0x04B6);
  b.u16(0);
  b.u16(0);
  b.u32(64);
  b.u16(0);
  b.u16(0);
  b.u32(0);
  return b.data;
}

}  // namespace

namespace biff8 {

QString sheetName(const QString& name) {
  QString s = name;
  for (QChar& c : s)
    if (QStringLiteral("[]:*?/\\").contains(c)) c = QLatin1Char('_');
  s = s.left(31);
  return s.isEmpty() ? QStringLiteral("Feuil1") : s;
}

SharedStrings::SharedStrings() = default;
SharedStrings::~SharedStrings() = default;

const char* SharedStrings::bytes(int i) const {
  return starts_[size_t(i)];
}

int SharedStrings::units(int i) const {
  return qFromLittleEndian<quint16>(starts_[size_t(i)]);
}

char* SharedStrings::room(qsizetype size) {
  if (used_ + size > kBlock) {
    // Left uninitialised: the block's pages cost memory only once texts fill them.
    blocks_.emplace_back(new char[kBlock]);
    used_ = 0;
  }
  char* p = blocks_.back().get() + used_;
  used_ += size;
  return p;
}

bool SharedStrings::equals(int i, const QString& text) const {
  if (units(i) != text.size()) return false;
  const char* b = bytes(i) + 3;
  if constexpr (QSysInfo::ByteOrder == QSysInfo::LittleEndian)
    return std::memcmp(b, text.utf16(), size_t(text.size()) * 2) == 0;
  for (qsizetype k = 0; k < text.size(); ++k)
    if (qFromLittleEndian<quint16>(b + 2 * k) != text.at(k).unicode()) return false;
  return true;
}

void SharedStrings::grow() {
  const size_t size = std::max<size_t>(1024, slots_.size() * 2);
  slots_.assign(size, -1);
  const size_t mask = size - 1;
  for (size_t i = 0; i < hashes_.size(); ++i) {
    size_t slot = hashes_[i] & mask;
    while (slots_[slot] != -1) slot = (slot + 1) & mask;
    slots_[slot] = int32_t(i);
  }
}

int SharedStrings::index(const QString& text) {
  if ((starts_.size() + 1) * 2 > slots_.size()) grow();
  const uint32_t h = uint32_t(qHash(QStringView(text), size_t(0x9E3779B9)));
  const size_t mask = slots_.size() - 1;
  size_t slot = h & mask;
  for (int32_t i; (i = slots_[slot]) != -1; slot = (slot + 1) & mask)
    if (hashes_[size_t(i)] == h && equals(i, text)) return i;
  const qsizetype n = text.size();
  char* p = room(3 + 2 * n);
  qToLittleEndian<quint16>(quint16(n), p);
  p[2] = 1;  // UTF-16 units follow
  if constexpr (QSysInfo::ByteOrder == QSysInfo::LittleEndian)
    std::memcpy(p + 3, text.utf16(), size_t(n) * 2);
  else
    for (qsizetype k = 0; k < n; ++k) qToLittleEndian<quint16>(text.at(k).unicode(), p + 3 + 2 * k);
  const int index = int(starts_.size());
  starts_.push_back(p);
  hashes_.push_back(h);
  slots_[slot] = index;
  return index;
}

}  // namespace biff8

// Where the stream goes: a file through a buffer, or nowhere, counting its bytes, for the first
// pass that finds the sheets' offsets and the stream's size.
class Biff8StreamWriter::Sink {
 public:
  explicit Sink(QIODevice* out) : out_(out) {
    if (out_) buffer_.reserve(kChunk);
  }
  qint64 pos() const { return pos_; }
  bool failed() const { return failed_; }

  void write(const char* data, qsizetype size) {
    pos_ += size;
    if (!out_) return;
    buffer_.append(data, size);
    if (buffer_.size() >= kChunk) flush();
  }
  void write(const QByteArray& data) { write(data.constData(), data.size()); }
  void record(uint16_t type, const QByteArray& data) {
    char head[4];
    qToLittleEndian<quint16>(type, head);
    qToLittleEndian<quint16>(quint16(data.size()), head + 2);
    write(head, 4);
    write(data);
  }
  // `size` bytes of `from` at `at`, as they are.
  void copy(QIODevice& from, qint64 at, qint64 size) {
    if (!out_) {
      pos_ += size;
      return;
    }
    flush();
    if (!from.seek(at)) failed_ = true;
    QByteArray chunk(qsizetype(std::min<qint64>(size, kChunk)), Qt::Uninitialized);
    while (size > 0 && !failed_) {
      const qint64 got = from.read(chunk.data(), std::min<qint64>(size, chunk.size()));
      if (got <= 0) {
        failed_ = true;
        break;
      }
      if (out_->write(chunk.constData(), got) != got) failed_ = true;
      size -= got;
      pos_ += got;
    }
  }
  void flush() {
    if (!out_ || buffer_.isEmpty()) return;
    if (out_->write(buffer_) != buffer_.size()) failed_ = true;
    buffer_.resize(0);
  }

 private:
  QIODevice* out_;
  QByteArray buffer_;
  qint64 pos_ = 0;
  bool failed_ = false;
};

Biff8StreamWriter::Biff8StreamWriter(const QString& fileName) : fileName_(fileName) {}

Biff8StreamWriter::~Biff8StreamWriter() = default;

bool Biff8StreamWriter::open(QString* error) {
  file_ = std::make_unique<QSaveFile>(fileName_);
  if (!file_->open(QIODevice::WriteOnly)) {
    if (error) *error = file_->errorString();
    file_.reset();
    return false;
  }
  // Beside the file: on its disk, and gone with it when the folder is.
  const QFileInfo target(fileName_);
  scratch_ = std::make_unique<QTemporaryFile>(target.absolutePath() + QStringLiteral("/.") +
                                              target.fileName().left(200) +
                                              QStringLiteral(".cells-XXXXXX"));
  if (!scratch_->open()) {
    if (error) *error = scratch_->errorString();
    scratch_.reset();
    file_.reset();
    return false;
  }
  pending_.reserve(kChunk + 64);
  return true;
}

int Biff8StreamWriter::addSheet(const QString& name) {
  closeSheet();
  Sheet s;
  s.name = biff8::sheetName(name);
  s.cellsFrom = s.cellsTo = scratchSize_ + pending_.size();
  sheets_.push_back(std::move(s));
  return int(sheets_.size()) - 1;
}

void Biff8StreamWriter::closeSheet() {
  if (!sheets_.empty()) sheets_.back().cellsTo = scratchSize_ + pending_.size();
}

bool Biff8StreamWriter::accept(int row, int col) {
  if (sheets_.empty() || row < 0 || row >= kMaxRows || col < 0 || col >= kMaxColumns) return false;
  Sheet& s = sheets_.back();
  const int cell = row * kMaxColumns + col;
  if (cell <= s.lastCell) return false;
  s.lastCell = cell;
  if (s.firstRow < 0) s.firstRow = row;
  s.lastRow = row;
  s.firstCol = std::min(s.firstCol, col);
  s.lastCol = std::max(s.lastCol, col);
  return true;
}

void Biff8StreamWriter::cellRecord(uint16_t type, int row, int col, int xf, const void* value,
                                   int size) {
  const qsizetype at = pending_.size();
  pending_.resize(at + 10 + size);
  char* p = pending_.data() + at;
  qToLittleEndian<quint16>(type, p);
  qToLittleEndian<quint16>(quint16(6 + size), p + 2);
  qToLittleEndian<quint16>(quint16(row), p + 4);
  qToLittleEndian<quint16>(quint16(col), p + 6);
  qToLittleEndian<quint16>(quint16(xf), p + 8);
  std::memcpy(p + 10, value, size_t(size));
  if (pending_.size() >= kChunk) flushCells();
}

void Biff8StreamWriter::flushCells() {
  if (pending_.isEmpty() || !scratch_) return;
  if (failure_.isEmpty() && scratch_->write(pending_) != pending_.size())
    failure_ = scratch_->errorString();
  scratchSize_ += pending_.size();
  pending_.resize(0);
}

bool Biff8StreamWriter::setText(int row, int col, const QString& text, bool bold) {
  if (!accept(row, col)) return false;
  const QString cut = text.size() > kMaxTextLength ? text.left(kMaxTextLength) : text;
  const quint32 sst = qToLittleEndian<quint32>(quint32(strings_.index(cut)));
  ++stringRefs_;
  cellRecord(rtLabelSST, row, col, bold ? xfBold : xfDefault, &sst, 4);
  double& longest = sheets_.back().longest[size_t(col)];
  longest = std::max(longest, cut.size() * (bold ? 1.15 : 1.0));
  return true;
}

bool Biff8StreamWriter::setNumber(int row, int col, double value, bool bold, NumberFormat format) {
  if (!accept(row, col)) return false;
  const bool amount = format == NumberFormat::TwoDecimals;
  const int xf = amount ? (bold ? xfBoldAmount : xfAmount) : (bold ? xfBold : xfDefault);
  char bytes[8];
  std::memcpy(bytes, &value, 8);
  if constexpr (QSysInfo::ByteOrder == QSysInfo::BigEndian) std::reverse(bytes, bytes + 8);
  cellRecord(rtNumber, row, col, xf, bytes, 8);
  qsizetype shown = amount ? QString::number(value, 'f', 2).size() : numberText(value).size();
  // Room for the thousands separators the format adds.
  if (amount && std::abs(value) >= 1000) shown += qsizetype(std::log10(std::abs(value)) / 3);
  double& longest = sheets_.back().longest[size_t(col)];
  longest = std::max(longest, shown * (bold ? 1.15 : 1.0));
  return true;
}

void Biff8StreamWriter::setColumnWidth(int col, int width) {
  if (sheets_.empty() || col < 0 || col >= kMaxColumns) return;
  Sheet& s = sheets_.back();
  s.fitted.erase(std::remove(s.fitted.begin(), s.fitted.end(), col), s.fitted.end());
  s.widths[col] = std::clamp(width, 0, 255 * 256);
}

void Biff8StreamWriter::autoFitColumn(int col) {
  if (sheets_.empty() || col < 0 || col >= kMaxColumns) return;
  Sheet& s = sheets_.back();
  s.widths.erase(col);
  if (std::find(s.fitted.begin(), s.fitted.end(), col) == s.fitted.end()) s.fitted.push_back(col);
}

QByteArray Biff8StreamWriter::sheetHead(const Sheet& s) const {
  QByteArray out;
  record(out, rtBOF, bof(0x0010));
  std::map<int, int> widths = s.widths;
  for (int col : s.fitted)
    widths[col] = std::clamp(int((s.longest[size_t(col)] + 1.5) * 256), 0, 255 * 256);
  for (const auto& [col, width] : widths) {
    Bytes b;
    b.u16(col);
    b.u16(col);
    b.u16(width);
    b.u16(xfDefault);
    b.u16(0);
    b.u16(0);
    record(out, rtColinfo, b.data);
  }
  Bytes b;
  const bool empty = s.firstRow < 0;
  b.u32(empty ? 0 : uint32_t(s.firstRow));
  b.u32(empty ? 0 : uint32_t(s.lastRow + 1));
  b.u16(empty ? 0 : s.firstCol);
  b.u16(empty ? 0 : s.lastCol + 1);
  b.u16(0);
  record(out, rtDimensions, b.data);
  return out;
}

void Biff8StreamWriter::writeStream(Sink& out) {
  QByteArray globals;
  record(globals, rtBOF, bof(0x0005));
  settingsRecords(globals);
  formatRecords(globals);
  for (const Sheet& s : sheets_) {
    Bytes b;
    b.u32(uint32_t(s.offset));  // known from the first pass
    b.u16(0);
    b.shortText(s.name);
    record(globals, rtBoundsheet, b.data);
  }
  out.write(globals);

  // The shared string table, split into SST and CONTINUE records, and its index (EXTSST): where
  // each bucket of `perBucket` strings starts in the stream and in its record.
  const int count = strings_.count();
  const int perBucket = std::max(8, (count + 127) / 128);
  Bytes index;
  index.u16(perBucket);
  QByteArray cur;
  cur.reserve(kMaxRecordData);
  bool firstRecord = true;
  auto flush = [&] {
    out.record(firstRecord ? rtSST : rtContinue, cur);
    firstRecord = false;
    cur.resize(0);
  };
  {
    Bytes b;
    b.u32(uint32_t(stringRefs_));
    b.u32(uint32_t(count));
    cur += b.data;
  }
  for (int i = 0; i < count; ++i) {
    // A string header never splits; keep room for it and its first character.
    if (cur.size() + 5 > kMaxRecordData) flush();
    if (i % perBucket == 0) {
      index.u32(uint32_t(out.pos() + 4 + cur.size()));
      index.u16(int(4 + cur.size()));
      index.u16(0);
    }
    const char* text = strings_.bytes(i);
    cur.append(text, 3);
    const char* units = text + 3;
    qsizetype left = strings_.units(i);
    while (left > 0) {
      const qsizetype room = (kMaxRecordData - cur.size()) / 2;
      if (room == 0) {
        flush();
        cur.append(char(1));  // a continued string restates its character width
        continue;
      }
      qsizetype n = std::min(room, left);
      // The two units of a pair stay in one record: a reader may decode each part on its own.
      if (n < left && QChar::isHighSurrogate(qFromLittleEndian<quint16>(units + 2 * (n - 1))) &&
          --n == 0) {
        flush();
        cur.append(char(1));
        continue;
      }
      cur.append(units, 2 * n);
      units += 2 * n;
      left -= n;
    }
  }
  flush();
  out.record(rtExtSST, index.data);
  out.record(rtEOF, {});

  for (size_t si = 0; si < sheets_.size(); ++si) {
    Sheet& s = sheets_[si];
    s.offset = out.pos();
    out.write(sheetHead(s));
    out.copy(*scratch_, s.cellsFrom, s.cellsTo - s.cellsFrom);
    out.record(rtWindow2, window2(si == 0));
    out.record(rtEOF, {});
  }
}

bool Biff8StreamWriter::finish(QString* error) {
  auto fail = [&](const QString& why) {
    if (error) *error = why;
    scratch_.reset();
    file_.reset();
    return false;
  };
  if (!file_ || !scratch_) return fail(QStringLiteral("le fichier n'est pas ouvert."));
  if (sheets_.empty()) addSheet(QString());
  closeSheet();
  flushCells();
  if (failure_.isEmpty() && !scratch_->flush()) failure_ = scratch_->errorString();
  if (!failure_.isEmpty()) return fail(failure_);

  Sink counter(nullptr);
  writeStream(counter);
  const oleexport::CompoundFileFrame frame =
      oleexport::compoundFileFrame(QStringLiteral("Workbook"), counter.pos());
  // The sink counts from the stream's first byte, where the index of the string table points.
  const bool headWritten = file_->write(frame.head) == frame.head.size();
  Sink out(file_.get());
  writeStream(out);
  out.write(frame.tail);
  out.flush();
  if (!headWritten || out.failed() || out.pos() != counter.pos() + frame.tail.size())
    return fail(file_->error() != QFileDevice::NoError ? file_->errorString()
                                                       : scratch_->errorString());
  scratch_.reset();
  if (!file_->commit()) return fail(file_->errorString());
  file_.reset();
  return true;
}
