// Cells of the current line: the text of a cell for every file kind and engine, the cell types
// through which the typed readers see a workbook, and the value a field reads from them.
#include <cmath>

#include "ImpConvert.h"
#include "ImpFindChar.h"
#include "ImpInput.h"
#include "ImpInputCache.h"
#include "ImpLimits.h"
#include "ImpLineStore.h"
#include "ImpReaders.h"
#include "Rodod32.h"

namespace {

// The cell types of the two workbook engines, as the typed readers see them.
enum class XlsRwType {
  None,
  Blank,
  Boolean,
  Error,
  String,
  Float,
  FloatFormula,
  StringFormula,
  BooleanFormula,
  ErrorFormula
};
enum class CxType {
  None,
  Blank,
  Boolean,
  Error,
  Currency,
  Float,
  DateTime,
  Integer,
  String,
  Formula
};

// A null cell is None; a formula is typed by the kind of its stored result, e.g. a formula whose
// result is a number reads as FloatFormula.
XlsRwType xlsRwType(const ImpCell* c) {
  if (!c) return XlsRwType::None;
  switch (c->kind) {
    case ImpCellKind::Blank:
      return XlsRwType::Blank;
    case ImpCellKind::Boolean:
      return XlsRwType::Boolean;
    case ImpCellKind::Error:
      return XlsRwType::Error;
    case ImpCellKind::Number:
      return XlsRwType::Float;
    case ImpCellKind::String:
      return XlsRwType::String;
    case ImpCellKind::Formula:
      switch (c->result) {
        case ImpCellKind::Number:
          return XlsRwType::FloatFormula;
        case ImpCellKind::String:
          return XlsRwType::StringFormula;
        case ImpCellKind::Boolean:
          return XlsRwType::BooleanFormula;
        case ImpCellKind::Error:
          return XlsRwType::ErrorFormula;
        default:
          return XlsRwType::Blank;  // a formula without a stored result shows nothing
      }
  }
  // Reached only for a kind outside the switch.
  return XlsRwType::None;
}

// A formula is seen through the kind of its cached result: writers such as LibreOffice store
// Booleans as the formulas TRUE() and FALSE(), which would otherwise all read false.
CxType cxType(const ImpSheet* sheet, const ImpCell* c) {
  // A number whose format is a date format reads as DateTime and any other number as Float; a
  // missing sheet or cell is None.
  if (!sheet || !c) return CxType::None;
  switch (c->valueKind()) {
    case ImpCellKind::Blank:
      return CxType::Blank;
    case ImpCellKind::Boolean:
      return CxType::Boolean;
    case ImpCellKind::Error:
      return CxType::Error;
    case ImpCellKind::String:
      return CxType::String;
    case ImpCellKind::Number:
      return sheet->format(*c).date ? CxType::DateTime : CxType::Float;
    case ImpCellKind::Formula:
      break;
  }
  return CxType::None;
}

// Truncates toward zero, e.g. 3.9 gives 3 and -3.9 gives -3; NaN, infinities and magnitudes of
// 9.2e18 or more give null, which keeps the cast within the int64 range.
ImpValue truncToInt64(double v) {
  const double t = std::trunc(v);
  if (!std::isfinite(t) || std::fabs(t) >= 9.2e18) return ImpValue::null();
  return ImpValue::fromInt64(static_cast<int64_t>(t));
}

enum class Want { Float, Integer, Date, Boolean };

ImpValue convertText(Want w, QStringView text) {
  switch (w) {
    case Want::Float:
      return TextToFloatValue(text);
    case Want::Integer:
      return TextToIntegerValue(text);
    case Want::Date:
      return TextToDateValue(text);
    case Want::Boolean:
      return TextToBooleanValue(text);
  }
  return ImpValue::null();
}

// A Boolean read with nothing to read gives false; the other types give null.
ImpValue nothing(Want w) {
  return w == Want::Boolean ? ImpValue::fromBool(false) : ImpValue::null();
}

}  // namespace

