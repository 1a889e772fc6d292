// Reader of OpenDocument spreadsheets (.ods): content.xml, its tables, rows and cells with their
// repeat counts. A string or error cell keeps the text stored in the file; a number, date, time,
// percentage, currency or Boolean is shown from its value under its data style, as the same cell
// of an .xlsx, and not in the language of whoever saved the file.

#include "ImpWorkbookLimits.h"
#include "ImpOdsStyles.h"
#include "ImpPackageKind.h"
#include "ImpReaders.h"
#include "ImpXmlScan.h"
#include "ImpXmlSupport.h"
#include "ImpZip.h"

namespace {

constexpr int kMaxRows = 1'048'576;
constexpr int kMaxCols = 16'384;

class OdsReader {
 public:
  OdsReader(const ImpZip& zip, ImpWorkbook& book) : zip_(zip), book_(book), styles_(book) {
    percentFmt_ = book_.addFormat(-1, QStringLiteral("0.00%"));
    dateFmt_ = book_.addFormat(-1, QStringLiteral("dd/mm/yyyy"));
    dateTimeFmt_ = book_.addFormat(-1, QStringLiteral("dd/mm/yyyy hh:mm:ss"));
    timeFmt_ = book_.addFormat(-1, QStringLiteral("hh:mm:ss"));
  }
  void run();

 private:
  // A data style or a cell style at the scanner, read; false for any other element.
  bool readStyle(ImpXmlScanner& x);
  void readTable(ImpXmlScanner& x, ImpSheet* sheet);
  void readColumn(ImpXmlScanner& x);
  QByteArrayView columnStyle(int col) const;
  // The kind and value a cell's attributes give, before its text is read.
  ImpCellKind cellValue(ImpXmlScanner& x, ImpCell& c, QString& stringValue, bool& hasString);
  void readRow(ImpXmlScanner& x, ImpSheet* sheet, int row, int repeat);
  void readCell(ImpXmlScanner& x, int row, int& col);
  void addCell(ImpCell c, ImpCellKind kind, bool formula, const QString* stringValue, int& col,
               int colRepeat);
  // The text of the cell at the scanner, up to its end; a text longer than a line may be
  // throws EXmlTextTooLong as soon as it grows past it.
  void readCellText(ImpXmlScanner& x);
  void takeText(const ImpXmlScanner& x);
  void appendText(QByteArrayView utf8, bool validAlone);
  void appendAscii(char c, int count = 1);
  qsizetype textLength() const { return textDecoded_ ? text_.size() : textUnits_; }

