// What a pass takes from the open file: the sheet to read with its last line index and name,
// the raw lines of a text file, and the end of a stream.

#include "ImpRunUtil.h"
#include "TImporter.h"

void TImporter::PreparePass() {
  MaxLigne = -100;
  status_tabname.clear();
  if (RealFileType != ftExcel) MaxLigne = static_cast<int>(sl.size()) - 1;
}

QString TImporter::RawTextLine(int ALine) {
  if (ALine < 0 || ALine >= sl.size()) return QString();
  return sl.at(ALine);
}

bool TImporter::StreamAtEnd() {
  return true;
}

void TImporter::ReleaseMemoryMap() {}
