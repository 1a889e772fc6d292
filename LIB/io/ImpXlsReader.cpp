// Reader of Excel 97-2003 workbooks (BIFF8, and the BIFF5 of Excel 95 as far as cells go): the
// Workbook stream of the OLE2 file, its global records (strings, formats, sheets, date system,
// code page) and the cell records of each worksheet.
#include <QHash>
#include <QStringDecoder>
#include <cstring>
#include <optional>

#include "ImpOle2.h"
#include "ImpOoxmlCrypt.h"
#include "ImpBiffTexts.h"
#include "ImpBytes.h"
#include "ImpReaders.h"
#include "ImpXlsCrypt.h"

namespace {

using impbytes::f64;
using impbytes::rkValue;
using impbytes::u16;
using impbytes::u32;

[[noreturn]] void needsPassword() {
  throw EReadError(QStringLiteral("Encrypted Excel workbook: save it without a password"));
}

[[noreturn]] void damaged(const QString& what) {
  throw EReadError(QStringLiteral("Damaged Excel workbook: %1").arg(what));
}

// A record and the CONTINUE records that follow it, read as one sequence of bytes; a string
// whose characters cross into a CONTINUE record starts there with a new option byte.
class RecordReader {
 public:
  void addSegment(const uchar* p, size_t n) { segs_.push_back({p, n}); }
  size_t remaining() const {
    size_t r = 0;
    for (size_t i = seg_; i < segs_.size(); ++i) r += segs_[i].n - (i == seg_ ? pos_ : 0);
    return r;
  }
  uint8_t byte() {
    settle();
    if (seg_ >= segs_.size()) damaged(QStringLiteral("record too short"));
    return segs_[seg_].p[pos_++];
  }
  uint16_t word() {
    const uint8_t lo = byte();
    return static_cast<uint16_t>(lo | (byte() << 8));
  }
  uint32_t dword() {
    const uint16_t lo = word();
    return lo | (static_cast<uint32_t>(word()) << 16);
  }
  void skip(size_t n) {
    while (n > 0) {
      settle();
      if (seg_ >= segs_.size()) damaged(QStringLiteral("record too short"));
      const size_t take = std::min(n, segs_[seg_].n - pos_);
      pos_ += take;
      n -= take;
    }
  }
  // A BIFF8 unicode string: length (8 or 16 bits), option byte, runs and phonetic data skipped.
  // With clip, a string whose length says more characters than the record holds keeps those
  // that are there.
  QString unicodeString(bool longLength, bool clip = false) {
    size_t cch = longLength ? word() : byte();
    uint8_t flags = byte();
    const uint16_t runs = flags & 0x08 ? word() : 0;
    const uint32_t ext = flags & 0x04 ? dword() : 0;
    if (clip) cch = std::min(cch, remaining() / (flags & 0x01 ? 2 : 1));
    QString s;
    s.reserve(static_cast<qsizetype>(std::min<size_t>(cch, remaining())));
    for (size_t i = 0; i < cch;) {
      if (seg_ < segs_.size() && pos_ >= segs_[seg_].n && seg_ + 1 < segs_.size()) {
        ++seg_;
        pos_ = 0;
        flags = byte();  // a string continued in a CONTINUE record restates its width
      }
      // The characters the segment holds are taken at once; a character cut by its end, one
      // by one.
      const size_t width = flags & 0x01 ? 2 : 1;
      const size_t run = seg_ < segs_.size() && pos_ < segs_[seg_].n
                             ? std::min(cch - i, (segs_[seg_].n - pos_) / width)
                             : 0;
      if (run == 0) {
        s += QChar(width == 2 ? word() : byte());
        ++i;
        continue;
      }
      const uchar* p = segs_[seg_].p + pos_;
      if (width == 1)
        s += QLatin1StringView(reinterpret_cast<const char*>(p), static_cast<qsizetype>(run));
      else
        for (size_t k = 0; k < run; ++k) s += QChar(u16(p + 2 * k));
      pos_ += run * width;
      i += run;
    }
    skip(4u * runs);
    skip(ext);
    return s;
  }

