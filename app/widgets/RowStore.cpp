/*
 * Builds and reads back the column store declared in RowStore.h. Every append writes at index
 * rows_, so each column must receive exactly one value before endRow() moves to the next row. A
 * column starts as Nulls, and becomes() fixes its kind at its first non-null value. A later value
 * of another kind sends the column through toVariants(), which rebuilds it from value() so earlier
 * rows keep their types. Texts are stored once each through textId(), whose hash index finish()
 * frees when building ends.
 */
#include "widgets/RowStore.h"

#include <QString>

#include <functional>

namespace {
// Bits per word in the nulls and bools vectors.
constexpr size_t kBits = 64;

bool bitAt(const std::vector<std::uint64_t>& bits, size_t i) {
  // There is no bounds check: callers ask only for appended rows, whose words putBit has already
  // grown.
  return (bits[i / kBits] >> (i % kBits)) & 1U;
}

// Sets bit `i` to `on`, growing the words to hold it.
void putBit(std::vector<std::uint64_t>& bits, size_t i, bool on) {
  const size_t word = i / kBits;
  // Words grow even when `on` is false, and new words start at zero, so a false bit needs no
  // write. Example: i = 70 gives word 1, bit 6, and a one-word vector grows to two.
  if (bits.size() <= word) bits.resize(word + 1, 0);
  if (on) bits[word] |= std::uint64_t(1) << (i % kBits);
}
}  // namespace

QVariant RowStore::value(int row, int column) const {
  // A row or column out of range gives an invalid QVariant, not a typed null.
  if (row < 0 || row >= rows_ || column < 0 || column >= columnCount()) return {};
  const Column& c = columns_[size_t(column)];
  const size_t r = size_t(row);
  // A Variant column keeps its nulls inside its QVariants, so the null bits are not read.
  if (c.kind == Kind::Variant) return c.variants[r];
  // In a typed column the null bit overrides the placeholder 0 stored for that row.
  if (c.kind == Kind::Nulls || bitAt(c.nulls, r)) return QVariant(c.nullType, nullptr);
  switch (c.kind) {
    case Kind::Int:
      return QVariant(int(c.ints[r]));
    case Kind::Int64:
      return QVariant(qlonglong(c.int64s[r]));
    case Kind::Double:
      return QVariant(c.doubles[r]);
    case Kind::Bool:
      return QVariant(bitAt(c.bools, r));
    case Kind::Text: {
      // The view points into c.texts, and fromUtf8 copies it, so the QVariant outlives later
      // appends.
      const std::string_view t = text(c, c.textIds[r]);
      return QVariant(QString::fromUtf8(t.data(), qsizetype(t.size())));
    }
    case Kind::Nulls:
    case Kind::Variant:
      break;
  }
  return {};
}

// A column of nulls alone takes the kind of its first value; false when it holds another kind.
bool RowStore::becomes(Column& c, Kind kind) {
  if (c.kind == kind) return true;
  if (c.kind != Kind::Nulls) return false;
  c.kind = kind;
  // Each earlier row, already a null bit, gets a placeholder so a row's number stays its index.
  // Example: after 3 nulls, appendInt gives ints {0,0,0} and puts the new value at index 3.
  const size_t n = size_t(rows_);
  switch (kind) {
    case Kind::Int:
      c.ints.assign(n, 0);
      break;
    case Kind::Int64:
      c.int64s.assign(n, 0);
      break;
    case Kind::Double:
      c.doubles.assign(n, 0);
      break;
    case Kind::Bool:
      // One word more than n / 64 covers every row so far, including when n is 0.
      c.bools.assign(n / kBits + 1, 0);
      break;
    case Kind::Text:
      c.textIds.assign(n, 0);
      // One start and no end, so textId counts textStarts.size() - 1 = 0 texts.
      c.textStarts = {0};
      break;
    case Kind::Nulls:
    case Kind::Variant:
      break;
  }
  return true;
}

// From here on the column keeps QVariants, those it held first among them.
void RowStore::toVariants(int column) {
  if (columns_[size_t(column)].kind == Kind::Variant) return;
  std::vector<QVariant> values;
  // The extra slot is for the append that follows this conversion.
  values.reserve(size_t(rows_) + 1);
  // Reading each row through value() first keeps its type and its null before the typed arrays are
  // dropped.
  for (int r = 0; r < rows_; ++r) values.push_back(value(r, column));
  Column variants;
  variants.kind = Kind::Variant;
  variants.variants = std::move(values);
  columns_[size_t(column)] = std::move(variants);
}

void RowStore::setNull(Column& c, bool null) {
  // Index rows_ is the row being built; putBit grows the words even for false, so the null bits
  // cover every row.
  putBit(c.nulls, size_t(rows_), null);
}

void RowStore::append(int column, const QVariant& v) {
  if (v.isNull()) {
    // The null's own type is passed on so that value() returns a null of that type.
    appendNull(column, v.metaType());
    return;
  }
  switch (v.typeId()) {
    case QMetaType::Int:
      appendInt(column, v.toInt());
      return;
    case QMetaType::LongLong:
      appendInt64(column, v.toLongLong());
      return;
    case QMetaType::Double:
      appendDouble(column, v.toDouble());
      return;
    case QMetaType::Bool:
      appendBool(column, v.toBool());
      return;
    case QMetaType::QString: {
      // A null string and a lone surrogate would not come back from UTF-8 as they were.
      const QString s = v.toString();
      if (!s.isNull() && s.isValidUtf16()) {
        const QByteArray utf8 = s.toUtf8();
        appendUtf8(column, std::string_view(utf8.constData(), size_t(utf8.size())));
        return;
      }
      break;
    }
    default:
      break;
  }
  // Any other type, and any string that fails the test above, goes to a Variant column.
  appendVariant(column, v);
}

