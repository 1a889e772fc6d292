#pragma once
// Rows of one table in COPY text format, kept as the bytes they will be sent as. A run queues
// each row as it reads it, so that a statement of a million broadcasts costs the text of its rows
// and nothing more; the text lies in blocks that are sent one by one (pgCopyIn), each freed once
// it has gone, so that no table's whole text is ever gathered in one piece.

#include <QByteArray>
#include <QByteArrayView>
#include <QStringView>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class PgCopyRows {
 public:
  // Enough to keep the server's reads long and the progress of a large table fine.
  static constexpr qsizetype kBlockSize = 256 * 1024;

  // `blockSize` smaller than the default only for the tests that cut rows across blocks.
  explicit PgCopyRows(int columns, qsizetype blockSize = kBlockSize);
  PgCopyRows(PgCopyRows&&) noexcept = default;
  PgCopyRows& operator=(PgCopyRows&&) noexcept = default;

  // One value each, in the order of the columns; the row ends with its last column.
  void addNull();
  void addInt(qint64 v);
  // The shortest text that reads back as the same double on the server.
  void addDouble(double v);
  void addBool(bool v);
  // The text as it stands: the imports make their texts storable where they read them (a
  // U+0000 left in makes the server refuse the rows).
  void addText(QStringView v);
  void addOptionalInt(const std::optional<int>& v);

  int columns() const { return columns_; }
  int rowCount() const { return rows_; }
  qsizetype byteCount() const { return bytes_; }
  // Each row must be complete before the rows are sent; checked when they are.
  bool complete() const { return inRow_ == 0; }
  void clear();

  // The whole text in one array: for the tests, which compare it byte for byte.
  QByteArray toByteArray() const;

  // Hands the blocks to `send` in order, with the number of rows that end in each, and frees each
  // once `send` has returned; the rows are then empty. An exception from `send` drops every row
  // left and goes on.
  void drain(const std::function<void(QByteArrayView text, int rowsEnded)>& send);

 private:
  struct Block {
    std::unique_ptr<char[]> data;
    qsizetype size = 0;
    qsizetype capacity = 0;
    int rowsEnded = 0;
  };
  // Where the next value's bytes go, with room for `worst` of them, its separator included.
  char* beginValue(qsizetype worst);
  // Records the bytes written up to `end` and ends the row once its last column has its value.
  void endValue(char* end);

  int columns_;
  qsizetype blockSize_;
  int inRow_ = 0;
  int rows_ = 0;
  qsizetype bytes_ = 0;
  std::vector<Block> blocks_;
};
