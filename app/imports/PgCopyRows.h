#pragma once
// Rows of one table in COPY text format, kept as the bytes they will be sent as. A run queues
// each row as it reads it, so that a statement of a million broadcasts costs the text of its rows
// and nothing more; the text lies in blocks that are sent one by one (pgCopyIn), each freed once
// it has gone, so that no table's whole text is ever gathered in one piece. A full block is kept
// compressed until it is sent: the text of a statement's broadcasts repeats itself (names, titles,
// periods), and held plain it would weigh a third of the engine's copy of the whole file.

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
  PgCopyRows(PgCopyRows&&) noexcept;
  PgCopyRows& operator=(PgCopyRows&&) noexcept;
  ~PgCopyRows();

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
  // The text's bytes, and what they take while they wait.
  qsizetype byteCount() const { return bytes_; }
  qsizetype heldBytes() const;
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
    qsizetype size = 0;      // of text
    qsizetype capacity = 0;  // while it is filled
    qsizetype packed = 0;  // once full: the size of its compressed text in `data`, 0 if kept plain
    int rowsEnded = 0;
  };
  struct Codec;
  void pack(Block& b);
  // The block's text, unpacked into `scratch` when it was packed.
  QByteArrayView textOf(const Block& b, std::unique_ptr<char[]>& scratch, qsizetype& room) const;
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
  std::unique_ptr<char[]> spare_;  // the room of the last block packed, for the next one
  qsizetype spareRoom_ = 0;
  std::unique_ptr<Codec> codec_;  // made with the first block packed
};
