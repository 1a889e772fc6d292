// What a pass takes from the open file: the sheet to read with its last line index and name,
// the raw lines of a text file for the transformers, and the release of a mapped file.

#include "ImpReaders.h"
#include "ImpRunUtil.h"
#include "TImporter.h"

namespace {

// A row holds data when one of its cells is not blank; a text counts once stripped of the
// characters below 33 at both ends.
bool rowHoldsData(const ImpSheet& sheet, int row) {
  if (!sheet.rowExists(row)) return false;
  for (int col = 0; col <= sheet.lastCol(); ++col) {
    const ImpCell* c = sheet.cell(row, col);
    if (c == nullptr) continue;
    switch (c->valueKind()) {
      case ImpCellKind::Blank:
        if (c->kind != ImpCellKind::Formula) continue;
        return true;
      case ImpCellKind::String: {
        const QString t = sheet.stringValue(*c);
        for (const QChar ch : t)
          if (ch.unicode() >= 33) return true;
        continue;
      }
      default:
        return true;
    }
  }
  return false;
}

}  // namespace

int dxGetLastRowIndex(const ImpSheet& sheet) {
  for (int row = sheet.lastRow(); row >= 0; --row)
    if (rowHoldsData(sheet, row)) return row;
  return -1;
}

void TImporter::PreparePass() {
  MaxLigne = -100;
  status_tabname.clear();
  if (RealFileType == ftExcel) {
    ImpWorkbook* book = Engine == eeXlsRW ? rwxls.get() : dxxls.get();
    ImpSheet* sheet = book != nullptr ? book->sheet(SheetIndex) : nullptr;
    if (Engine == eeXlsRW)
      rwsheet = sheet;
    else
      dxsheet = sheet;
    if (sheet == nullptr) return;
    MaxLigne = Engine == eeXlsRW ? sheet->lastRow() : dxGetLastRowIndex(*sheet);
    status_tabname = sheet->name();
    return;
  }
  switch (Engine) {
    case eeMemoryMap:
      MaxLigne = mmt ? mmt->lineCount() - 1 : -1;
      break;
    case eeStreamReader:
      MaxLigne = zsr ? zsr->countLinesAndRewind() - 1 : -1;
      break;
    default:
      MaxLigne = static_cast<int>(sl.size()) - 1;
      break;
  }
}

QString TImporter::RawTextLine(int ALine) {
  switch (Engine) {
    case eeMemoryMap:
      return mmt ? mmt->line(ALine) : QString();
    case eeStreamReader:
      return StreamGetLine(ALine);
    default:
      return ALine >= 0 && ALine < sl.size() ? sl.at(ALine) : QString();
  }
}

void TImporter::ReleaseMemoryMap() {
  mmt.reset();
}
