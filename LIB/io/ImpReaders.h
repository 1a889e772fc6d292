#pragma once
// Readers of the input files: workbooks (.xlsx/.xltx, .ods, .xls) loaded once into an in-memory
// sheet model, a memory-mapped UTF-8 text and a forward-only decoding text stream.
//
// A workbook is parsed completely when it is opened, so that a cell read many times by header
// search and field filling costs a lookup and never a re-parse.

#include <QByteArray>
#include <QFile>
#include <QSet>
#include <QString>
#include <QStringDecoder>
#include <QStringList>
#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>

#include "ImpException.h"
#include <vector>

// A workbook or text file that cannot be read; what() is the message in UTF-8.
class EReadError : public MessageError {
 public:
  using MessageError::MessageError;
};

// What a cell holds. A cell that does not exist is a null pointer, never a kind.
enum class ImpCellKind : uint8_t { Blank, Boolean, Error, Number, String, Formula };

struct ImpCell {
  uint32_t col = 0;
  ImpCellKind kind = ImpCellKind::Blank;
  // For a formula: the kind of its cached result (Blank when none was stored).
  ImpCellKind result = ImpCellKind::Blank;
  uint16_t reserved = 0;
  uint32_t style = 0;  // index into the workbook's formats
  uint32_t str = 0;    // string or error text: index into the workbook's string pool
  double num = 0;      // number, or 0/1 for a Boolean

  // The kind of the value the cell shows: a formula's cached kind, else its own.
  ImpCellKind valueKind() const { return kind == ImpCellKind::Formula ? result : kind; }
};

struct ImpFormatCode;

// A number format of the workbook: the built-in id (-1 for a custom one), its code and the code
// parsed once (ImpNumFmt.h).
struct ImpNumberFormat {
  int id = 0;
  QString code;
  bool percent = false;
  bool date = false;
  std::shared_ptr<const ImpFormatCode> parsed;
};

class ImpWorkbook;

class ImpSheet {
 public:
  explicit ImpSheet(const ImpWorkbook* owner, QString name)
      : book_(owner), name_(std::move(name)) {}
  ImpSheet(const ImpSheet&) = delete;
  ImpSheet& operator=(const ImpSheet&) = delete;

  const QString& name() const { return name_; }
  // Index of the last row that holds a cell, -1 for an empty sheet.
  int lastRow() const { return rows_.empty() ? -1 : rows_.back().index; }
  // Index of the last row with a cell that holds a value (a blank, formatted cell is none);
  // -1 when there is no such row.
  int lastDataRow() const;
  // Index of the last column that holds a cell, -1 for an empty sheet.
  int lastCol() const {
    // The rows before the last one are counted in lastCol_; a row's last cell is its widest.
    if (rows_.empty() || rows_.back().count == 0) return lastCol_;
    const Row& r = rows_.back();
    return std::max(lastCol_, static_cast<int>(r.cells[r.count - 1].col));
  }
  int columnCount() const { return lastCol() + 1; }
  bool rowExists(int row) const;
  const ImpCell* cell(int row, int col) const;

  // Text of a string or error cell (or formula result); the display text of any other cell.
  QString text(const ImpCell& c) const;
  QString stringValue(const ImpCell& c) const;
  const ImpNumberFormat& format(const ImpCell& c) const;
  // A number as a day count from 1899-12-30, whatever date system the workbook uses.
  double dateSerial(const ImpCell& c) const;

  // Building, by the readers only. Cells come row by row, left to right, as every writer
  // stores them: such a cell is appended to the last row at once; any other is put in its place,
  // the later of two at one place winning.
  void addCell(int row, const ImpCell& c) { *newCell(row, c.col) = c; }
  // The same for a cell the reader fills where it stands: an empty cell at that place (a row
  // below 0 gives a cell that no row holds).
  ImpCell* newCell(int row, uint32_t col, ImpCellKind kind = ImpCellKind::Blank, uint32_t style = 0,
                   uint32_t str = 0, double num = 0) {
    if (!rows_.empty()) {
      Row& last = rows_.back();
      if (last.index == row && last.count < last.capacity && col > last.cells[last.count - 1].col) {
        ++uncharged_;  // counted against the workbook's limit when the row is done
        return new (last.cells + last.count++)
            ImpCell{col, kind, ImpCellKind::Blank, 0, style, str, num};
      }
    }
    ImpCell* c = newCellInPlace(row, col);
    c->kind = kind;
    c->style = style;
    c->str = str;
    c->num = num;
    return c;
  }
  size_t cellCount() const;