void RowStore::appendVariant(int column, const QVariant& v) {
  toVariants(column);
  columns_[size_t(column)].variants.push_back(v);
}

void RowStore::appendNull(int column, QMetaType type) {
  Column& c = columns_[size_t(column)];
  // Nulls of two types are told apart only by QVariants.
  if (c.kind != Kind::Variant && c.hasNulls && c.nullType != type) toVariants(column);
  // After toVariants, c still refers to the same element, which is now of kind Variant.
  if (c.kind == Kind::Variant) {
    c.variants.push_back(QVariant(type, nullptr));
    return;
  }
  c.hasNulls = true;
  c.nullType = type;
  // A placeholder keeps the typed array at one entry per row; a Nulls column has no array and
  // records only the bit.
  switch (c.kind) {
    case Kind::Int:
      c.ints.push_back(0);
      break;
    case Kind::Int64:
      c.int64s.push_back(0);
      break;
    case Kind::Double:
      c.doubles.push_back(0);
      break;
    case Kind::Bool:
      putBit(c.bools, size_t(rows_), false);
      break;
    case Kind::Text:
      c.textIds.push_back(0);
      break;
    case Kind::Nulls:
    case Kind::Variant:
      break;
  }
  setNull(c, true);
}

void RowStore::appendInt(int column, int v) {
  Column& c = columns_[size_t(column)];
  // A kind mismatch, such as an int after doubles, turns the whole column into QVariants.
  if (!becomes(c, Kind::Int)) return appendVariant(column, QVariant(v));
  c.ints.push_back(v);
  setNull(c, false);
}

void RowStore::appendInt64(int column, qint64 v) {
  Column& c = columns_[size_t(column)];
  if (!becomes(c, Kind::Int64)) return appendVariant(column, QVariant(qlonglong(v)));
  c.int64s.push_back(v);
  setNull(c, false);
}

void RowStore::appendDouble(int column, double v) {
  Column& c = columns_[size_t(column)];
  if (!becomes(c, Kind::Double)) return appendVariant(column, QVariant(v));
  c.doubles.push_back(v);
  setNull(c, false);
}

void RowStore::appendBool(int column, bool v) {
  Column& c = columns_[size_t(column)];
  if (!becomes(c, Kind::Bool)) return appendVariant(column, QVariant(v));
  putBit(c.bools, size_t(rows_), v);
  setNull(c, false);
}

void RowStore::appendUtf8(int column, std::string_view t) {
  Column& c = columns_[size_t(column)];
  if (!becomes(c, Kind::Text))
    return appendVariant(column, QVariant(QString::fromUtf8(t.data(), qsizetype(t.size()))));
  c.textIds.push_back(textId(c, t));
  setNull(c, false);
}

std::string_view RowStore::text(const Column& c, std::uint32_t id) const {
  const std::uint64_t begin = c.textStarts[id];
  // The length is the next start minus this one; the end entry after the last text makes this work
  // for the last id too.
  return std::string_view(c.texts.data() + begin, size_t(c.textStarts[id + 1] - begin));
}

// The number of `t` among the column's texts, kept now when it is new. A list sorted by its
// advertiser repeats the text of the row before most often, so that one is tried first.
std::uint32_t RowStore::textId(Column& c, std::string_view t) {
  const size_t count = c.textStarts.size() - 1;
  // textIds.back() may be a null's placeholder 0; it is returned only when text 0 equals t.
  if (count > 0 && !c.textIds.empty() && text(c, c.textIds.back()) == t) return c.textIds.back();
  // The index is rebuilt when it has fewer than two slots per text, counting the new one, and also
  // after finish() emptied it. Example: with 32 texts, 64 < 66, so the size goes 64, 128, 256 to
  // reach at least 132.
  if (c.textIndex.size() < 2 * (count + 1)) {
    // Half the slots free at most, so that a search seldom goes far.
    size_t size = 64;
    while (size < 4 * (count + 1)) size *= 2;
    c.textIndex.assign(size, 0);
    for (size_t id = 0; id < count; ++id) {
      // A power-of-two size lets the mask replace a modulo.
      size_t i = std::hash<std::string_view>{}(text(c, std::uint32_t(id))) & (size - 1);
      while (c.textIndex[i] != 0) i = (i + 1) & (size - 1);
      // Ids are stored plus one because 0 marks a free slot.
      c.textIndex[i] = std::uint32_t(id + 1);
    }
  }
  const size_t mask = c.textIndex.size() - 1;
  size_t i = std::hash<std::string_view>{}(t)&mask;
  // Linear probing stops at the first free slot; keeping the table at most half full guarantees
  // one exists.
  while (const std::uint32_t slot = c.textIndex[i]) {
    if (text(c, slot - 1) == t) return slot - 1;
    i = (i + 1) & mask;
  }
  c.texts.append(t);
  c.textStarts.push_back(c.texts.size());
  // The free slot where the probe stopped becomes the new text's slot.
  c.textIndex[i] = std::uint32_t(count + 1);
  return std::uint32_t(count);
}

void RowStore::finish() {
  // Swapping with an empty vector releases its capacity, which clear() would keep; a later
  // appendUtf8 rebuilds the index.
  for (Column& c : columns_) std::vector<std::uint32_t>().swap(c.textIndex);
}