  const ImpZip& zip_;
  ImpWorkbook& book_;
  ImpOdsStyles styles_;
  // Default cell styles of the current table's columns: (first column, style name) in order.
  std::vector<std::pair<int, QByteArray>> columnStyles_;
  int columnsSeen_ = 0;
  uint32_t percentFmt_, dateFmt_, dateTimeFmt_, timeFmt_;
  std::vector<std::pair<uint32_t, ImpCell>> rowCells_;
  // The text a cell shows, kept as UTF-8 while its pieces join as they would once decoded (in
  // textUtf8_, a view of the part or of textBytes_); in text_ otherwise (see appendText).
  QByteArrayView textUtf8_;
  QByteArray textBytes_;
  QString text_;
  bool textDecoded_ = false;
  qsizetype textUnits_ = 0;  // the UTF-16 length of textBytes_
  // The text between two tags being joined from its pieces, decoded.
  ImpXmlTextPieces pieces_;
  QByteArray decoded_;
  qsizetype decodedUnits_ = 0;
  const ImpSheet* sheet_ = nullptr;  // the table being read
};

void checkScan(const ImpXmlScanner& x, const QString& part) {
  if (x.hasError())
    throw EReadError(QStringLiteral("Damaged XML in %1: %2").arg(part, x.errorString()));
}

void OdsReader::run() {
  // The common styles first: the cell styles of content.xml may name their data styles.
  const QString stylesPart = QStringLiteral("styles.xml");
  if (zip_.has(stylesPart)) {
    ImpZipPart stream(zip_, stylesPart);
    ImpXmlScanner x(stream);
    for (auto t = x.next(); t != ImpXmlScanner::Eof && t != ImpXmlScanner::Error; t = x.next()) {
      if (t != ImpXmlScanner::Start) continue;
      x.release();
      readStyle(x);
    }
    checkScan(x, stylesPart);
  }
  const QString part = QStringLiteral("content.xml");
  ImpZipPart stream(zip_, part);
  ImpXmlScanner x(stream);
  for (auto t = x.next(); t != ImpXmlScanner::Eof && t != ImpXmlScanner::Error; t = x.next()) {
    if (t != ImpXmlScanner::Start) continue;
    x.release();
    if (x.nameIs("table"))
      readTable(x, book_.addSheet(x.attribute("table:name")));
    else
      readStyle(x);
  }
  checkScan(x, part);
}

bool OdsReader::readStyle(ImpXmlScanner& x) {
  const QByteArrayView name = x.name();
  if (name == "style") {
    styles_.readCellStyle(x);
    return true;
  }
  if (name == "default-style") {
    styles_.readDefaultStyle(x);
    return true;
  }
  static constexpr const char* kDataStyles[] = {
      "number-style", "currency-style", "percentage-style", "date-style",
      "time-style",   "boolean-style",  "text-style"};
  for (const char* kind : kDataStyles) {
    if (name == kind) {
      styles_.readDataStyle(x);
      return true;
    }
  }
  return false;
}

// A column's default cell style is the style of its cells that name none (LibreOffice leaves it
// out of every cell that has the column's style).
void OdsReader::readColumn(ImpXmlScanner& x) {
  const int repeat =
      std::max(1, ImpXmlScanner::toInt(x.rawAttribute("table:number-columns-repeated"), 1));
  const QByteArrayView style = x.rawAttribute("table:default-cell-style-name");
  const QByteArray name = style.toByteArray();
  if (columnStyles_.empty() || columnStyles_.back().second != name)
    columnStyles_.emplace_back(columnsSeen_, name);
  columnsSeen_ = static_cast<int>(std::min<qint64>(qint64(columnsSeen_) + repeat, kMaxCols));
  x.skipElement();
}

QByteArrayView OdsReader::columnStyle(int col) const {
  const auto it = std::upper_bound(columnStyles_.begin(), columnStyles_.end(), col,
                                   [](int c, const auto& range) { return c < range.first; });
  return it == columnStyles_.begin() ? QByteArrayView() : QByteArrayView(std::prev(it)->second);
}

void OdsReader::readTable(ImpXmlScanner& x, ImpSheet* sheet) {
  sheet_ = sheet;
  columnStyles_.clear();
  columnsSeen_ = 0;
  int row = 0;
  int depth = 1;
  while (depth > 0) {
    const auto t = x.next();
    if (t == ImpXmlScanner::Eof || t == ImpXmlScanner::Error) return;
    if (t == ImpXmlScanner::End) --depth;
    if (t != ImpXmlScanner::Start) continue;
    x.release();
    if (x.nameIs("table-row")) {
      const int repeat =
          std::max(1, ImpXmlScanner::toInt(x.rawAttribute("table:number-rows-repeated"), 1));
      readRow(x, sheet, row, repeat);
      row = static_cast<int>(std::min<qint64>(qint64(row) + repeat, kMaxRows));
    } else if (x.nameIs("table-column")) {
      readColumn(x);
    } else if (x.nameIs("table-row-group") || x.nameIs("table-header-rows") ||
               x.nameIs("table-rows") || x.nameIs("table-column-group") ||
               x.nameIs("table-header-columns") || x.nameIs("table-columns")) {
      ++depth;  // these hold rows or columns
    } else {
      x.skipElement();  // columns, shapes and the rest hold no cell
    }
  }
}

void OdsReader::readRow(ImpXmlScanner& x, ImpSheet* sheet, int row, int repeat) {
  rowCells_.clear();
  int col = 0;
  for (;;) {
    const auto t = x.next();
    if (t == ImpXmlScanner::End || t == ImpXmlScanner::Eof || t == ImpXmlScanner::Error) break;
    if (t != ImpXmlScanner::Start) continue;
    x.release();
    if (x.nameIs("table-cell") || x.nameIs("covered-table-cell")) {
      readCell(x, row, col);
    } else {
      x.skipElement();
    }
  }
  if (rowCells_.empty()) return;
  for (int r = 0; r < repeat && row + r < kMaxRows; ++r)
    for (const auto& [colIndex, cell] : rowCells_) sheet->addCell(row + r, cell);
}

namespace {

// LibreOffice keeps a Boolean that came from another format as the formula TRUE() or FALSE()
// with a float result.
bool isBooleanFormula(QByteArrayView f) {
  if (f.startsWith("of:")) f = f.sliced(3);
  return f == "=TRUE()" || f == "=FALSE()";
}

}  // namespace

ImpCellKind OdsReader::cellValue(ImpXmlScanner& x, ImpCell& c, QString& stringValue,
                                 bool& hasString) {
  const QByteArrayView type = x.rawAttribute("office:value-type");
  if (x.rawAttribute("calcext:value-type") == "error") return ImpCellKind::Error;
  // The cell's data style decides how its number is classified, as an .xlsx cell's format does;
  // without one, the value type gives the format.
  QByteArrayView styleName = x.rawAttribute("table:style-name");
  if (styleName.isNull()) styleName = columnStyle(c.col);
  const ImpOdsStyles::Format style = styles_.format(styleName);
  c.style = style.index;
  if (type == "float" || type == "currency" || type == "percentage") {
    c.num = ImpXmlScanner::toDouble(x.rawAttribute("office:value"));
    if (style.boolean || isBooleanFormula(x.rawAttribute("table:formula"))) {
      c.num = c.num != 0 ? 1 : 0;
      return ImpCellKind::Boolean;
    }
    if (type == "percentage" && style.index == 0) c.style = percentFmt_;
    return ImpCellKind::Number;
  }
  if (type == "date") {
    const QString v = x.attribute("office:date-value");
    c.num = impIsoToSerial(v);
    if (style.index == 0) c.style = v.size() > 10 ? dateTimeFmt_ : dateFmt_;
    return ImpCellKind::Number;
  }
  if (type == "time") {
    c.num = impIsoToSerial(x.attribute("office:time-value"));
    if (style.index == 0) c.style = timeFmt_;
    return ImpCellKind::Number;
  }
  if (type == "boolean") {
    const QByteArrayView v = x.rawAttribute("office:boolean-value");
    c.num = v == "true" || v == "1" ? 1 : 0;
    return ImpCellKind::Boolean;
  }
  if (type == "string") {
    hasString = x.hasAttribute("office:string-value");
    if (hasString) stringValue = x.attribute("office:string-value");
    if (stringValue.size() > implimits::kMaxLineLength) throw EXmlTextTooLong();
    return ImpCellKind::String;
  }
  return ImpCellKind::Blank;
}

void OdsReader::readCell(ImpXmlScanner& x, int row, int& col) {
  const int colRepeat =
      std::max(1, ImpXmlScanner::toInt(x.rawAttribute("table:number-columns-repeated"), 1));
  const bool formula = x.hasAttribute("table:formula");
  ImpCell c;
  c.col = static_cast<uint32_t>(col);
  QString stringValue;
  bool hasStringValue = false;
  ImpCellKind kind = ImpCellKind::Blank;
  try {
    kind = cellValue(x, c, stringValue, hasStringValue);
    readCellText(x);
  } catch (const EXmlTextTooLong&) {
    throw EReadError(impCellTextTooLongMessage(sheet_->name(), row, col));
  }
  addCell(c, kind, formula, hasStringValue ? &stringValue : nullptr, col, colRepeat);
}

void OdsReader::addCell(ImpCell c, ImpCellKind kind, bool formula, const QString* stringValue,
                        int& col, int colRepeat) {
  const bool textEmpty = textDecoded_ ? text_.isEmpty() : textUtf8_.isEmpty();
  if (kind == ImpCellKind::Blank && !formula && !textEmpty) kind = ImpCellKind::String;
  if (kind == ImpCellKind::Blank && formula &&
      (textDecoded_ ? text_.startsWith(QLatin1Char('#')) : textUtf8_.startsWith('#')))
    kind = ImpCellKind::Error;
  if (kind != ImpCellKind::Blank || formula) {
    // Strings keep their value and errors the text the file shows; the others are shown from
    // their value.
    if (kind == ImpCellKind::String && stringValue)
      c.str = book_.addString(*stringValue);
    else if (kind == ImpCellKind::String || kind == ImpCellKind::Error)
      c.str = textDecoded_ ? book_.addString(text_) : book_.addStringUtf8(textUtf8_);
    c.kind = formula ? ImpCellKind::Formula : kind;
    c.result = formula ? kind : ImpCellKind::Blank;
    for (int k = 0; k < colRepeat && col + k < kMaxCols; ++k) {
      c.col = static_cast<uint32_t>(col + k);
      rowCells_.emplace_back(c.col, c);
    }
  }
  col = static_cast<int>(std::min<qint64>(qint64(col) + colRepeat, kMaxCols));
}

// Pieces of text decoded one by one, as the text is defined, join as their UTF-8 bytes do
// unless a piece is no valid UTF-8 on its own or starts with a byte-order mark (which decoding
// drops at the start of a piece only): from such a piece on the text is decoded piece by piece.
void OdsReader::appendText(QByteArrayView utf8, bool validAlone) {
  if (!textDecoded_ && !validAlone) {
    text_ = QString::fromUtf8(textBytes_);
    textDecoded_ = true;
  }
  if (textDecoded_) {
    text_ += QString::fromUtf8(utf8);
  } else {
    textBytes_.append(utf8.data(), utf8.size());
    textUnits_ += impUtf16Length(utf8);
  }
  if (textLength() > implimits::kMaxLineLength) throw EXmlTextTooLong();
}

void OdsReader::appendAscii(char c, int count) {
  // Checked before it is added: a space element repeats its space up to ten thousand times.
  if (textLength() + count > implimits::kMaxLineLength) throw EXmlTextTooLong();
  if (textDecoded_) {
    text_.append(QString(count, QLatin1Char(c)));
  } else {
    textBytes_.append(count, c);
    textUnits_ += count;
  }
}

namespace {

bool joinsAsBytes(QByteArrayView piece) {
  for (const char c : piece) {
    if (static_cast<unsigned char>(c) >= 0x80)
      return !piece.startsWith("\xEF\xBB\xBF") && piece.isValidUtf8();
  }
  return true;
}

}  // namespace

// A Text token inside a paragraph: joined with the pieces of its text before it, and held to
// the cell's length as it grows.
void OdsReader::takeText(const ImpXmlScanner& x) {
  const qsizetype before = decoded_.size();
  const bool whole = pieces_.take(x, decoded_);
  decodedUnits_ += impUtf16Length(QByteArrayView(decoded_).sliced(before));
  if (textLength() + decodedUnits_ > implimits::kMaxLineLength ||
      decoded_.size() > 3 * implimits::kMaxLineLength)
    throw EXmlTextTooLong();
  if (!whole) return;
  appendText(decoded_, joinsAsBytes(decoded_));
  decoded_.truncate(0);
  decodedUnits_ = 0;
}

// The paragraphs of a cell joined by line breaks; <text:s> spaces, tabs and line breaks inside.
void OdsReader::readCellText(ImpXmlScanner& x) {
  textBytes_.truncate(0);
  text_.clear();
  textDecoded_ = false;
  textUnits_ = 0;
  if (x.plainChildText("text:p", "table:table-cell", textUtf8_)) {  // one piece
    if (textUtf8_.size() > implimits::kMaxLineLength &&
        impUtf16Length(textUtf8_) > implimits::kMaxLineLength)
      throw EXmlTextTooLong();
    return;
  }
  decoded_.truncate(0);
  decodedUnits_ = 0;
  pieces_.reset();
  int paragraphs = 0;
  int depth = 1;
  while (depth > 0) {
    switch (x.next()) {
      case ImpXmlScanner::End:
        --depth;
        break;
      case ImpXmlScanner::Start:
        x.release();
        ++depth;
        if (x.nameIs("p") && depth == 2) {
          if (paragraphs++ > 0) appendAscii('\n');
        } else if (x.nameIs("s")) {
          const int count = std::clamp(ImpXmlScanner::toInt(x.rawAttribute("text:c"), 1), 1, 10000);
          appendAscii(' ', count);
        } else if (x.nameIs("tab")) {
          appendAscii('\t');
        } else if (x.nameIs("line-break")) {
          appendAscii('\n');
        } else if (x.nameIs("annotation")) {
          x.skipElement();  // a comment is not the cell's text
          --depth;
        }
        break;
      case ImpXmlScanner::Text:
        if (depth >= 2) takeText(x);
        break;
      default:
        depth = 0;  // the end of the data: the text so far
    }
  }
  textUtf8_ = textBytes_;
}

}  // namespace

std::unique_ptr<ImpWorkbook> impLoadOds(const ImpZip& zip) {
  auto book = std::make_unique<ImpWorkbook>();
  OdsReader(zip, *book).run();
  return book;
}
