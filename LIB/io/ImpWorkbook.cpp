// The in-memory workbook model shared by the three workbook readers.
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstring>

#include "ImpWorkbookLimits.h"
#include "ImpLimits.h"
#include "ImpNumFmt.h"
#include "ImpPackageKind.h"
#include "ImpReaders.h"
#include "ImpXlsOldReader.h"
#include "ImpZip.h"

const ImpSheet::Row* ImpSheet::findRow(int row) const {
  if (row < 0 || rows_.empty()) return nullptr;
  // Rows are usually dense from the first: try the direct slot before searching.
  if (static_cast<size_t>(row) < rows_.size() && rows_[row].index == row) return &rows_[row];
  if (lastFound_ < rows_.size() && rows_[lastFound_].index == row) return &rows_[lastFound_];
  if (lastFound_ + 1 < rows_.size() && rows_[lastFound_ + 1].index == row)
    return &rows_[++lastFound_];
  auto it = std::lower_bound(rows_.begin(), rows_.end(), row,
                             [](const Row& x, int v) { return x.index < v; });
  if (it == rows_.end() || it->index != row) return nullptr;
  lastFound_ = static_cast<size_t>(it - rows_.begin());
  return &*it;
}

int ImpSheet::lastDataRow() const {
  for (auto it = rows_.rbegin(); it != rows_.rend(); ++it)
    for (uint32_t i = 0; i < it->count; ++i)
      if (it->cells[i].kind != ImpCellKind::Blank) return it->index;
  return -1;
}

bool ImpSheet::rowExists(int row) const {
  return findRow(row) != nullptr;
}

const ImpCell* ImpSheet::cell(int row, int col) const {
  const Row* r = findRow(row);
  if (!r || col < 0) return nullptr;
  const ImpCell* begin = r->cells;
  const ImpCell* end = begin + r->count;
  const auto c = static_cast<uint32_t>(col);
  // Rows are usually dense from column A: try the direct slot before searching.
  if (c < r->count && begin[c].col == c) return begin + c;
  const ImpCell* it =
      std::lower_bound(begin, end, c, [](const ImpCell& x, uint32_t v) { return x.col < v; });
  return it != end && it->col == c ? it : nullptr;
}

ImpCell* ImpSheet::allocateCells(uint32_t n) {
  if (static_cast<size_t>(blockEnd_ - blockNext_) < n) {
    const uint32_t size = std::max(n, nextBlock_);
    nextBlock_ = std::min<uint32_t>(nextBlock_ * 2, 4096);
    blocks_.emplace_back(static_cast<ImpCell*>(::operator new(sizeof(ImpCell) * size)));
    blockNext_ = blocks_.back().get();
    blockEnd_ = blockNext_ + size;
  }
  ImpCell* p = blockNext_;
  blockNext_ += n;
  return p;
}

void ImpSheet::growRow(Row& r) {
  if (r.count < r.capacity) return;
  // The row last placed in the current block grows where it stands.
  if (r.cells && r.cells + r.capacity == blockNext_ && blockNext_ < blockEnd_) {
    ++blockNext_;
    ++r.capacity;
    return;
  }
  const uint32_t capacity = std::max<uint32_t>(8, r.capacity * 2);
  ImpCell* cells = allocateCells(capacity);
  if (r.count > 0) std::memcpy(static_cast<void*>(cells), r.cells, sizeof(ImpCell) * r.count);
  r.cells = cells;
  r.capacity = capacity;
}

