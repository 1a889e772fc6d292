// Reader of Excel 2.x to 4.0 worksheets (BIFF2, BIFF3, BIFF4): one sheet a file, its records
// straight in the file without a compound file around them, the formats and the cells in one
// stream. The cell records are few: blanks, numbers, whole numbers (BIFF2), RK numbers, texts,
// Booleans and errors, and formulas with their cached results.
#include "ImpBiffTexts.h"
#include "ImpBytes.h"
#include "ImpReaders.h"
#include "ImpXlsOldReader.h"

namespace {

using impbytes::f64;
using impbytes::rkValue;
using impbytes::u16;

[[noreturn]] void damaged(const QString& what) {
  throw EReadError(QStringLiteral("Damaged Excel workbook: %1").arg(what));
}

class OldWorksheetReader {
 public:
  OldWorksheetReader(const QByteArray& data, ImpWorkbook& book)
      : p_(reinterpret_cast<const uchar*>(data.constData())),
        n_(static_cast<size_t>(data.size())),
        book_(book) {}
  void run(ImpSheet* sheet);

 private:
  void globalRecord(uint16_t type, const uchar* d, size_t len);
  void cellRecord(uint16_t type, const uchar* d, size_t len);
  void stringRecord(const uchar* d, size_t len);
  void put(const uchar* d, ImpCell c);
  // Where a cell's own data starts: after its row, column and format (BIFF2: three bytes of
  // attributes, BIFF3 and BIFF4: an XF index).
  size_t head() const { return biff2_ ? 7 : 6; }
  uint32_t formatOf(const uchar* d) const;
  QString text(const uchar* p, size_t n) const { return texts_.decode(p, n); }