 private:
  struct Seg {
    const uchar* p;
    size_t n;
  };
  void settle() {
    while (seg_ < segs_.size() && pos_ >= segs_[seg_].n) {
      ++seg_;
      pos_ = 0;
    }
  }
  std::vector<Seg> segs_;
  size_t seg_ = 0;
  size_t pos_ = 0;
};

class XlsReader {
 public:
  XlsReader(const ImpOle2File& ole, ImpWorkbook& book) : book_(book) {
    workbookStream(ole);
    if (!impDecryptXlsStream(stream_)) needsPassword();
    p_ = reinterpret_cast<const uchar*>(stream_.constData());
    n_ = static_cast<size_t>(stream_.size());
  }
  void run();

 private:
  struct Rec {
    uint16_t type;
    const uchar* data;
    size_t len;
    size_t next;
  };
  bool record(size_t at, Rec& r) const {
    if (at + 4 > n_) return false;
    r.type = u16(p_ + at);
    r.len = u16(p_ + at + 2);
    if (at + 4 + r.len > n_) damaged(QStringLiteral("record past the end of the stream"));
    r.data = p_ + at + 4;
    r.next = at + 4 + r.len;
    return true;
  }
  // The record at 'at' with its CONTINUE records; 'after' gets the offset past them.
  RecordReader continued(const Rec& r, size_t& after) const;
  QString byteString(const uchar* p, size_t n, int xf = -1) const {
    return texts_.decode(p, n, xf);
  }
  QString shortString(const Rec& r, size_t offset) const;
  void workbookStream(const ImpOle2File& ole);
  void readBof();
  void readGlobals();
  void readFormat(const Rec& r);
  void readSheet(size_t offset, ImpSheet* sheet);
  bool sheetRecord(const Rec& r, size_t& next, ImpSheet* sheet);
  void cellRecord(const Rec& r, size_t& next, ImpSheet* sheet);
  void putMulBlank(const Rec& r, ImpSheet* sheet);
  void putMulRk(const Rec& r, ImpSheet* sheet);
  void putLabel(const Rec& r, size_t& next, ImpSheet* sheet);
  void putBoolErr(const Rec& r, ImpSheet* sheet);
  void putFormula(const Rec& r, ImpSheet* sheet);
  void putStringResult(const Rec& r, size_t& next, ImpSheet* sheet);
  uint32_t formatOfXf(uint16_t xf) const { return xf < xfFormats_.size() ? xfFormats_[xf] : 0; }
  void put(ImpSheet* sheet, const uchar* d, ImpCell c) {
    c.col = u16(d + 2);
    c.style = formatOfXf(u16(d + 4));
    sheet->addCell(u16(d), c);
  }
  // The cell of a record's row, column and format, made where it stands.
  ImpCell* cellOf(ImpSheet* sheet, const uchar* d, ImpCellKind kind, uint32_t str = 0,
                  double num = 0) {
    return sheet->newCell(u16(d), u16(d + 2), kind, formatOfXf(u16(d + 4)), str, num);
  }