ImpCell* ImpSheet::newCellInPlace(int row, uint32_t col) {
  if (row < 0) {
    outside_ = ImpCell();
    return &outside_;
  }
  if (rows_.empty() || rows_.back().index < row) {
    lastCol_ = lastCol();  // the row before becomes one of those lastCol_ counts
    // Rows of a sheet are mostly as wide as the one before: room for as many cells.
    const uint32_t width = rows_.empty() ? 0 : rows_.back().count;
    Row& r = rows_.emplace_back();
    r.index = row;
    r.capacity = width;
    r.cells = width > 0 ? allocateCells(width) : nullptr;
  } else if (rows_.back().index != row) {
    auto it = std::lower_bound(rows_.begin(), rows_.end(), row,
                               [](const Row& x, int v) { return x.index < v; });
    if (it == rows_.end() || it->index != row) rows_.insert(it, Row{row, 0, 0, nullptr});
  }
  Row& target = rows_.back().index == row ? rows_.back() : const_cast<Row&>(*findRow(row));
  ImpCell* end = target.cells + target.count;
  // Out of order or repeated: the cells stay sorted, the later one wins.
  ImpCell* at = target.count > 0 && end[-1].col >= col
                    ? std::lower_bound(target.cells, end, col,
                                       [](const ImpCell& x, uint32_t v) { return x.col < v; })
                    : end;
  if (at != end && at->col == col) {
    *at = ImpCell();
    at->col = col;
    return at;
  }
  chargeCell();
  const auto place = static_cast<uint32_t>(at - target.cells);
  growRow(target);
  ImpCell* cells = target.cells;
  if (place < target.count)
    std::memmove(static_cast<void*>(cells + place + 1), cells + place,
                 sizeof(ImpCell) * (target.count - place));
  ImpCell* c = new (cells + place) ImpCell();
  c->col = col;
  ++target.count;
  lastCol_ = std::max(lastCol_, static_cast<int>(col));
  return c;
}

size_t ImpSheet::cellCount() const {
  size_t n = 0;
  for (const Row& r : rows_) n += r.count;
  return n;
}

QString ImpSheet::stringValue(const ImpCell& c) const {
  return book_->string(c.str);
}

const ImpNumberFormat& ImpSheet::format(const ImpCell& c) const {
  return book_->format(c.style);
}

double ImpSheet::dateSerial(const ImpCell& c) const {
  return book_->date1904() ? c.num + 1462 : c.num;
}

QString ImpSheet::text(const ImpCell& c) const {
  switch (c.valueKind()) {
    case ImpCellKind::String:
    case ImpCellKind::Error:
      return book_->string(c.str);
    case ImpCellKind::Boolean:
      return c.num != 0 ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case ImpCellKind::Number:
      return impFormatNumber(c.num, format(c), book_->date1904());
    default:
      return QString();
  }
}

ImpWorkbook::ImpWorkbook() {
  strings_.emplace_back();  // index 0: the empty text
  addFormat(0, QStringLiteral("General"));
}
ImpWorkbook::~ImpWorkbook() = default;

ImpSheet* ImpWorkbook::sheet(int index) const {
  if (index < 0 || index >= sheetCount()) return nullptr;
  return sheets_[index].get();
}

namespace {

// FNV-1a over the UTF-16 code units; an ASCII byte hashes as the code unit it decodes to.
constexpr uint32_t kFnvBasis = 2166136261u;
constexpr uint32_t kFnvPrime = 16777619u;

// FNV-1a leaves its low bits, which pick the slot, weak: mixed like MurmurHash3's last step.
inline uint32_t finish(uint32_t h) {
  h ^= h >> 16;
  h *= 0x85EBCA6Bu;
  h ^= h >> 13;
  h *= 0xC2B2AE35u;
  return h ^ (h >> 16);
}

}  // namespace

template <class Equal, class Make>
uint32_t ImpWorkbook::intern(uint32_t hash, const Equal& equal, const Make& make) {
  hash = finish(hash);
  // The limit counts every text given, as when each one was stored.
  if (stringsAdded_ + 1 >= maxCells_)
    throw EReadError(QStringLiteral("Too many strings in workbook"));
  ++stringsAdded_;
  if (2 * (strings_.size() + 1) > slots_.size()) {
    std::vector<PoolSlot> grown(std::max<size_t>(64, 2 * slots_.size()), PoolSlot{0, 0});
    const size_t mask = grown.size() - 1;
    for (const PoolSlot& s : slots_) {
      if (s.index == 0) continue;
      size_t i = s.hash & mask;
      while (grown[i].index != 0) i = (i + 1) & mask;
      grown[i] = s;
    }
    slots_.swap(grown);
  }
  const size_t mask = slots_.size() - 1;
  size_t i = hash & mask;
  for (; slots_[i].index != 0; i = (i + 1) & mask)
    if (slots_[i].hash == hash && equal(strings_[slots_[i].index])) return slots_[i].index;
  QString text = make();
  chargeText(text.size());
  strings_.push_back(std::move(text));
  slots_[i] = {static_cast<uint32_t>(strings_.size() - 1), hash};
  return slots_[i].index;
}