void ImpInputCache::split(const ImpLineText& line, QChar delim, QChar quote, int row) {
  // The same characters in the same place are the same line (ImpHeldLine); an equal line
  // elsewhere is split again, rather than compared on every call.
  if (splitLine.holds(line) && splitDelim == delim && splitQuote == quote) return;
  // Each field's entry is overwritten from the start; cuts only grows, and entries past cutCount
  // keep stale data from longer lines.
  splitLine.hold(line);
  splitDelim = delim;
  splitQuote = quote;
  cutCount = 0;
  const QStringView text = splitLine.view();
  const char16_t* p = text.utf16();
  const qsizetype n = text.size();
  qsizetype i = 0;
  for (;;) {
    // The check comes before a field is stored, so a line with exactly kMaxFieldsPerLine fields is
    // kept and one more field throws.
    if (cutCount == implimits::kMaxFieldsPerLine) {
      // The line is refused: the run stops with the message rather than hold its fields.
      splitLine.forget();
      cutCount = 0;
      throw EInputLimit(impTooManyFieldsMessage(fileName, qint64(row) + 1));
    }
    if (cutCount == static_cast<qsizetype>(cuts.size())) cuts.emplace_back();
    Cut& c = cuts[static_cast<size_t>(cutCount++)];
    c.start = i;
    // icwqNextField's first step, taken here: only a field that holds a quote needs its walk.
    const qsizetype end = impFindEither(p, i, n, delim.unicode(), quote.unicode());
    // Walked when the first stop from the field's start is a quote rather than a delimiter or the
    // end of the line.
    c.walked = end < n && p[end] == quote.unicode();
    if (c.walked)
      icwqNextField(text, i, delim, quote, c.text);  // from the field's start, over its quotes
    else
      i = end;
    c.length = i - c.start;
    // A field that was not walked gets its text only when field() first asks for it.
    c.made = c.walked;
    // A trailing delimiter yields one more, empty field: "a," splits into "a" and "".
    if (i >= n) return;
    ++i;  // past the delimiter
  }
}

namespace {

bool isErrorSentinel(QStringView text) {
  static constexpr QStringView kSentinel = u"§§ERROR§§";
  return text == kSentinel;
}

}  // namespace

const QString& ImpInputCache::field(const ImpLineText& line, int n, QChar delim, QChar quote,
                                    int row) {
  // Returned for field numbers outside 1..cutCount.
  static const QString none;
  // The short lines and the sentinel field keep icwq's own answers (and its error).
  if (line.text.size() < 2) return fieldScratch = icwq(line.toString(), n, delim, quote);
  split(line, delim, quote, row);
  if (n < 1 || n > cutCount) return none;
  Cut& c = cuts[static_cast<size_t>(n - 1)];
  if (!c.made) {
    c.text = splitLine.view().mid(c.start, c.length).toString();
    c.made = true;
  }
  if (isErrorSentinel(c.text)) return fieldScratch = icwq(line.toString(), n, delim, quote);
  return c.text;
}

bool ImpInputCache::fieldView(const ImpLineText& line, int n, QChar delim, QChar quote, int row,
                              QStringView& out) {
  // False tells the caller to read the cell through the slower path; this covers lines under 2
  // characters and the sentinel field.
  if (line.text.size() < 2) return false;
  split(line, delim, quote, row);
  // A field number outside 1..cutCount gives an empty view and true.
  if (n < 1 || n > cutCount) {
    out = QStringView();
    return true;
  }
  const Cut& c = cuts[static_cast<size_t>(n - 1)];
  // Walked fields are viewed in their stored text, the others in the held line, so the view stays
  // valid only until the cache splits another line.
  out = c.walked ? QStringView(c.text) : splitLine.view().mid(c.start, c.length);
  return !isErrorSentinel(out);
}

QString ImpInput::UnquoteCell(const QString& AText) const {
  // Needs Unquote on and at least 2 characters with a quote at both ends: "ab" in quotes gives ab,
  // a pair of quotes gives empty text, and a lone quote is kept.
  if (!model_.settings().Unquote || AText.size() <= 1 || !AText.startsWith(QLatin1Char('"')) ||
      !AText.endsWith(QLatin1Char('"')))
    return AText;
  return AText.size() == 2 ? QString() : AText.mid(1, AText.size() - 2);
}

bool ImpInput::CsvCellView(int Start, QStringView& AView) {
  const int currligne = run_.currligne();
  if (RealFileType_ != ftCSV || currligne < 0) return false;
  const ImpReaderSettings& filter = model_.settings();
  // The debug line and the reconciled line breaks of GetStringAtPos need its own text.
  if (Engine_ == eeFileRead && (run_.LogsDebug() || filter.ReconcileLines)) return false;
  if (!cache_->fieldView(TextLine(currligne), Start, csvDelim(), filter.strsep, currligne, AView))
    return false;
  // UnquoteCell's rule, on the view.
  if (filter.Unquote && AView.size() > 1 && AView.startsWith(QLatin1Char('"')) &&
      AView.endsWith(QLatin1Char('"')))
    AView = AView.mid(1, AView.size() - 2);
  return true;
}

