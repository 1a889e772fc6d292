#pragma once
// Excel 97 (BIFF8) workbooks written as OLE2 compound files: text and number cells, bold cells, a
// two-decimal number format and column widths. Texts go through the shared string table as
// UTF-16, so every character survives.
//
// Biff8StreamWriter writes a workbook of any size as its cells come, row after row: a cell's
// record goes to a scratch file beside the target at once, and only the distinct texts (the
// shared string table, which Excel wants before the sheets) stay in memory.
#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class QSaveFile;
class QTemporaryFile;

namespace biff8 {

constexpr int kMaxRows = 65536;
constexpr int kMaxColumns = 256;
constexpr int kMaxTextLength = 32767;

enum class NumberFormat { General, TwoDecimals };

// A sheet's name as Excel takes it: at most 31 characters, none of "[]:*?/\\", never empty.
QString sheetName(const QString& name);

// The distinct texts of a workbook in the order they first came, each kept as the table stores it
// (length, flags, UTF-16LE units) in blocks that never move, with an open-addressing index over
// them: a few bytes per text beyond its own.
class SharedStrings {
 public:
  SharedStrings();
  ~SharedStrings();
  SharedStrings(const SharedStrings&) = delete;
  SharedStrings& operator=(const SharedStrings&) = delete;

  // The text's index in the table, added when it is new.
  int index(const QString& text);
  int count() const { return int(starts_.size()); }
  // The text's bytes as stored: a 3-byte header then 2 bytes per unit.
  const char* bytes(int i) const;
  int units(int i) const;

 private:
  static constexpr qsizetype kBlock = 1 << 20;
  char* room(qsizetype size);
  void grow();
  bool equals(int i, const QString& text) const;

  std::vector<std::unique_ptr<char[]>> blocks_;
  qsizetype used_ = kBlock;  // in the last block; a full one at first, so the first text opens one
  std::vector<const char*> starts_;
  std::vector<uint32_t> hashes_;
  std::vector<int32_t> slots_;  // -1 for a free slot
};

}  // namespace biff8

class Biff8StreamWriter {
 public:
  static constexpr int kMaxRows = biff8::kMaxRows;
  static constexpr int kMaxColumns = biff8::kMaxColumns;
  static constexpr int kMaxTextLength = biff8::kMaxTextLength;
  using NumberFormat = biff8::NumberFormat;

  explicit Biff8StreamWriter(const QString& fileName);
  // Without finish(), nothing is left of the file: an existing one stays as it was.
  ~Biff8StreamWriter();
  Biff8StreamWriter(const Biff8StreamWriter&) = delete;
  Biff8StreamWriter& operator=(const Biff8StreamWriter&) = delete;

  // Opens the file and the scratch file beside it; false with `error` set when they cannot be
  // created.
  bool open(QString* error);

  // Starts a sheet after the last one; the name is cut to 31 characters and characters Excel
  // refuses are replaced. Returns the sheet's index. The cells that follow go to it.
  int addSheet(const QString& name);
  int sheetCount() const { return int(sheets_.size()); }
  QString sheetName(int sheet) const { return sheets_.at(size_t(sheet)).name; }

  // A cell of the current sheet. Rows and columns count from 0, and cells come row by row, left
  // to right: a cell outside the sheet's limits, or before the last one written, is refused
  // (false). A text longer than Excel's limit is cut to it.
  bool setText(int row, int col, const QString& text, bool bold = false);
  bool setNumber(int row, int col, double value, bool bold = false,
                 NumberFormat format = NumberFormat::General);
  // Width of a column of the current sheet in 1/256 of a character, as Excel counts it.
  void setColumnWidth(int col, int width);
  // Widens a column of the current sheet to its longest cell, those written before and after.
  void autoFitColumn(int col);

  // Writes the workbook and puts the file in place; false with `error` set when it cannot be
  // written.
  bool finish(QString* error);

 private:
  struct Sheet {
    QString name;
    qint64 cellsFrom = 0, cellsTo = 0;  // its cell records in the scratch file
    qint64 offset = 0;                  // where its substream starts in the stream
    int firstRow = -1, lastRow = -1, firstCol = kMaxColumns, lastCol = -1;
    int lastCell = -1;  // row * kMaxColumns + col of the last cell written
    std::map<int, int> widths;
    std::vector<int> fitted;
    std::array<double, kMaxColumns> longest{};
  };
  class Sink;
  bool accept(int row, int col);
  void cellRecord(uint16_t type, int row, int col, int xf, const void* value, int size);
  void flushCells();
  void closeSheet();
  void writeStream(Sink& out);
  QByteArray sheetHead(const Sheet& s) const;

  QString fileName_;
  std::unique_ptr<QSaveFile> file_;
  std::unique_ptr<QTemporaryFile> scratch_;
  QByteArray pending_;  // cell records not yet in the scratch file
  qint64 scratchSize_ = 0;
  QString failure_;
  std::vector<Sheet> sheets_;
  biff8::SharedStrings strings_;
  qint64 stringRefs_ = 0;
};
