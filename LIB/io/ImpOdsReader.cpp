// Reader of OpenDocument spreadsheets (.ods): content.xml, its tables, rows and cells with their
// repeat counts. The text a cell shows is stored in the file, so it is kept as the cell's text.
#include <QXmlStreamReader>

#include "ImpReaders.h"
#include "ImpXmlSupport.h"
#include "ImpZip.h"

namespace {

constexpr int kMaxRows = 1'048'576;
constexpr int kMaxCols = 16'384;

class OdsReader {
 public:
  OdsReader(const QByteArray& data, ImpWorkbook& book) : zip_(data), book_(book) {
    percentFmt_ = book_.addFormat(-1, QStringLiteral("0.00%"));
    dateFmt_ = book_.addFormat(-1, QStringLiteral("dd/mm/yyyy"));
    dateTimeFmt_ = book_.addFormat(-1, QStringLiteral("dd/mm/yyyy hh:mm:ss"));
    timeFmt_ = book_.addFormat(-1, QStringLiteral("hh:mm:ss"));
  }
  void run();

 private:
  void readTable(QXmlStreamReader& x, ImpSheet* sheet);
  // Reads one row element; returns whether any of its cells holds something.
  void readRow(QXmlStreamReader& x, ImpSheet* sheet, int row, int repeat);
  QString readCellText(QXmlStreamReader& x);