// Counts delimiters outside quotes: a,"b,c",d gives 3. A quote closes only at the end of the line
// or before a delimiter, a doubled quote inside is skipped, and an empty line counts one field.
int ImpInput::CountCsvFields(QStringView ALine) const {
  const QChar delim = csvDelim();
  if (ALine.isEmpty()) return 1;
  int count = 1;
  bool inQuotes = false;
  const qsizetype n = ALine.size();
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = ALine[i];
    if (!inQuotes) {
      if (c == QLatin1Char('"'))
        inQuotes = true;
      else if (c == delim)
        ++count;
    } else if (c == QLatin1Char('"')) {
      if (i == n - 1 || ALine[i + 1] == delim)
        inQuotes = false;
      else if (ALine[i + 1] == QLatin1Char('"'))
        ++i;
    }
  }
  return count;
}

ImpValue ImpInput::GetStringAtPos(int Start, int Length, int RowDelta, bool KeepCRLF) {
  const int row = run_.currligne() + RowDelta;
  if (row < 0) return ImpValue::null();
  if (RealFileType_ == ftCSV || RealFileType_ == ftFix) {
    const ImpLineText line = TextLine(row);
    if (RealFileType_ == ftFix) {
      if (Length < 0) return ImpValue::fromText(UnquoteCell(QString()));
      // Start is 1-based and taken as 1 when smaller, e.g. Start 5 and Length 3 read the 5th to
      // 7th characters; a line too short gives a shorter or empty text.
      return ImpValue::fromText(
          UnquoteCell(line.text.mid(std::max(Start, 1) - 1, Length).toString()));
    }
    const ImpReaderSettings& filter = model_.settings();
    QString text = UnquoteCell(cache_->field(line, Start, csvDelim(), filter.strsep, row));
    if (Engine_ == eeFileRead) {
      if (run_.LogsDebug())
        run_.Log(QStringLiteral("GetStringAtPos Start=%1 Length=%2 RowDelta=%3 : %4")
                     .arg(Start)
                     .arg(Length)
                     .arg(RowDelta)
                     .arg(text),
                 true, 0);
      // Character 1 stands where reconciled line breaks were; it becomes CRLF when the field keeps
      // line breaks and a space otherwise.
      if (filter.ReconcileLines)
        text.replace(QChar(1), KeepCRLF ? QStringLiteral("\r\n") : QStringLiteral(" "));
    }
    return ImpValue::fromText(std::move(text));
  }
  const ImpSheet* sheet = CurrentSheet();
  if (!sheet) return ImpValue::null();
  // The sheet's column is Start - 1, e.g. field position 1 reads column 0; a missing cell reads
  // null.
  const ImpCell* c = sheet->cell(row, Start - 1);
  if (!c) return ImpValue::null();
  return ImpValue::fromText(UnquoteCell(sheet->text(*c)));
}

namespace {

// A workbook's cell in the type a field reads; a text file's cell through its text.
ImpValue readTyped(ImpInput& in, int currligne, Want w, int Start, int Length) {
  // A text file's cell is converted from a view into the line when CsvCellView allows, and
  // otherwise from a copy made by GetStringAtPos.
  if (in.RealFileType() != ftExcel) {
    QStringView cell;
    if (in.CsvCellView(Start, cell)) return convertText(w, cell);
    const ImpValue v = in.GetStringAtPos(Start, Length, 0, false);
    return convertText(w, v.isText() ? v.text() : QString());
  }
  auto viaText = [&] {
    const ImpValue v = in.GetStringAtPos(Start, Length, 0, false);
    return convertText(w, v.isText() ? v.text() : QString());
  };
  const ImpSheet* sheet = in.CurrentSheet();
  // With this engine a percent sign in the format code multiplies the number by 100, e.g. 0.25
  // reads as 25; an Integer read truncates yet stays a double.
  if (in.Engine() == eeXlsRW) {
    const ImpCell* c = sheet ? sheet->cell(currligne, Start - 1) : nullptr;
    switch (xlsRwType(c)) {
      case XlsRwType::String:
      case XlsRwType::StringFormula:
        return viaText();
      case XlsRwType::Float:
      case XlsRwType::FloatFormula:
        switch (w) {
          case Want::Float:
            return ImpValue::fromDouble(
                sheet->format(*c).code.contains(QLatin1Char('%')) ? c->num * 100 : c->num);
          case Want::Integer:
            return ImpValue::fromDouble(std::trunc(c->num));
          case Want::Date:
            return ImpValue::fromDouble(sheet->dateSerial(*c));
          case Want::Boolean:
            return ImpValue::fromBool(false);
        }
        break;
      case XlsRwType::Boolean:
      case XlsRwType::BooleanFormula:
        // A Boolean cell gives its value only to a Boolean read; any other read gets null.
        return w == Want::Boolean ? ImpValue::fromBool(c->num != 0) : ImpValue::null();
      default:
        return nothing(w);
    }
    return nothing(w);
  }
  // With the other engine an Integer read goes through truncToInt64, a Date read of a plain number
  // takes the raw number, and a date-formatted cell gives a value only to a Date read.
  const ImpCell* c = sheet ? sheet->cell(currligne, Start - 1) : nullptr;
  switch (cxType(sheet, c)) {
    case CxType::Float:
      switch (w) {
        case Want::Float:
          return ImpValue::fromDouble(sheet->format(*c).percent ? c->num * 100 : c->num);
        case Want::Integer:
          return truncToInt64(c->num);
        case Want::Date:
          return ImpValue::fromDouble(c->num);
        case Want::Boolean:
          return ImpValue::fromBool(false);
      }
      break;
    case CxType::DateTime:
      return w == Want::Date ? ImpValue::fromDateTime(sheet->dateSerial(*c)) : nothing(w);
    case CxType::Boolean:
      return w == Want::Boolean ? ImpValue::fromBool(c->num != 0) : ImpValue::null();
    case CxType::String:
      return viaText();
    default:
      return nothing(w);
  }
  return nothing(w);
}

}  // namespace

