// Reader of Office Open XML workbooks (.xlsx, .xltx): the relationships lead from the package to
// the workbook, its shared strings, styles and sheets, read with QXmlStreamReader.
#include <QHash>
#include <QXmlStreamReader>

#include "ImpReaders.h"
#include "ImpXmlSupport.h"
#include "ImpZip.h"

namespace {

constexpr int kMaxRows = 1'048'576;
constexpr int kMaxCols = 16'384;

struct Rel {
  QString type;
  QString target;
};

QString folderOf(const QString& part) {
  const qsizetype slash = part.lastIndexOf(QLatin1Char('/'));
  return slash < 0 ? QString() : part.left(slash + 1);
}

// A relationship target is relative to the folder of its source part unless it starts with '/'.
QString resolvePart(const QString& baseFolder, const QString& target) {
  QString path = target.startsWith(QLatin1Char('/')) ? target.mid(1) : baseFolder + target;
  QStringList out;
  for (const QString& seg : path.split(QLatin1Char('/'))) {
    if (seg == QLatin1String("..")) {
      if (!out.isEmpty()) out.removeLast();
    } else if (!seg.isEmpty() && seg != QLatin1String(".")) {
      out << seg;
    }
  }
  return out.join(QLatin1Char('/'));
}

QString relsPathFor(const QString& part) {
  return folderOf(part) + QStringLiteral("_rels/") + part.mid(folderOf(part).size()) +
         QStringLiteral(".rels");
}

QHash<QString, Rel> readRels(const ImpZip& zip, const QString& part) {
  QHash<QString, Rel> rels;
  const QString path = relsPathFor(part);
  if (!zip.has(path)) return rels;
  QXmlStreamReader x(zip.read(path));
  while (impNextStart(x)) {
    if (x.name() != QLatin1String("Relationship")) continue;
    const auto a = x.attributes();
    rels.insert(
        a.value(QLatin1String("Id")).toString(),
        {a.value(QLatin1String("Type")).toString(), a.value(QLatin1String("Target")).toString()});
  }
  impCheckXml(x, path);
  return rels;
}

// Text of an <si> or <is> element: its <t> children and those of its runs, phonetic runs aside.
QString readRichText(QXmlStreamReader& x) {
  QString out;
  int depth = 1;
  bool inPhonetic = false;
  while (depth > 0 && !x.atEnd()) {
    x.readNext();
    if (x.isStartElement()) {
      ++depth;
      if (x.name() == QLatin1String("rPh")) inPhonetic = true;
      if (x.name() == QLatin1String("t") && !inPhonetic) {
        out += x.readElementText(QXmlStreamReader::IncludeChildElements);
        --depth;
      }
    } else if (x.isEndElement()) {
      --depth;
      if (x.name() == QLatin1String("rPh")) inPhonetic = false;
    }
  }
  return out;
}

class XlsxReader {
 public:
  XlsxReader(const QByteArray& data, ImpWorkbook& book) : zip_(data), book_(book) {}
  void run();

 private:
  void readSharedStrings(const QString& part);
  void readStyles(const QString& part);
  void readSheet(const QString& part, ImpSheet* sheet);
  void readCell(QXmlStreamReader& x, int row, int& nextCol, ImpSheet* sheet);