 private:
  // A row's cells, in order of column, in a span of the sheet's cell blocks.
  struct Row {
    int index = 0;
    uint32_t count = 0;
    uint32_t capacity = 0;
    ImpCell* cells = nullptr;
  };
  // Room for n cells: from the current block, else from a new one. The cells of a sheet come in
  // blocks that grow to some thousands of cells, so that a row costs no allocation of its own.
  ImpCell* allocateCells(uint32_t n);
  // Makes room in the row for one more cell.
  void growRow(Row& r);
  const Row* findRow(int row) const;
  ImpCell* newCellInPlace(int row, uint32_t col);
  // Counts against the workbook's limit the cells appended since, and one more.
  void chargeCell();
  // The workbook counts the last row's cells when a sheet follows.
  friend class ImpWorkbook;
  const ImpWorkbook* book_;
  QString name_;
  std::vector<Row> rows_;
  struct FreeCells {
    void operator()(ImpCell* p) const { ::operator delete(p); }
  };
  std::vector<std::unique_ptr<ImpCell, FreeCells>> blocks_;
  ImpCell* blockNext_ = nullptr;
  ImpCell* blockEnd_ = nullptr;
  uint32_t nextBlock_ = 256;
  ImpCell outside_;  // the cell of a row below 0, which no row holds
  // Cells appended in order and not yet counted: at most the room of the row being filled,
  // which only the counted path gives, so the limit holds within a row.
  size_t uncharged_ = 0;
  // Slot of the row found last: the engine reads every cell of its current line in turn. Only a
  // hint, checked before use, so rows added since cannot mislead it.
  mutable size_t lastFound_ = 0;
  int lastCol_ = -1;  // of the rows but the last one
};

class ImpWorkbook {
 public:
  ImpWorkbook();
  ~ImpWorkbook();
  ImpWorkbook(const ImpWorkbook&) = delete;
  ImpWorkbook& operator=(const ImpWorkbook&) = delete;

  // Reads the file by its content (zip: .xlsx/.xltx or .ods; OLE2: .xls). Throws EReadError.
  static std::unique_ptr<ImpWorkbook> load(const QString& fileName);
  // The same from bytes already in memory (the fuzz targets use these).
  static std::unique_ptr<ImpWorkbook> loadZip(const QByteArray& data);
  static std::unique_ptr<ImpWorkbook> loadXls(const QByteArray& data);

  int sheetCount() const { return static_cast<int>(sheets_.size()); }
  ImpSheet* sheet(int index) const;
  bool date1904() const { return date1904_; }

  // For the readers: strings, formats and sheets. A text given again gets the index it had.
  uint32_t addString(const QString& s);
  // The same as addString(QString::fromUtf8(utf8)), without decoding a text already there.
  uint32_t addStringUtf8(QByteArrayView utf8);
  const QString& string(uint32_t index) const;
  uint32_t addFormat(int id, const QString& code);
  const ImpNumberFormat& format(uint32_t index) const;
  ImpSheet* addSheet(const QString& name);
  void setDate1904(bool on) { date1904_ = on; }
  // Counts cells against the limit that keeps a hostile file from exhausting memory.
  void chargeCell(size_t n = 1) {
    cells_ += n;
    if (cells_ > maxCells_) tooManyCells();
  }

  // At most this many cells in one workbook (a hostile file must not exhaust memory); the fuzz
  // targets lower it.
  static size_t maxCells() { return maxCells_; }
  static void setMaxCells(size_t n) { maxCells_ = n; }

