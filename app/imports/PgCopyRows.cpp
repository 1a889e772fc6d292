#include "imports/PgCopyRows.h"

#include <QChar>
#include <algorithm>
#include <charconv>
#include <cstring>
#include <stdexcept>
#include <zstd.h>

namespace {

// Longer than any integer or shortest double, sign and exponent included.
constexpr qsizetype kNumberRoom = 32;

// zstd's fastest usual level: a statement's text shrinks near fourfold, at a fifth of a second a
// million broadcasts.
constexpr int kPackLevel = 1;

// UTF-8 of the text, with the four characters that COPY's text format gives a meaning escaped.
// A lone surrogate becomes '?', as QString::toUtf8() makes it.
char* writeText(char* out, QStringView v) {
  const char16_t* p = v.utf16();
  const qsizetype n = v.size();
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t c = p[i];
    if (c < 0x80) {
      switch (c) {
        case '\\':
          *out++ = '\\';
          *out++ = '\\';
          break;
        case '\t':
          *out++ = '\\';
          *out++ = 't';
          break;
        case '\n':
          *out++ = '\\';
          *out++ = 'n';
          break;
        case '\r':
          *out++ = '\\';
          *out++ = 'r';
          break;
        default:
          *out++ = static_cast<char>(c);
      }
    } else if (c < 0x800) {
      *out++ = static_cast<char>(0xC0 | (c >> 6));
      *out++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (!QChar::isSurrogate(c)) {
      *out++ = static_cast<char>(0xE0 | (c >> 12));
      *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      *out++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(p[i + 1])) {
      const char32_t u = QChar::surrogateToUcs4(c, p[++i]);
      *out++ = static_cast<char>(0xF0 | (u >> 18));
      *out++ = static_cast<char>(0x80 | ((u >> 12) & 0x3F));
      *out++ = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      *out++ = static_cast<char>(0x80 | (u & 0x3F));
    } else {
      *out++ = '?';
    }
  }
  return out;
}

}  // namespace

// The compressor and decompressor, and the room they write into, kept from block to block.
struct PgCopyRows::Codec {
  Codec() : pack(ZSTD_createCCtx()), unpack(ZSTD_createDCtx()) {
    if (!pack || !unpack) throw std::bad_alloc();
  }
  ~Codec() {
    ZSTD_freeCCtx(pack);
    ZSTD_freeDCtx(unpack);
  }
  Codec(const Codec&) = delete;
  Codec& operator=(const Codec&) = delete;
  ZSTD_CCtx* pack;
  ZSTD_DCtx* unpack;
  std::unique_ptr<char[]> out;
  qsizetype outRoom = 0;
};

PgCopyRows::PgCopyRows(int columns, qsizetype blockSize)
    : columns_(columns), blockSize_(std::max<qsizetype>(1, blockSize)) {}
PgCopyRows::PgCopyRows(PgCopyRows&&) noexcept = default;
PgCopyRows& PgCopyRows::operator=(PgCopyRows&&) noexcept = default;
PgCopyRows::~PgCopyRows() = default;

void PgCopyRows::pack(Block& b) {
  if (!codec_) codec_ = std::make_unique<Codec>();
  const qsizetype bound = static_cast<qsizetype>(ZSTD_compressBound(static_cast<size_t>(b.size)));
  if (codec_->outRoom < bound) {
    codec_->out = std::make_unique_for_overwrite<char[]>(static_cast<size_t>(bound));
    codec_->outRoom = bound;
  }
  const size_t n = ZSTD_compressCCtx(codec_->pack, codec_->out.get(), static_cast<size_t>(bound),
                                     b.data.get(), static_cast<size_t>(b.size), kPackLevel);
  // A text that does not shrink is kept as it is.
  if (ZSTD_isError(n) || static_cast<qsizetype>(n) >= b.size) return;
  auto packed = std::make_unique_for_overwrite<char[]>(n);
  std::memcpy(packed.get(), codec_->out.get(), n);
  // The plain text's room takes the next block's text: fresh room for every block would have the
  // system hand over, and clear, a quarter of a megabyte of new pages each time.
  spare_ = std::move(b.data);
  spareRoom_ = b.capacity;
  b.data = std::move(packed);
  b.packed = static_cast<qsizetype>(n);
  b.capacity = b.packed;
}