  ImpWorkbook& book_;
  QByteArray stream_;
  const uchar* p_ = nullptr;
  size_t n_ = 0;
  bool biff8_ = true;
  bool bookStream_ = false;  // the stream is named "Book", as Excel 95 names it
  // A FORMULA whose text result follows in a STRING record, waiting for it.
  bool pendingString_ = false;
  ImpCell pending_;
  int pendingRow_ = 0;
  int depth_ = 0;       // charts and other sub-streams nested inside the sheet
  ImpBiffTexts texts_;  // of BIFF5: its byte strings' code pages
  int pendingXf_ = 0;
  std::vector<uint32_t> sst_;
  std::vector<uint32_t> xfFormats_;
  QHash<int, QString> formats_;
  std::vector<int> xfIds_;
  struct SheetRef {
    size_t offset;
    QString name;
  };
  std::vector<SheetRef> sheets_;
};

RecordReader XlsReader::continued(const Rec& r, size_t& after) const {
  RecordReader rr;
  rr.addSegment(r.data, r.len);
  after = r.next;
  Rec c;
  while (record(after, c) && c.type == 0x003C) {
    rr.addSegment(c.data, c.len);
    after = c.next;
  }
  return rr;
}

// A sheet or format name at 'offset': BIFF8 unicode with an 8-bit length, BIFF5 bytes.
QString XlsReader::shortString(const Rec& r, size_t offset) const {
  if (offset >= r.len) return QString();
  if (!biff8_) {
    const size_t n = std::min<size_t>(r.data[offset], r.len - offset - 1);
    return byteString(r.data + offset + 1, n);
  }
  RecordReader rr;
  rr.addSegment(r.data + offset, r.len - offset);
  return rr.unicodeString(false);
}

void XlsReader::run() {
  readGlobals();
  for (const SheetRef& s : sheets_) readSheet(s.offset, book_.addSheet(s.name));
}

void XlsReader::workbookStream(const ImpOle2File& ole) {
  if (ole.readStream(QStringLiteral("Workbook"), stream_)) return;
  if (ole.readStream(QStringLiteral("Book"), stream_)) {
    bookStream_ = true;
    return;
  }
  throw EReadError(QStringLiteral("Not an Excel workbook: no Workbook stream"));
}

// The BOF record of the globals: 0x0809 for Excel 95 and later, whose version field says 0x0500
// (BIFF5) or 0x0600 (BIFF8); a writer that puts another number there is taken at the word of
// its stream's name.
void XlsReader::readBof() {
  Rec r{};
  if (!record(0, r) || (r.type & 0xFF) != 0x09 || r.len < 4)
    throw EReadError(QStringLiteral("Not an Excel workbook: no BOF record"));
  if (r.type != 0x0809)
    throw EReadError(QStringLiteral("Unsupported Excel file version (before Excel 95)"));
  const uint16_t version = u16(r.data);
  biff8_ = version == 0x0600 || (version != 0x0500 && !bookStream_);
}

// A format code: BIFF8 unicode with a 16-bit length, BIFF5 bytes. A code whose length says one
// character more than the record holds keeps the characters that are there.
void XlsReader::readFormat(const Rec& r) {
  if (r.len < 3) return;
  if (!biff8_) {
    formats_.insert(u16(r.data), shortString(r, 2));
    return;
  }
  RecordReader rr;
  rr.addSegment(r.data + 2, r.len - 2);
  formats_.insert(u16(r.data), rr.unicodeString(true, true));
}

void XlsReader::readGlobals() {
  readBof();
  Rec r{};
  record(0, r);
  size_t at = r.next;
  while (record(at, r)) {
    size_t next = r.next;
    switch (r.type) {
      case 0x000A:  // EOF
        next = n_;
        break;
      case 0x002F:  // FILEPASS: the records after it are decrypted already
        break;
      case 0x0022:
        if (r.len >= 2) book_.setDate1904(u16(r.data) == 1);
        break;
      case 0x0042:
        if (r.len >= 2) texts_.setCodepage(u16(r.data));
        break;
      case 0x0031:  // FONT
        if (r.len >= 13) texts_.addFont(r.data[12]);
        break;
      case 0x041E:  // FORMAT
        readFormat(r);
        break;
      case 0x00E0:  // XF: the format is taken when all formats are known
        if (r.len >= 4) {
          xfIds_.push_back(u16(r.data + 2));
          texts_.addXf(u16(r.data));
        }
        break;
      case 0x0085:  // BOUNDSHEET
        if (r.len >= 7 && r.data[5] == 0) sheets_.push_back({u32(r.data), shortString(r, 6)});
        break;
      case 0x00FC: {  // SST
        RecordReader rr = continued(r, next);
        rr.skip(4);
        const uint32_t unique = rr.dword();
        for (uint32_t i = 0; i < unique && rr.remaining() > 0; ++i)
          sst_.push_back(book_.addString(rr.unicodeString(true)));
        break;
      }
      default:
        break;
    }
    at = next;
  }
  for (int id : xfIds_) xfFormats_.push_back(book_.addFormat(id, formats_.value(id)));
}

void XlsReader::readSheet(size_t offset, ImpSheet* sheet) {
  Rec r{};
  if (!record(offset, r) || (r.type & 0xFF) != 0x09)
    damaged(QStringLiteral("sheet without BOF record"));
  size_t at = r.next;
  depth_ = 0;
  pendingString_ = false;
  while (record(at, r)) {
    size_t next = r.next;
    if (r.type == 0x000A && depth_ == 0) break;  // the sheet's own EOF
    // Most records of a sheet are its cells, read at once outside sub-streams while no formula
    // waits for its text; any other goes through the sheet's other records first.
    bool cell = depth_ == 0 && r.len >= 6;
    if (pendingString_ || !cell) cell = sheetRecord(r, next, sheet);
    if (cell) cellRecord(r, next, sheet);
    at = next;
  }
  if (pendingString_) sheet->addCell(pendingRow_, pending_);
}

// One record of a sheet's stream: sub-streams are passed over, cells are read.
// True when the record is still to be read as a cell.
bool XlsReader::sheetRecord(const Rec& r, size_t& next, ImpSheet* sheet) {
  if (pendingString_ && depth_ == 0 && r.type != 0x0207 && r.type != 0x04BC && r.type != 0x0221 &&
      r.type != 0x0236) {
    sheet->addCell(pendingRow_, pending_);  // a text result whose STRING record is missing
    pendingString_ = false;
  }
  if (r.type == 0x0809) {
    ++depth_;
  } else if (r.type == 0x000A) {
    --depth_;
  } else if (depth_ > 0) {
    // inside a sub-stream: nothing of ours
  } else if (r.type == 0x0207) {
    if (pendingString_) putStringResult(r, next, sheet);
  } else {
    return r.len >= 6;
  }
  return false;
}

void XlsReader::cellRecord(const Rec& r, size_t& next, ImpSheet* sheet) {
  const uchar* d = r.data;
  switch (r.type) {
    case 0x0201:  // BLANK
      cellOf(sheet, d, ImpCellKind::Blank);
      break;
    case 0x00BE:
      putMulBlank(r, sheet);
      break;
    case 0x0203:  // NUMBER
      if (r.len < 14) break;
      cellOf(sheet, d, ImpCellKind::Number, 0, f64(d + 6));
      break;
    case 0x027E:  // RK
      if (r.len < 10) break;
      cellOf(sheet, d, ImpCellKind::Number, 0, rkValue(u32(d + 6)));
      break;
    case 0x00BD:
      putMulRk(r, sheet);
      break;
    case 0x00FD:  // LABELSST
      if (r.len < 10) break;
      cellOf(sheet, d, ImpCellKind::String, u32(d + 6) < sst_.size() ? sst_[u32(d + 6)] : 0);
      break;
    case 0x0204:  // LABEL
    case 0x00D6:  // RSTRING
      putLabel(r, next, sheet);
      break;
    case 0x0205:
      putBoolErr(r, sheet);
      break;
    case 0x0006:
      putFormula(r, sheet);
      break;
    default:
      break;
  }
}

void XlsReader::putMulBlank(const Rec& r, ImpSheet* sheet) {
  const uchar* d = r.data;
  for (size_t i = 0; 6 + 2 * i + 2 <= r.len; ++i) {
    ImpCell b;
    b.col = u16(d + 2) + static_cast<uint32_t>(i);
    b.style = formatOfXf(u16(d + 4 + 2 * i));
    sheet->addCell(u16(d), b);
  }
}

void XlsReader::putMulRk(const Rec& r, ImpSheet* sheet) {
  const uchar* d = r.data;
  for (size_t i = 0; 4 + 6 * i + 6 + 2 <= r.len; ++i) {
    ImpCell k;
    k.kind = ImpCellKind::Number;
    k.col = u16(d + 2) + static_cast<uint32_t>(i);
    k.style = formatOfXf(u16(d + 4 + 6 * i));
    k.num = rkValue(u32(d + 6 + 6 * i));
    sheet->addCell(u16(d), k);
  }
}

void XlsReader::putLabel(const Rec& r, size_t& next, ImpSheet* sheet) {
  if (r.len < 8) return;
  const uchar* d = r.data;
  ImpCell c;
  c.kind = ImpCellKind::String;
  if (biff8_) {
    RecordReader rr = continued(r, next);
    rr.skip(6);
    c.str = book_.addString(rr.unicodeString(true));
  } else {
    c.str = book_.addString(byteString(d + 8, std::min<size_t>(r.len - 8, u16(d + 6)), u16(d + 4)));
  }
  put(sheet, d, c);
}

void XlsReader::putBoolErr(const Rec& r, ImpSheet* sheet) {
  if (r.len < 8) return;
  const uchar* d = r.data;
  ImpCell c;
  if (d[7]) {
    c.kind = ImpCellKind::Error;
    c.str = book_.addString(impBiffErrorText(d[6]));
  } else {
    c.kind = ImpCellKind::Boolean;
    c.num = d[6] ? 1 : 0;
  }
  put(sheet, d, c);
}

// A FORMULA and its cached result; a text result follows in a STRING record.
void XlsReader::putFormula(const Rec& r, ImpSheet* sheet) {
  if (r.len < 14) return;
  const uchar* d = r.data;
  ImpCell c;
  c.kind = ImpCellKind::Formula;
  if (u16(d + 12) != 0xFFFF) {
    c.result = ImpCellKind::Number;
    c.num = f64(d + 6);
  } else if (d[6] == 0) {
    c.result = ImpCellKind::String;
    pending_ = c;
    pending_.col = u16(d + 2);
    pending_.style = formatOfXf(u16(d + 4));
    pendingRow_ = u16(d);
    pendingXf_ = u16(d + 4);
    pendingString_ = true;
    return;
  } else if (d[6] == 1) {
    c.result = ImpCellKind::Boolean;
    c.num = d[8] ? 1 : 0;
  } else if (d[6] == 2) {
    c.result = ImpCellKind::Error;
    c.str = book_.addString(impBiffErrorText(d[8]));
  } else {
    c.result = ImpCellKind::String;  // the empty text
  }
  put(sheet, d, c);
}

// STRING: the text result of the formula before it.
void XlsReader::putStringResult(const Rec& r, size_t& next, ImpSheet* sheet) {
  RecordReader rr = continued(r, next);
  if (biff8_)
    pending_.str = book_.addString(rr.unicodeString(true));
  else if (r.len >= 2)  // the length is cut to the record, as for LABEL
    pending_.str = book_.addString(
        byteString(r.data + 2, std::min<size_t>(r.len - 2, u16(r.data)), pendingXf_));
  sheet->addCell(pendingRow_, pending_);
  pendingString_ = false;
}

}  // namespace

std::unique_ptr<ImpWorkbook> ImpWorkbook::loadXls(const QByteArray& data) {
  const ImpOle2File ole(data);
  // Excel keeps an encrypted .xlsx in a compound file.
  QByteArray package;
  if (impDecryptPackage(ole, package)) return loadZip(package);
  auto book = std::make_unique<ImpWorkbook>();
  XlsReader(ole, *book).run();
  return book;
}
