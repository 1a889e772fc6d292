// What a pass takes from the open file: the sheet to read with its last line index and name,
// and the last row of a sheet that holds data.

#include "ImpImporter.h"
#include "ImpReaders.h"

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

void ImpImporter::PreparePass() {
  status_tabname.clear();
  if (input_.RealFileType() != ftExcel) {
    // After a sheet switch the stream stands where the last pass stopped: counting from there
    // would shorten the file. Its length is known; the stream goes back to its start, and the
    // pass walks up to its first line (ProcessTab).
    if (run_.StartAtLine() >= 0 && input_.RewindStream()) return;
    MaxLigne = input_.TextLineCount() - 1;
    return;
  }
  MaxLigne = kMaxLigneUnknown;
  const ImpSheet* sheet = input_.SelectSheet(run_.SheetIndex());
  if (sheet == nullptr) return;
  MaxLigne = input_.Engine() == eeXlsRW ? sheet->lastRow() : dxGetLastRowIndex(*sheet);
  status_tabname = sheet->name();
}
