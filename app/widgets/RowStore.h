#pragma once
// The rows of a grid kept column by column, each column in the narrowest form that gives its
// values back as they were given: whole numbers and numbers in arrays, Booleans as bits, texts
// each kept once in one UTF-8 block (a list repeats its advertisers, broadcasters and titles on
// many rows) with a number a row. A null is a bit of its own, so that null, the empty text, 0
// and false stay apart, and it keeps its type. A column whose values mix types, or hold another
// type, keeps them as QVariant. A long list thus costs a few bytes a cell, not a QVariant and a
// string of its own.
#include <QMetaType>
#include <QVariant>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class RowStore {
 public:
  RowStore() = default;
  explicit RowStore(int columns) : columns_(size_t(columns)) {}

  int rowCount() const { return rows_; }
  int columnCount() const { return int(columns_.size()); }
  // The value as it was given, of the type it had; a null of the type it had.
  QVariant value(int row, int column) const;

  // Building, row after row: each column receives one value, then endRow() closes the row.
  void append(int column, const QVariant& v);
  void appendNull(int column, QMetaType type);
  void appendInt(int column, int v);
  void appendInt64(int column, qint64 v);
  void appendDouble(int column, double v);
  void appendBool(int column, bool v);
  // A text given as UTF-8, as the server sends it.
  void appendUtf8(int column, std::string_view text);
  void endRow() { ++rows_; }
  // Frees what only the building needed (the index of the texts already kept).
  void finish();

 private:
  enum class Kind : std::uint8_t { Nulls, Int, Int64, Double, Bool, Text, Variant };
  struct Column {
    Kind kind = Kind::Nulls;  // Nulls: no value but nulls so far
    bool hasNulls = false;
    QMetaType nullType;                // the type of its nulls (none for QVariant())
    std::vector<std::uint64_t> nulls;  // a bit a row
    std::vector<std::int32_t> ints;
    std::vector<std::int64_t> int64s;
    std::vector<double> doubles;
    std::vector<std::uint64_t> bools;  // a bit a row
    std::vector<std::uint32_t> textIds;
    std::string texts;                      // every distinct text, one after the other
    std::vector<std::uint64_t> textStarts;  // where each begins, then where the last ends
    std::vector<std::uint32_t> textIndex;   // hash slots: a text's number + 1, 0 when free
    std::vector<QVariant> variants;
  };

  bool becomes(Column& c, Kind kind);
  void toVariants(int column);
  void appendVariant(int column, const QVariant& v);
  void setNull(Column& c, bool null);
  std::uint32_t textId(Column& c, std::string_view text);
  std::string_view text(const Column& c, std::uint32_t id) const;

  std::vector<Column> columns_;
  int rows_ = 0;
};
