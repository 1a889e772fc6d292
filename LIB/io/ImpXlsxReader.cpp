// Reader of Office Open XML workbooks (.xlsx, .xltx): the relationships lead from the package to
// the workbook, its shared strings, styles and sheets, every part read as it streams.
#include <QHash>

#include "ImpWorkbookLimits.h"
#include "ImpPackageKind.h"
#include "ImpReaders.h"
#include "ImpXmlScan.h"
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

// A relationship target is relative to the folder of its source part unless it starts with '/';
// some writers spell its folders with backslashes.
QString resolvePart(const QString& baseFolder, QString target) {
  target.replace(QLatin1Char('\\'), QLatin1Char('/'));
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

// The relationships of a part in the order of its file, so that which part is read first (and
// which error a package with two damaged parts gives) does not depend on a hash order. An Id given
// twice keeps its first place and its last target.
struct Rels {
  std::vector<Rel> list;
  QHash<QString, qsizetype> byId;

  const Rel* find(const QString& id) const {
    const auto it = byId.constFind(id);
    return it == byId.constEnd() ? nullptr : &list[*it];
  }
};

void checkScan(const ImpXmlScanner& x, const QString& part) {
  if (x.hasError())
    throw EReadError(QStringLiteral("Damaged XML in %1: %2").arg(part, x.errorString()));
}

// Far more than any package holds: a workbook of as many sheets as a workbook may have, each
// with its drawings, comments and tables.
constexpr qsizetype kMaxRelationships = 100'000;

Rels readRels(const ImpZip& zip, const QString& part) {
  Rels rels;
  const QString path = relsPathFor(part);
  if (!zip.has(path)) return rels;
  ImpZipPart stream(zip, path);
  ImpXmlScanner x(stream);
  for (auto t = x.next(); t != ImpXmlScanner::Eof && t != ImpXmlScanner::Error; t = x.next()) {
    if (t != ImpXmlScanner::Start) continue;
    x.release();
    if (!x.nameIs("Relationship")) continue;
    Rel rel{x.attribute("Type"), x.attribute("Target")};
    const QString id = x.attribute("Id");
    const auto it = rels.byId.constFind(id);
    if (it != rels.byId.constEnd()) {
      rels.list[*it] = std::move(rel);
    } else {
      if (static_cast<qsizetype>(rels.list.size()) >= kMaxRelationships)
        throw EReadError(QStringLiteral("Too many relationships in %1").arg(path));
      rels.byId.insert(id, static_cast<qsizetype>(rels.list.size()));
      rels.list.push_back(std::move(rel));
    }
  }
  checkScan(x, path);
  return rels;
}

// The namespaces an element declares, by their attribute ("xmlns", "xmlns:x").
QHash<QByteArray, QByteArray> declarationsOf(const ImpXmlScanner& x) {
  QHash<QByteArray, QByteArray> out;
  for (qsizetype i = 0; i < x.attributeCount(); ++i) {
    const QByteArrayView name = x.attributeName(i);
    if (name == "xmlns" || name.startsWith("xmlns:"))
      out.insert(name.toByteArray(), x.rawAttributeValue(i).toByteArray());
  }
  return out;
}

// The namespace a prefix names at an element of the workbook part: declared on the element
// itself, or else on the root.
QByteArray namespaceOf(const ImpXmlScanner& x, QByteArrayView prefix,
                       const QHash<QByteArray, QByteArray>& rootDeclarations) {
  const QByteArray attr = prefix.isEmpty() ? QByteArray("xmlns") : "xmlns:" + prefix.toByteArray();
  const QByteArrayView own = x.rawAttribute(QByteArrayView(attr));
  if (!own.isNull()) return own.toByteArray();
  return rootDeclarations.value(attr);
}

// Text of an <si> or <is> element: its <t> children and those of its runs, phonetic runs aside.
// It ends the views given before it. A text of more characters than a line may hold throws
// EXmlTextTooLong as soon as it grows past them, whatever its number of runs.
QString readRichText(ImpXmlScanner& x) {
  QString out;
  int depth = 1;
  int phoneticDepth = 0;
  while (depth > 0) {
    switch (x.next()) {
      case ImpXmlScanner::Start:
        x.release();
        ++depth;
        if (x.nameIs("rPh") && phoneticDepth == 0) phoneticDepth = depth;
        if (x.nameIs("t") && phoneticDepth == 0) {
          out += x.elementText(implimits::kMaxLineLength - out.size());
          --depth;
        }
        break;
      case ImpXmlScanner::End:
        if (depth == phoneticDepth) phoneticDepth = 0;
        --depth;
        break;
      case ImpXmlScanner::Text:
        break;
      default:
        return out;
    }
  }
  return out;
}

// Excel writes a character that XML cannot carry as it is (a carriage return, a control
// character) as _xHHHH_, and a literal "_x" that would read as one with its underscore written
// _x005F_. Both are undone from left to right, so that "_x005F_x000D_" stays "_x000D_".
bool isHex(QChar c) {
  const char16_t u = c.unicode();
  return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
}

QString decodeEscapes(const QString& s) {
  if (!s.contains(QLatin1String("_x"))) return s;
  QString out;
  out.reserve(s.size());
  for (qsizetype i = 0; i < s.size(); ++i) {
    if (s[i] == QLatin1Char('_') && i + 6 < s.size() && s[i + 1] == QLatin1Char('x') &&
        s[i + 6] == QLatin1Char('_') && isHex(s[i + 2]) && isHex(s[i + 3]) && isHex(s[i + 4]) &&
        isHex(s[i + 5])) {
      out += QChar(static_cast<char16_t>(QStringView(s).mid(i + 2, 4).toUInt(nullptr, 16)));
      i += 6;
    } else {
      out += s[i];
    }
  }
  return out;
}

// A text of the sheet's bytes into the pool, its escapes undone.
uint32_t addEscapedUtf8(ImpWorkbook& book, QByteArrayView utf8) {
  if (!utf8.contains("_x")) return book.addStringUtf8(utf8);
  return book.addString(decodeEscapes(QString::fromUtf8(utf8)));
}

// "B12" -> column 1, row 11, from the bytes.
bool parseRef(QByteArrayView ref, int& col, int& row) {
  qsizetype i = 0;
  int c = 0;
  for (; i < ref.size(); ++i) {
    const char ch = ref[i];
    const int d = ch >= 'A' && ch <= 'Z' ? ch - 'A' + 1 : ch >= 'a' && ch <= 'z' ? ch - 'a' + 1 : 0;
    if (d == 0) break;
    if (c > 100000) return false;
    c = c * 26 + d;
  }
  if (i == 0 || i == ref.size()) return false;
  int r = 0;
  for (; i < ref.size(); ++i) {
    const char ch = ref[i];
    if (ch < '0' || ch > '9' || r > 10'000'000) return false;
    r = r * 10 + (ch - '0');
  }
  if (r < 1) return false;
  col = c - 1;
  row = r - 1;
  return true;
}

// QByteArrayView::trimmed() without the call, for the one value of every cell.
QByteArrayView trimmed(QByteArrayView v) {
  const auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (!v.isEmpty() && space(v.front())) v = v.sliced(1);
  while (!v.isEmpty() && space(v.back())) v.chop(1);
  return v;
}

// A text taken whole from the part's bytes, held to the length of a line as a gathered one is
// (it has no more characters than bytes).
inline void checkLength(QByteArrayView utf8) {
  if (utf8.size() > implimits::kMaxLineLength) [[unlikely]] {
    if (impUtf16Length(utf8) > implimits::kMaxLineLength) throw EXmlTextTooLong();
  }
}

// The cell types of the t attribute.
enum class CellType { Number, Shared, Formula, Inline, Boolean, Error, IsoDate };

CellType cellType(QByteArrayView t) {
  if (t == "s") return CellType::Shared;
  if (t == "str") return CellType::Formula;
  if (t == "inlineStr") return CellType::Inline;
  if (t == "b") return CellType::Boolean;
  if (t == "e") return CellType::Error;
  if (t == "d") return CellType::IsoDate;
  return CellType::Number;
}

// What a cell's children hold; the text of an inline string of several pieces is the reader's.
struct CellContent {
  bool hasFormula = false;
  bool hasValue = false;
  bool inlineBytes = false;  // a one-piece inline string: its bytes are in v
  QByteArrayView v;          // the value's bytes, in the part or in the reader's buffer
};

struct SheetRef {
  QString name, part;
};

class XlsxReader {
 public:
  XlsxReader(const ImpZip& zip, ImpWorkbook& book) : zip_(zip), book_(book) {}
  void run();

 private:
  void readWorkbook(const QString& part, const Rels& rels, std::vector<SheetRef>& refs);
  void readSharedStrings(const QString& part);
  void readStyles(const QString& part);
  void readSheet(const QString& part, ImpSheet* sheet);
  void readCell(ImpXmlScanner& x, int row, int& nextCol, ImpSheet* sheet);
  CellContent readContent(ImpXmlScanner& x, CellType type);
  ImpCellKind valueOf(CellType type, const CellContent& content, ImpCell& c);

  const ImpZip& zip_;
  ImpWorkbook& book_;
  std::vector<uint32_t> sst_;
  std::vector<uint32_t> xfFormats_;
  QByteArray value_;
  QString inlineText_;
  uint32_t dateTimeFormat_ = 0;  // made when a date-time cell without a date format needs it
  uint32_t dateTimeFormat() {
    if (dateTimeFormat_ == 0)
      dateTimeFormat_ = book_.addFormat(-1, QStringLiteral("yyyy-mm-dd hh:mm:ss"));
    return dateTimeFormat_;
  }
};

void XlsxReader::run() {
  QString workbookPart = QStringLiteral("xl/workbook.xml");
  for (const Rel& r : readRels(zip_, QString()).list) {
    if (r.type.endsWith(QLatin1String("/officeDocument"))) {
      workbookPart = resolvePart(QString(), r.target);
      break;
    }
  }
  // Excel's binary workbook keeps the package of an .xlsx, but its parts are records, not XML.
  if (workbookPart.endsWith(QLatin1String(".bin"), Qt::CaseInsensitive) ||
      (!zip_.has(workbookPart) && zip_.has(QStringLiteral("xl/workbook.bin"))))
    throw EReadError(impBinaryWorkbookMessage());
  if (!zip_.has(workbookPart))
    throw EReadError(QStringLiteral("Not a workbook: no workbook part in the zip archive"));
  const auto rels = readRels(zip_, workbookPart);
  const QString base = folderOf(workbookPart);
  for (const Rel& r : rels.list) {
    if (r.type.endsWith(QLatin1String("/sharedStrings")))
      readSharedStrings(resolvePart(base, r.target));
    if (r.type.endsWith(QLatin1String("/styles"))) readStyles(resolvePart(base, r.target));
  }
  std::vector<SheetRef> refs;
  readWorkbook(workbookPart, rels, refs);
  for (const SheetRef& ref : refs) {
    ImpSheet* sheet = book_.addSheet(ref.name);
    if (!ref.part.isEmpty() && zip_.has(ref.part)) readSheet(ref.part, sheet);
  }
}

// The date system and the sheets, in their order.
void XlsxReader::readWorkbook(const QString& part, const Rels& rels, std::vector<SheetRef>& refs) {
  const QString base = folderOf(part);
  ImpZipPart stream(zip_, part);
  ImpXmlScanner x(stream);
  QHash<QByteArray, QByteArray> rootDeclarations;
  QByteArray mainNamespace;
  int depth = 0;
  for (auto t = x.next(); t != ImpXmlScanner::Eof && t != ImpXmlScanner::Error; t = x.next()) {
    if (t == ImpXmlScanner::End) --depth;
    if (t != ImpXmlScanner::Start) continue;
    x.release();
    if (++depth == 1) {
      rootDeclarations = declarationsOf(x);
      mainNamespace = namespaceOf(x, x.prefix(), rootDeclarations);
    }
    // Only the workbook's own properties name the date system: Excel 2013 and later write a
    // second workbookPr of another namespace inside extLst, without date1904.
    if (x.nameIs("workbookPr")) {
      if (depth != 2 || namespaceOf(x, x.prefix(), rootDeclarations) != mainNamespace) continue;
      const QByteArrayView v = x.rawAttribute("date1904");
      book_.setDate1904(v == "1" || v == "true");
    } else if (x.nameIs("sheet")) {
      if (refs.size() >= 10000) throw EReadError(QStringLiteral("Too many sheets in workbook"));
      const Rel* rel = rels.find(ImpXmlScanner::decode(x.rawLocalAttribute("id")));
      refs.push_back({x.attribute("name"), rel ? resolvePart(base, rel->target) : QString()});
    }
  }
  checkScan(x, part);
}

void XlsxReader::readSharedStrings(const QString& part) {
  if (!zip_.has(part)) return;
  ImpZipPart stream(zip_, part);
  ImpXmlScanner x(stream);
  for (auto t = x.next(); t != ImpXmlScanner::Eof && t != ImpXmlScanner::Error; t = x.next()) {
    if (t != ImpXmlScanner::Start) continue;
    x.release();
    if (!x.nameIs("si")) continue;
    try {
      sst_.push_back(book_.addString(decodeEscapes(readRichText(x))));
    } catch (const EXmlTextTooLong&) {
      throw EReadError(impSharedStringTooLongMessage(static_cast<qint64>(sst_.size())));
    }
  }
  checkScan(x, part);
}

// Streamed like the sheets: a styles part may be as large as a hostile file makes it.
void XlsxReader::readStyles(const QString& part) {
  if (!zip_.has(part)) return;
  QHash<int, QString> custom;
  qint64 customChars = 0;  // the codes declared count as texts of the workbook
  ImpZipPart stream(zip_, part);
  ImpXmlScanner x(stream);
  bool inCellXfs = false;
  for (auto t = x.next(); t != ImpXmlScanner::Eof && t != ImpXmlScanner::Error; t = x.next()) {
    if (t == ImpXmlScanner::End && x.nameIs("cellXfs")) inCellXfs = false;
    if (t != ImpXmlScanner::Start) continue;
    x.release();
    if (x.nameIs("numFmt")) {
      const QString code = x.attribute("formatCode");
      if (code.size() > implimits::kMaxFormatCodeChars)
        throw EReadError(impFormatCodeTooLongMessage());
      customChars += code.size();
      if (customChars > implimits::kMaxWorkbookTextChars)
        throw EReadError(impWorkbookTextsTooLongMessage());
      custom.insert(ImpXmlScanner::toInt(x.rawAttribute("numFmtId")), code);
    } else if (x.nameIs("cellXfs")) {
      inCellXfs = true;
    } else if (inCellXfs && x.nameIs("xf")) {
      const int id = ImpXmlScanner::toInt(x.rawAttribute("numFmtId"));
      xfFormats_.push_back(book_.addFormat(id, custom.value(id)));
    }
  }
  checkScan(x, part);
}

void XlsxReader::readSheet(const QString& part, ImpSheet* sheet) {
  ImpZipPart stream(zip_, part);
  ImpXmlScanner x(stream);
  int row = -1;
  int nextCol = 0;
  bool inData = false;
  for (auto t = x.next(); t != ImpXmlScanner::Eof && t != ImpXmlScanner::Error; t = x.next()) {
    if (t == ImpXmlScanner::End && x.nameIs("sheetData")) inData = false;
    if (t != ImpXmlScanner::Start) continue;
    x.release();
    if (x.nameIs("sheetData")) {
      inData = true;
    } else if (!inData) {
      continue;
    } else if (x.nameIs("row")) {
      const QByteArrayView r = x.rawAttribute("r");
      row = r.isNull() ? row + 1 : ImpXmlScanner::toInt(r, -1) - 1;
      if (row < 0 || row >= kMaxRows)
        throw EReadError(QStringLiteral("Row number out of range in %1").arg(part));
      nextCol = 0;
    } else if (x.nameIs("c")) {
      if (row < 0) row = 0;
      readCell(x, row, nextCol, sheet);
    }
  }
  checkScan(x, part);
}

void XlsxReader::readCell(ImpXmlScanner& x, int row, int& nextCol, ImpSheet* sheet) {
  int col = nextCol;
  const QByteArrayView ref = x.rawAttribute("r");
  if (!ref.isNull()) {
    int cellRow = row;
    if (!parseRef(ref, col, cellRow) || cellRow != row)
      throw EReadError(QStringLiteral("Bad cell reference \"%1\"").arg(QString::fromUtf8(ref)));
  }
  if (col >= kMaxCols)
    throw EReadError(QStringLiteral("Column out of range: %1").arg(QString::fromUtf8(ref)));
  nextCol = col + 1;
  const CellType type = cellType(x.rawAttribute("t"));
  ImpCell c;
  c.col = static_cast<uint32_t>(col);
  const int s = ImpXmlScanner::toInt(x.rawAttribute("s"), 0);
  c.style = s >= 0 && static_cast<size_t>(s) < xfFormats_.size() ? xfFormats_[s] : 0;
  ImpCellKind kind = ImpCellKind::Blank;
  CellContent content;
  try {
    content = readContent(x, type);
    kind = valueOf(type, content, c);
  } catch (const EXmlTextTooLong&) {
    throw EReadError(impCellTextTooLongMessage(sheet->name(), row, col));
  }
  if (content.hasFormula) {
    c.kind = ImpCellKind::Formula;
    c.result = kind;
  } else {
    c.kind = kind;
  }
  sheet->addCell(row, c);
}

// The children of a cell, up to its end. The cell's attributes may no longer be held.
CellContent XlsxReader::readContent(ImpXmlScanner& x, CellType type) {
  CellContent out;
  if (x.plainChildText("v", "c", out.v)) {
    out.hasValue = true;
    checkLength(out.v);
    return out;
  }
  if (type == CellType::Inline && x.plainNestedText("is", "t", "c", out.v)) {
    out.hasValue = out.inlineBytes = true;
    checkLength(out.v);
    return out;
  }
  value_.truncate(0);
  inlineText_.clear();
  int depth = 1;
  while (depth > 0) {
    const auto tok = x.next();
    if (tok == ImpXmlScanner::Eof || tok == ImpXmlScanner::Error)
      throw EReadError(QStringLiteral("Damaged XML: unterminated cell"));
    if (tok == ImpXmlScanner::End) {
      --depth;
    } else if (tok == ImpXmlScanner::Start) {
      x.release();
      if (depth == 1 && x.nameIs("v")) {
        x.elementBytes(value_);
        out.hasValue = true;
      } else if (depth == 1 && x.nameIs("is")) {
        inlineText_ = readRichText(x);
        out.hasValue = true;
      } else {
        if (depth == 1 && x.nameIs("f")) out.hasFormula = true;
        x.skipElement();
      }
    }
  }
  out.v = value_;
  return out;
}

ImpCellKind XlsxReader::valueOf(CellType type, const CellContent& content, ImpCell& c) {
  if (!content.hasValue) return ImpCellKind::Blank;
  const QByteArrayView v = content.v;
  const QByteArrayView raw = trimmed(v);
  switch (type) {
    case CellType::Shared: {
      // An empty <v/> names no string, nor does a value that is no index ("-1", "abc", beyond
      // 32 bits): each is the empty text of an index out of range, not the first shared string.
      bool ok = false;
      const uint32_t i = raw.isEmpty() ? UINT32_MAX : ImpXmlScanner::toUInt(raw, &ok);
      c.str = ok && i < sst_.size() ? sst_[i] : 0;
      return ImpCellKind::String;
    }
    case CellType::Formula:
      c.str = book_.addStringUtf8(v);
      return ImpCellKind::String;
    case CellType::Inline:
      c.str = content.inlineBytes ? addEscapedUtf8(book_, v)
                                  : book_.addString(decodeEscapes(inlineText_));
      return ImpCellKind::String;
    case CellType::Boolean:
      c.num = raw == "1" || raw == "true" ? 1 : 0;
      return ImpCellKind::Boolean;
    case CellType::Error:
      c.str = book_.addStringUtf8(v);
      return ImpCellKind::Error;
    case CellType::IsoDate:
      // An ISO 8601 date-time: a date cell with its time of day, in the workbook's date system.
      c.num = impIsoToSerial(QString::fromUtf8(raw)) - (book_.date1904() ? 1462 : 0);
      if (!book_.format(c.style).date) c.style = dateTimeFormat();
      return ImpCellKind::Number;
    case CellType::Number:
      break;
  }
  bool ok = false;
  c.num = ImpXmlScanner::toDouble(raw, &ok);
  return ok ? ImpCellKind::Number : ImpCellKind::Blank;
}

}  // namespace

std::unique_ptr<ImpWorkbook> impLoadXlsx(const ImpZip& zip) {
  auto book = std::make_unique<ImpWorkbook>();
  XlsxReader(zip, *book).run();
  return book;
}