ImpValue ImpInput::GetFloatAtPos(int Start, int Length) {
  return readTyped(*this, run_.currligne(), Want::Float, Start, Length);
}
ImpValue ImpInput::GetIntegerAtPos(int Start, int Length) {
  return readTyped(*this, run_.currligne(), Want::Integer, Start, Length);
}
ImpValue ImpInput::GetDateAtPos(int Start, int Length) {
  return readTyped(*this, run_.currligne(), Want::Date, Start, Length);
}
ImpValue ImpInput::GetBooleanAtPos(int Start, int Length) {
  return readTyped(*this, run_.currligne(), Want::Boolean, Start, Length);
}

ImpValue ImpInput::ValueForZoneField(TImpZoneField* AField) {
  // A forced value replaces whatever the file holds.
  if (!AField->forcedvalue.isEmptyOrNull()) return AField->forcedvalue;
  const impFieldType type = AField->fFieldDef->ftype;
  // ReadAsString sends a field of any type down the text path, so its value is text even when its
  // type is numeric.
  if (AField->ReadAsString || type == iftString) {
    // Blanks and control characters at both ends are never part of a value.
    const auto blank = [](QChar c) { return c.unicode() <= 32; };
    QStringView cell;
    if (CsvCellView(AField->fStart, cell)) {
      // A delimited cell is trimmed in the line and copied once.
      while (!cell.isEmpty() && blank(cell.front())) cell = cell.sliced(1);
      while (!cell.isEmpty() && blank(cell.back())) cell.chop(1);
      return ImpValue::fromText(cell.isEmpty() ? QString() : cell.toString());
    }
    ImpValue v = GetStringAtPos(AField->fStart, AField->fLength, 0, AField->keepcrlf);
    if (v.isText()) {
      const QString& t = v.text();
      qsizetype b = 0, e = t.size();
      while (b < e && blank(t[b])) ++b;
      while (e > b && blank(t[e - 1])) --e;
      // A new value is made only when something was trimmed.
      if (b > 0 || e < t.size()) v = ImpValue::fromText(t.mid(b, e - b));
    }
    return v;
  }
  switch (type) {
    case iftInteger:
      return GetIntegerAtPos(AField->fStart, AField->fLength);
    case iftFloat:
      return GetFloatAtPos(AField->fStart, AField->fLength);
    case iftBoolean:
      return GetBooleanAtPos(AField->fStart, AField->fLength);
    case iftDate:
      return GetDateAtPos(AField->fStart, AField->fLength);
    // Any other type, iftNull included, throws with the zone and field names.
    default:
      throw EImporterException(QStringLiteral("ValueForZoneField: Type de champ %1 non géré %2.%3")
                                   .arg(QString::fromLatin1(impFieldTypeNames[type]),
                                        AField->fZone ? AField->fZone->fname : QString(),
                                        AField->fFieldDef->fname));
  }
}

int ImpInput::LastColumn() {
  if (RealFileType_ == ftExcel) {
    const ImpSheet* sheet = CurrentSheet();
    // Capped at 1000 columns; no current sheet gives 0.
    return sheet ? std::min(sheet->columnCount(), 1000) : 0;
  }
  const QStringView line = TextLine(run_.currligne()).text;
  // A CSV line counts its fields; any other text line counts its characters, e.g. a fixed-width
  // line of 80 characters gives 80.
  return RealFileType_ == ftCSV ? CountCsvFields(line) : static_cast<int>(line.size());
}