  const uchar* p_;
  size_t n_;
  ImpWorkbook& book_;
  ImpSheet* sheet_ = nullptr;
  bool biff2_ = false;
  bool biff4_ = false;
  ImpBiffTexts texts_;
  std::vector<uint32_t> formats_;   // FORMAT records in their order: their index
  std::vector<uint8_t> xfFormats_;  // BIFF3 and BIFF4: the format of each XF
  bool pendingString_ = false;      // a FORMULA whose text result follows in a STRING record
  ImpCell pending_;
  int pendingRow_ = 0;
};

void OldWorksheetReader::run(ImpSheet* sheet) {
  sheet_ = sheet;
  const uint16_t bof = u16(p_);
  biff2_ = bof == 0x0009;
  biff4_ = bof == 0x0409;
  for (size_t at = 0; at + 4 <= n_;) {
    const uint16_t type = u16(p_ + at);
    const size_t len = u16(p_ + at + 2);
    if (at + 4 + len > n_) damaged(QStringLiteral("record past the end of the stream"));
    const uchar* d = p_ + at + 4;
    at += 4 + len;
    if (type == 0x000A) break;  // EOF
    if (pendingString_ && type != 0x0007 && type != 0x0207) {
      sheet_->addCell(pendingRow_, pending_);  // a text result whose STRING record is missing
      pendingString_ = false;
    }
    globalRecord(type, d, len);
    if (type == 0x0007 || type == 0x0207)
      stringRecord(d, len);
    else
      cellRecord(type, d, len);
  }
  if (pendingString_) sheet_->addCell(pendingRow_, pending_);
}

void OldWorksheetReader::globalRecord(uint16_t type, const uchar* d, size_t len) {
  switch (type) {
    case 0x0042:  // CODEPAGE
      if (len >= 2) texts_.setCodepage(u16(d));
      break;
    case 0x0022:  // DATEMODE
      if (len >= 2) book_.setDate1904(u16(d) == 1);
      break;
    case 0x001E:    // FORMAT of BIFF2 and BIFF3: its text
    case 0x041E: {  // of BIFF4: two unused bytes first
      const size_t at = type == 0x041E ? 2 : 0;
      if (len <= at) break;
      const size_t n = std::min<size_t>(d[at], len - at - 1);
      formats_.push_back(book_.addFormat(-1, text(d + at + 1, n)));
      break;
    }
    case 0x0243:  // XF of BIFF3 and BIFF4: font, then format
    case 0x0443:
      if (len >= 2) xfFormats_.push_back(d[1]);
      break;
    default:
      break;
  }
}

uint32_t OldWorksheetReader::formatOf(const uchar* d) const {
  // BIFF2 names the format in the cell's attributes, later versions through the XF.
  const size_t format =
      biff2_ ? (d[5] & 0x3F) : (u16(d + 4) < xfFormats_.size() ? xfFormats_[u16(d + 4)] : 0);
  return format < formats_.size() ? formats_[format] : 0;
}

void OldWorksheetReader::put(const uchar* d, ImpCell c) {
  c.col = u16(d + 2);
  c.style = formatOf(d);
  sheet_->addCell(u16(d), c);
}

void OldWorksheetReader::cellRecord(uint16_t type, const uchar* d, size_t len) {
  const size_t h = head();
  if (len < h) return;
  ImpCell c;
  switch (type) {
    case 0x0001:  // BLANK
    case 0x0201:
      put(d, c);
      break;
    case 0x0002:  // INTEGER (BIFF2)
      if (len < h + 2) break;
      c.kind = ImpCellKind::Number;
      c.num = u16(d + h);
      put(d, c);
      break;
    case 0x0003:  // NUMBER
    case 0x0203:
      if (len < h + 8) break;
      c.kind = ImpCellKind::Number;
      c.num = f64(d + h);
      put(d, c);
      break;
    case 0x027E:  // RK
      if (len < h + 4) break;
      c.kind = ImpCellKind::Number;
      c.num = rkValue(impbytes::u32(d + h));
      put(d, c);
      break;
    case 0x0004:    // LABEL: BIFF2 with an 8-bit length, later versions with a 16-bit one
    case 0x0204: {  // the length is cut to the record
      const size_t lengthBytes = biff2_ ? 1 : 2;
      if (len < h + lengthBytes) break;
      const size_t n = biff2_ ? d[h] : u16(d + h);
      c.kind = ImpCellKind::String;
      c.str = book_.addString(text(d + h + lengthBytes, std::min(n, len - h - lengthBytes)));
      put(d, c);
      break;
    }
    case 0x0005:  // BOOLERR
    case 0x0205:
      if (len < h + 2) break;
      if (d[h + 1]) {
        c.kind = ImpCellKind::Error;
        c.str = book_.addString(impBiffErrorText(d[h]));
      } else {
        c.kind = ImpCellKind::Boolean;
        c.num = d[h] ? 1 : 0;
      }
      put(d, c);
      break;
    case 0x0006:  // FORMULA: BIFF2, BIFF3 and BIFF4 each with its own number
    case 0x0206:
    case 0x0406:
      if (len < h + 8) break;
      c.kind = ImpCellKind::Formula;
      if (u16(d + h + 6) != 0xFFFF) {
        c.result = ImpCellKind::Number;
        c.num = f64(d + h);
      } else if (d[h] == 0) {
        c.result = ImpCellKind::String;
        pending_ = c;
        pending_.col = u16(d + 2);
        pending_.style = formatOf(d);
        pendingRow_ = u16(d);
        pendingString_ = true;
        break;
      } else if (d[h] == 1) {
        c.result = ImpCellKind::Boolean;
        c.num = d[h + 2] ? 1 : 0;
      } else if (d[h] == 2) {
        c.result = ImpCellKind::Error;
        c.str = book_.addString(impBiffErrorText(d[h + 2]));
      } else {
        c.result = ImpCellKind::String;  // the empty text
      }
      put(d, c);
      break;
    default:
      break;
  }
}

// STRING: the text result of the formula before it; its length cut to the record.
void OldWorksheetReader::stringRecord(const uchar* d, size_t len) {
  const size_t lengthBytes = biff2_ ? 1 : 2;
  if (!pendingString_ || len < lengthBytes) return;
  const size_t n = biff2_ ? d[0] : u16(d);
  pending_.str = book_.addString(text(d + lengthBytes, std::min(n, len - lengthBytes)));
  sheet_->addCell(pendingRow_, pending_);
  pendingString_ = false;
}

}  // namespace

bool impIsOldExcelFile(const QByteArray& head) {
  if (head.size() < 8) return false;
  const auto* p = reinterpret_cast<const uchar*>(head.constData());
  const uint16_t type = u16(p), len = u16(p + 2);
  return (type == 0x0009 && len == 4) || ((type == 0x0209 || type == 0x0409) && len == 6);
}

std::unique_ptr<ImpWorkbook> impLoadOldWorksheet(const QByteArray& data, const QString& name) {
  // The BOF's second word says what the file holds: 0x10 a worksheet.
  const auto* p = reinterpret_cast<const uchar*>(data.constData());
  if (data.size() < 8 || u16(p + 6) != 0x0010)
    throw EReadError(
        QStringLiteral("graphique, feuille de macros ou classeur Excel 2.x à 4.0 "
                       ": enregistrez-le en .xlsx depuis Excel"));
  auto book = std::make_unique<ImpWorkbook>();
  OldWorksheetReader(data, *book).run(book->addSheet(name));
  return book;
}