uint32_t ImpWorkbook::addString(const QString& s) {
  if (s.isEmpty()) return 0;
  uint32_t h = kFnvBasis;
  for (const QChar c : s) h = (h ^ c.unicode()) * kFnvPrime;
  return intern(
      h, [&s](const QString& t) { return t == s; }, [&s] { return s; });
}

uint32_t ImpWorkbook::addStringUtf8(QByteArrayView utf8) {
  if (utf8.isEmpty()) return 0;
  uint32_t h = kFnvBasis;
  unsigned bits = 0;
  for (const char c : utf8) {
    const auto u = static_cast<unsigned char>(c);
    bits |= u;
    h = (h ^ u) * kFnvPrime;
  }
  if (bits >= 0x80) return addString(QString::fromUtf8(utf8));
  return intern(
      h,
      [utf8](const QString& t) {
        if (t.size() != utf8.size()) return false;
        const QChar* u = t.constData();
        for (qsizetype i = 0; i < utf8.size(); ++i)
          if (u[i].unicode() != static_cast<unsigned char>(utf8[i])) return false;
        return true;
      },
      [utf8] { return QString::fromLatin1(utf8); });
}

const QString& ImpWorkbook::string(uint32_t index) const {
  return index < strings_.size() ? strings_[index] : strings_[0];
}

// Each distinct text (a string, a format code) is held once: together they are held to the
// limit of one workbook.
void ImpWorkbook::chargeText(qsizetype chars) {
  textChars_ += chars;
  if (textChars_ > implimits::kMaxWorkbookTextChars)
    throw EReadError(impWorkbookTextsTooLongMessage());
}

uint32_t ImpWorkbook::addFormat(int id, const QString& code) {
  // Each code is parsed, and kept by the parser's cache for the whole process.
  if (code.size() > implimits::kMaxFormatCodeChars) throw EReadError(impFormatCodeTooLongMessage());
  if (!code.isEmpty() && !formatCodes_.contains(code)) {
    chargeText(code.size());
    formatCodes_.insert(code);
  }
  ImpNumberFormat f;
  f.id = id;
  f.code = code.isEmpty() && id >= 0 ? impBuiltinFormatCode(id) : code;
  f.percent = id == 9 || id == 10 || f.code.contains(QLatin1Char('%'));
  f.parsed = impParseFormat(f.code);
  f.date = f.parsed->isDate();
  if (formats_.size() >= 1'000'000) throw EReadError(QStringLiteral("Too many cell formats"));
  formats_.push_back(f);
  return static_cast<uint32_t>(formats_.size() - 1);
}

const ImpNumberFormat& ImpWorkbook::format(uint32_t index) const {
  return index < formats_.size() ? formats_[index] : formats_[0];
}

ImpSheet* ImpWorkbook::addSheet(const QString& name) {
  if (sheets_.size() >= 10000) throw EReadError(QStringLiteral("Too many sheets in workbook"));
  // The sheet before is done: its last row's cells count before the next sheet's.
  if (!sheets_.empty()) {
    chargeCell(sheets_.back()->uncharged_);
    sheets_.back()->uncharged_ = 0;
  }
  sheets_.push_back(std::make_unique<ImpSheet>(this, name));
  return sheets_.back().get();
}

void ImpWorkbook::tooManyCells() {
  throw EReadError(QStringLiteral("Too many cells in workbook"));
}

std::unique_ptr<ImpWorkbook> ImpWorkbook::load(const QString& fileName) {
  QFile f(fileName);
  if (!f.open(QIODevice::ReadOnly))
    throw EReadError(QStringLiteral("Cannot open file \"%1\": %2").arg(fileName, f.errorString()));
  const QByteArray head = f.peek(8);
  // A zip package is read from its file part by part, so its size sets no limit: its cells do.
  if (head.startsWith("PK\x03\x04")) {
    f.close();
    return impLoadPackage(ImpZip(fileName));
  }
  const bool old = impIsOldExcelFile(head);
  if (!old && !head.startsWith("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"))
    throw EReadError(QStringLiteral("Not a workbook: %1").arg(fileName));
  // A compound file is read whole; one above 1 GiB is no statement.
  if (f.size() > (qint64(1) << 30))
    throw EReadError(QStringLiteral("File too large: %1").arg(fileName));
  if (old) return impLoadOldWorksheet(f.readAll(), QFileInfo(fileName).completeBaseName());
  return loadXls(f.readAll());
}
