// Fuzz target: the OLE2 and BIFF reader of .xls workbooks and every cell they give.
#include <QByteArray>
#include <cstddef>
#include <cstdint>

#include "ImpReaders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Small enough that a hostile repeat count fails fast instead of filling memory.
  ImpWorkbook::setMaxCells(200000);
  try {
    const auto book = ImpWorkbook::loadXls(
        QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    for (int s = 0; s < book->sheetCount(); ++s) {
      const ImpSheet* sheet = book->sheet(s);
      for (int r = 0; r <= std::min(sheet->lastRow(), 200); ++r)
        for (int c = 0; c <= std::min(sheet->lastCol(), 50); ++c)
          if (const ImpCell* cell = sheet->cell(r, c)) (void)sheet->text(*cell);
    }
  } catch (const EReadError&) {
  }
  return 0;
}
