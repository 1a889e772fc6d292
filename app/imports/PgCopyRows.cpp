#include "imports/PgCopyRows.h"

#include <QChar>
#include <algorithm>
#include <charconv>

namespace {

// Longer than any integer or shortest double, sign and exponent included.
constexpr qsizetype kNumberRoom = 32;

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

PgCopyRows::PgCopyRows(int columns, qsizetype blockSize)
    : columns_(columns), blockSize_(std::max<qsizetype>(1, blockSize)) {}

char* PgCopyRows::beginValue(qsizetype worst) {
  ++worst;  // the tab before it
  if (blocks_.empty() || blocks_.back().capacity - blocks_.back().size < worst) {
    // A value is never cut: a text longer than a block gets a block of its own size.
    Block b;
    b.capacity = std::max(blockSize_, worst);
    b.data = std::make_unique_for_overwrite<char[]>(static_cast<size_t>(b.capacity));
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
  inRow_ = 0;
  rows_ = 0;
  bytes_ = 0;
}

QByteArray PgCopyRows::toByteArray() const {
  QByteArray all;
  all.reserve(bytes_);
  for (const Block& b : blocks_) all.append(b.data.get(), b.size);
  return all;
}

void PgCopyRows::drain(const std::function<void(QByteArrayView text, int rowsEnded)>& send) {
  try {
    for (Block& b : blocks_) {
      if (b.size > 0) send(QByteArrayView(b.data.get(), b.size), b.rowsEnded);
      b = Block();
    }
  } catch (...) {
    clear();
    throw;
  }
  clear();
}