 private:
  struct PoolSlot {
    uint32_t index;  // into strings_; 0 for a free slot
    uint32_t hash;
  };
  template <class Equal, class Make>
  uint32_t intern(uint32_t hash, const Equal& equal, const Make& make);
  // Counts the characters of a new text against the limit of one workbook.
  void chargeText(qsizetype chars);

  std::vector<QString> strings_;
  std::vector<PoolSlot> slots_;  // open addressing over strings_, at most half full
  size_t stringsAdded_ = 0;      // texts given, also those found again: the limit counts them
  int64_t textChars_ = 0;        // characters of the distinct texts held
  QSet<QString> formatCodes_;    // the distinct codes of formats_
  std::vector<ImpNumberFormat> formats_;
  std::vector<std::unique_ptr<ImpSheet>> sheets_;
  bool date1904_ = false;
  size_t cells_ = 0;
  [[noreturn]] static void tooManyCells();
  static inline size_t maxCells_ = 16'000'000;
};

inline void ImpSheet::chargeCell() {
  const_cast<ImpWorkbook*>(book_)->chargeCell(uncharged_ + 1);
  uncharged_ = 0;
}

// Code of a built-in number format id (the empty text for an unknown id).
QString impBuiltinFormatCode(int id);
// Whether a format code shows a date or a time (letters d, m, y, h, s outside quotes and brackets).
bool impFormatIsDate(const QString& code);
// Display text of a number under a cell's format, and under a format code given as text.
QString impFormatNumber(double value, const ImpNumberFormat& fmt, bool date1904);
QString impFormatNumber(double value, const QString& code, bool date1904 = false);

// A text file mapped into memory, read as UTF-8 one line at a time.
class ImpMappedText {
 public:
  ImpMappedText() = default;
  ImpMappedText(const ImpMappedText&) = delete;
  ImpMappedText& operator=(const ImpMappedText&) = delete;
  ~ImpMappedText();

  // A file that cannot be opened leaves no line; nothing is raised. A file of more lines than
  // one file may hold raises EInputLimit (ImpLineStore.h).
  bool open(const QString& fileName);
  int lineCount() const { return static_cast<int>(starts_.size()); }
  // Line i up to its first CR, LF or NUL byte; the empty text past the last line.
  // The line stays valid until the next call.
  const QString& line(int i) const;

 private:
  QFile file_;
  const char* data_ = nullptr;
  qint64 size_ = 0;
  std::vector<qint64> starts_;
  mutable int cachedIndex_ = -1;
  mutable QString cachedLine_;
};

// Decoding of the importer's encoding names. Throws EConvertError for a code page the system
// does not have.
struct ImpTextEncoding {
  QString icuName;  // name given to QStringDecoder
  QByteArray bom;   // byte-order mark of the encoding, skipped at the very start of a file
};
ImpTextEncoding impEncodingFor(const QString& encodingName);

// Splits decoded text at CR, LF and CR LF; a break at the very end adds no empty line.
void impSplitLines(const QString& text, QStringList& out);

// A text stream read strictly forward through a small buffer.
class ImpStreamReader {
 public:
  ImpStreamReader(const QString& fileName, const ImpTextEncoding& enc, int bufferSize);
  ImpStreamReader(const ImpStreamReader&) = delete;
  ImpStreamReader& operator=(const ImpStreamReader&) = delete;

  // The next line; false at the end of the stream. A line longer than a line may be raises
  // EInputLimit (ImpLineStore.h).
  bool readLine(QString& line);
  // Back to the first line of the file.
  void rewind();
  // Number of lines from the current position to the end; then back to the start.
  int countLinesAndRewind();

 private:
  bool fill();
  // Hands out buf_[pos_, end) and moves pos_ to end.
  void takeLine(QString& line, qsizetype end);
  QFile file_;
  ImpTextEncoding enc_;
  int bufferSize_;
  std::optional<QStringDecoder> decoder_;
  QString buf_;
  qsizetype pos_ = 0;
  qsizetype scan_ = 0;  // buf_[pos_, scan_) holds no line break
  qint64 lines_ = 0;    // lines handed out since the start of the file
  bool atStart_ = true;
  bool eof_ = false;
  bool skipLF_ = false;
};