QByteArrayView PgCopyRows::textOf(const Block& b, std::unique_ptr<char[]>& scratch,
                                  qsizetype& room) const {
  if (b.packed == 0) return QByteArrayView(b.data.get(), b.size);
  if (room < b.size) {
    scratch = std::make_unique_for_overwrite<char[]>(static_cast<size_t>(b.size));
    room = b.size;
  }
  const size_t n = ZSTD_decompressDCtx(codec_->unpack, scratch.get(), static_cast<size_t>(b.size),
                                       b.data.get(), static_cast<size_t>(b.packed));
  if (ZSTD_isError(n) || static_cast<qsizetype>(n) != b.size)
    throw std::runtime_error("COPY rows could not be unpacked");
  return QByteArrayView(scratch.get(), b.size);
}

qsizetype PgCopyRows::heldBytes() const {
  qsizetype held = 0;
  for (const Block& b : blocks_) held += b.packed > 0 ? b.packed : b.size;
  return held;
}

char* PgCopyRows::beginValue(qsizetype worst) {
  ++worst;  // the tab before it
  if (blocks_.empty() || blocks_.back().capacity - blocks_.back().size < worst) {
    if (!blocks_.empty()) pack(blocks_.back());
    // A value is never cut: a text longer than a block gets a block of its own size.
    Block b;
    b.capacity = std::max(blockSize_, worst);
    if (spare_ && spareRoom_ >= b.capacity) {
      b.data = std::move(spare_);
    } else {
      b.data = std::make_unique_for_overwrite<char[]>(static_cast<size_t>(b.capacity));
    }
    spare_.reset();
    blocks_.push_back(std::move(b));
  }
  Block& b = blocks_.back();
  char* out = b.data.get() + b.size;
  if (inRow_ > 0) *out++ = '\t';
  ++inRow_;
  return out;
}

void PgCopyRows::endValue(char* end) {
  Block& b = blocks_.back();
  if (inRow_ == columns_) {
    *end++ = '\n';
    inRow_ = 0;
    ++rows_;
    ++b.rowsEnded;
  }
  bytes_ += end - (b.data.get() + b.size);
  b.size = end - b.data.get();
}

void PgCopyRows::addNull() {
  char* out = beginValue(3);
  *out++ = '\\';
  *out++ = 'N';
  endValue(out);
}

void PgCopyRows::addInt(qint64 v) {
  char* out = beginValue(kNumberRoom);
  endValue(std::to_chars(out, out + kNumberRoom, v).ptr);
}

void PgCopyRows::addDouble(double v) {
  char* out = beginValue(kNumberRoom);
  endValue(std::to_chars(out, out + kNumberRoom, v).ptr);
}

void PgCopyRows::addBool(bool v) {
  char* out = beginValue(2);
  *out++ = v ? 't' : 'f';
  endValue(out);
}

void PgCopyRows::addText(QStringView v) {
  // Two bytes for an escaped character, three for any other of the BMP, four for a pair; the
  // line's end after the last column.
  char* out = beginValue(3 * v.size() + 1);
  endValue(writeText(out, v));
}

void PgCopyRows::addOptionalInt(const std::optional<int>& v) {
  if (v)
    addInt(*v);
  else
    addNull();
}

void PgCopyRows::clear() {
  blocks_.clear();
  spare_.reset();
  inRow_ = 0;
  rows_ = 0;
  bytes_ = 0;
}

QByteArray PgCopyRows::toByteArray() const {
  QByteArray all;
  all.reserve(bytes_);
  std::unique_ptr<char[]> scratch;
  qsizetype room = 0;
  for (const Block& b : blocks_) all.append(textOf(b, scratch, room));
  return all;
}

void PgCopyRows::drain(const std::function<void(QByteArrayView text, int rowsEnded)>& send) {
  std::unique_ptr<char[]> scratch;
  qsizetype room = 0;
  try {
    for (Block& b : blocks_) {
      if (b.size > 0) send(textOf(b, scratch, room), b.rowsEnded);
      b = Block();
    }
  } catch (...) {
    clear();
    throw;
  }
  clear();
}