  ImpZip zip_;
  ImpWorkbook& book_;
  std::vector<uint32_t> sst_;
  std::vector<uint32_t> xfFormats_;
};

void XlsxReader::run() {
  QString workbookPart = QStringLiteral("xl/workbook.xml");
  for (const Rel& r : readRels(zip_, QString()))
    if (r.type.endsWith(QLatin1String("/officeDocument")))
      workbookPart = resolvePart(QString(), r.target);
  if (!zip_.has(workbookPart))
    throw EReadError(QStringLiteral("Not a workbook: no workbook part in the zip archive"));
  const auto rels = readRels(zip_, workbookPart);
  const QString base = folderOf(workbookPart);
  for (const Rel& r : rels) {
    if (r.type.endsWith(QLatin1String("/sharedStrings")))
      readSharedStrings(resolvePart(base, r.target));
    if (r.type.endsWith(QLatin1String("/styles"))) readStyles(resolvePart(base, r.target));
  }
  struct SheetRef {
    QString name, part;
  };
  std::vector<SheetRef> refs;
  QXmlStreamReader x(zip_.read(workbookPart));
  while (impNextStart(x)) {
    if (x.name() == QLatin1String("workbookPr")) {
      const auto v = x.attributes().value(QLatin1String("date1904"));
      book_.setDate1904(v == QLatin1String("1") || v == QLatin1String("true"));
    } else if (x.name() == QLatin1String("sheet")) {
      QString id;
      for (const auto& a : x.attributes())
        if (a.name() == QLatin1String("id")) id = a.value().toString();
      const auto it = rels.find(id);
      refs.push_back({x.attributes().value(QLatin1String("name")).toString(),
                      it == rels.end() ? QString() : resolvePart(base, it->target)});
    }
  }
  impCheckXml(x, workbookPart);
  for (const SheetRef& ref : refs) {
    ImpSheet* sheet = book_.addSheet(ref.name);
    if (!ref.part.isEmpty() && zip_.has(ref.part)) readSheet(ref.part, sheet);
  }
}

void XlsxReader::readSharedStrings(const QString& part) {
  if (!zip_.has(part)) return;
  QXmlStreamReader x(zip_.read(part));
  while (impNextStart(x))
    if (x.name() == QLatin1String("si")) sst_.push_back(book_.addString(readRichText(x)));
  impCheckXml(x, part);
}

void XlsxReader::readStyles(const QString& part) {
  if (!zip_.has(part)) return;
  QHash<int, QString> custom;
  QXmlStreamReader x(zip_.read(part));
  bool inCellXfs = false;
  while (!x.atEnd()) {
    x.readNext();
    if (x.isEndElement() && x.name() == QLatin1String("cellXfs")) inCellXfs = false;
    if (!x.isStartElement()) continue;
    const auto a = x.attributes();
    if (x.name() == QLatin1String("numFmt")) {
      custom.insert(a.value(QLatin1String("numFmtId")).toInt(),
                    a.value(QLatin1String("formatCode")).toString());
    } else if (x.name() == QLatin1String("cellXfs")) {
      inCellXfs = true;
    } else if (inCellXfs && x.name() == QLatin1String("xf")) {
      const int id = a.value(QLatin1String("numFmtId")).toInt();
      xfFormats_.push_back(book_.addFormat(id, custom.value(id)));
    }
  }
  impCheckXml(x, part);
}

void XlsxReader::readSheet(const QString& part, ImpSheet* sheet) {
  QXmlStreamReader x(zip_.read(part));
  int row = -1;
  int nextCol = 0;
  bool inData = false;
  while (!x.atEnd()) {
    x.readNext();
    if (x.isEndElement() && x.name() == QLatin1String("sheetData")) inData = false;
    if (!x.isStartElement()) continue;
    if (x.name() == QLatin1String("sheetData")) {
      inData = true;
    } else if (!inData) {
      continue;
    } else if (x.name() == QLatin1String("row")) {
      const auto r = x.attributes().value(QLatin1String("r"));
      row = r.isEmpty() ? row + 1 : r.toInt() - 1;
      if (row < 0 || row >= kMaxRows)
        throw EReadError(QStringLiteral("Row number out of range in %1").arg(part));
      nextCol = 0;
    } else if (x.name() == QLatin1String("c")) {
      if (row < 0) row = 0;
      readCell(x, row, nextCol, sheet);
    }
  }
  impCheckXml(x, part);
}

void XlsxReader::readCell(QXmlStreamReader& x, int row, int& nextCol, ImpSheet* sheet) {
  const auto a = x.attributes();
  int col = nextCol;
  const auto ref = a.value(QLatin1String("r"));
  if (!ref.isEmpty()) {
    int cellRow = row;
    if (!impParseCellRef(ref, col, cellRow) || cellRow != row)
      throw EReadError(QStringLiteral("Bad cell reference \"%1\"").arg(ref.toString()));
  }
  if (col >= kMaxCols)
    throw EReadError(QStringLiteral("Column out of range: %1").arg(ref.toString()));
  nextCol = col + 1;
  const QStringView t = a.value(QLatin1String("t"));
  ImpCell c;
  c.col = static_cast<uint32_t>(col);
  const uint32_t s = a.value(QLatin1String("s")).toUInt();
  c.style = s < xfFormats_.size() ? xfFormats_[s] : 0;
  bool hasFormula = false;
  bool hasValue = false;
  QString v;
  QString inlineText;
  while (x.readNextStartElement()) {
    if (x.name() == QLatin1String("v")) {
      v = x.readElementText();
      hasValue = true;
    } else if (x.name() == QLatin1String("f")) {
      hasFormula = true;
      x.skipCurrentElement();
    } else if (x.name() == QLatin1String("is")) {
      inlineText = readRichText(x);
      hasValue = true;
    } else {
      x.skipCurrentElement();
    }
  }
  ImpCellKind kind = ImpCellKind::Blank;
  if (hasValue) {
    if (t == QLatin1String("s")) {
      const uint32_t i = v.trimmed().toUInt();
      kind = ImpCellKind::String;
      c.str = i < sst_.size() ? sst_[i] : 0;
    } else if (t == QLatin1String("str") || t == QLatin1String("inlineStr")) {
      kind = ImpCellKind::String;
      c.str = book_.addString(t == QLatin1String("str") ? v : inlineText);
    } else if (t == QLatin1String("b")) {
      kind = ImpCellKind::Boolean;
      c.num = v.trimmed() == QLatin1String("1") || v.trimmed() == QLatin1String("true") ? 1 : 0;
    } else if (t == QLatin1String("e")) {
      kind = ImpCellKind::Error;
      c.str = book_.addString(v);
    } else if (t == QLatin1String("d")) {
      kind = ImpCellKind::Number;
      c.num = impIsoToSerial(v);
    } else {
      bool ok = false;
      c.num = QStringView(v).trimmed().toDouble(&ok);
      kind = ok ? ImpCellKind::Number : ImpCellKind::Blank;
    }
  }
  if (hasFormula) {
    c.kind = ImpCellKind::Formula;
    c.result = kind;
  } else {
    c.kind = kind;
  }
  sheet->addCell(row, c);
}

}  // namespace

std::unique_ptr<ImpWorkbook> impLoadXlsx(const QByteArray& data) {
  auto book = std::make_unique<ImpWorkbook>();
  XlsxReader(data, *book).run();
  return book;
}