  ImpZip zip_;
  ImpWorkbook& book_;
  uint32_t percentFmt_, dateFmt_, dateTimeFmt_, timeFmt_;
  std::vector<std::pair<uint32_t, ImpCell>> rowCells_;
};

void OdsReader::run() {
  const QString part = QStringLiteral("content.xml");
  QXmlStreamReader x(zip_.read(part));
  while (impNextStart(x)) {
    if (x.name() == QLatin1String("table") && x.prefix() == QLatin1String("table")) {
      ImpSheet* sheet =
          book_.addSheet(x.attributes().value(QLatin1String("table:name")).toString());
      readTable(x, sheet);
    }
  }
  impCheckXml(x, part);
}

void OdsReader::readTable(QXmlStreamReader& x, ImpSheet* sheet) {
  int row = 0;
  int depth = 1;
  while (depth > 0 && !x.atEnd()) {
    x.readNext();
    if (x.isEndElement()) --depth;
    if (!x.isStartElement()) continue;
    ++depth;
    if (x.name() != QLatin1String("table-row")) {
      // Row groups and header rows hold rows; shapes, columns and the rest hold no cell.
      if (x.name() != QLatin1String("table-row-group") &&
          x.name() != QLatin1String("table-header-rows") &&
          x.name() != QLatin1String("table-rows")) {
        x.skipCurrentElement();
        --depth;
      }
      continue;
    }
    const int repeat =
        std::max(1, x.attributes().value(QLatin1String("table:number-rows-repeated")).toInt());
    readRow(x, sheet, row, repeat);
    --depth;
    row = static_cast<int>(std::min<qint64>(qint64(row) + repeat, kMaxRows));
  }
}

void OdsReader::readRow(QXmlStreamReader& x, ImpSheet* sheet, int row, int repeat) {
  rowCells_.clear();
  int col = 0;
  while (x.readNextStartElement()) {
    const bool cellElement =
        x.name() == QLatin1String("table-cell") || x.name() == QLatin1String("covered-table-cell");
    if (!cellElement) {
      x.skipCurrentElement();
      continue;
    }
    const auto a = x.attributes();
    const int colRepeat =
        std::max(1, a.value(QLatin1String("table:number-columns-repeated")).toInt());
    const QStringView type = a.value(QLatin1String("office:value-type"));
    const bool formula = a.hasAttribute(QLatin1String("table:formula"));
    const QString text = readCellText(x);
    ImpCell c;
    ImpCellKind kind = ImpCellKind::Blank;
    if (type == QLatin1String("float") || type == QLatin1String("currency") ||
        type == QLatin1String("percentage")) {
      kind = ImpCellKind::Number;
      c.num = a.value(QLatin1String("office:value")).toDouble();
      if (type == QLatin1String("percentage")) c.style = percentFmt_;
    } else if (type == QLatin1String("date")) {
      kind = ImpCellKind::Number;
      const QString v = a.value(QLatin1String("office:date-value")).toString();
      c.num = impIsoToSerial(v);
      c.style = v.size() > 10 ? dateTimeFmt_ : dateFmt_;
    } else if (type == QLatin1String("time")) {
      kind = ImpCellKind::Number;
      c.num = impIsoToSerial(a.value(QLatin1String("office:time-value")).toString());
      c.style = timeFmt_;
    } else if (type == QLatin1String("boolean")) {
      kind = ImpCellKind::Boolean;
      const auto v = a.value(QLatin1String("office:boolean-value"));
      c.num = v == QLatin1String("true") || v == QLatin1String("1") ? 1 : 0;
    } else if (a.value(QLatin1String("calcext:value-type")) == QLatin1String("error")) {
      kind = ImpCellKind::Error;
    } else if (type == QLatin1String("string")) {
      kind = ImpCellKind::String;
    } else if (formula && text.startsWith(QLatin1Char('#'))) {
      kind = ImpCellKind::Error;  // a formula without a value type shows its error
    } else if (!text.isEmpty()) {
      kind = ImpCellKind::String;
    }
    const bool holdsSomething = kind != ImpCellKind::Blank || formula;
    if (holdsSomething) {
      if (kind == ImpCellKind::String) {
        const auto sv = a.value(QLatin1String("office:string-value"));
        c.str = book_.addString(sv.isNull() ? text : sv.toString());
      } else {
        // The shown text of numbers, dates and Booleans is the file's own.
        c.str = book_.addString(text);
      }
      c.kind = formula ? ImpCellKind::Formula : kind;
      c.result = formula ? kind : ImpCellKind::Blank;
      for (int k = 0; k < colRepeat && col + k < kMaxCols; ++k) {
        c.col = static_cast<uint32_t>(col + k);
        rowCells_.emplace_back(c.col, c);
      }
    }
    col = static_cast<int>(std::min<qint64>(qint64(col) + colRepeat, kMaxCols));
  }
  if (rowCells_.empty()) return;
  for (int r = 0; r < repeat && row + r < kMaxRows; ++r)
    for (const auto& [colIndex, cell] : rowCells_) sheet->addCell(row + r, cell);
}

// The paragraphs of a cell joined by line breaks; <text:s> spaces, tabs and line breaks inside.
QString OdsReader::readCellText(QXmlStreamReader& x) {
  QString out;
  int paragraphs = 0;
  int depth = 1;
  while (depth > 0 && !x.atEnd()) {
    x.readNext();
    if (x.isEndElement()) {
      --depth;
    } else if (x.isStartElement()) {
      ++depth;
      const auto n = x.name();
      if (n == QLatin1String("p") && depth == 2) {
        if (paragraphs++ > 0) out += QLatin1Char('\n');
      } else if (n == QLatin1String("s")) {
        const int count =
            std::clamp(x.attributes().value(QLatin1String("text:c")).toInt(), 1, 10000);
        out += QString(count, QLatin1Char(' '));
      } else if (n == QLatin1String("tab")) {
        out += QLatin1Char('\t');
      } else if (n == QLatin1String("line-break")) {
        out += QLatin1Char('\n');
      } else if (n == QLatin1String("annotation")) {
        x.skipCurrentElement();  // a comment is not the cell's text
        --depth;
      }
    } else if (x.isCharacters() && depth >= 2) {
      out += x.text();
    }
  }
  return out;
}

}  // namespace

std::unique_ptr<ImpWorkbook> impLoadOds(const QByteArray& data) {
  auto book = std::make_unique<ImpWorkbook>();
  OdsReader(data, *book).run();
  return book;
}
