#include "ImpTextCut.h"

qsizetype wholeCharacterCut(QStringView text, qsizetype maxUnits) {
  if (maxUnits <= 0) return 0;
  if (maxUnits >= text.size()) return text.size();
  if (text[maxUnits - 1].isHighSurrogate() && text[maxUnits].isLowSurrogate()) return maxUnits - 1;
  return maxUnits;
}

QString cutToWholeCharacters(const QString& text, qsizetype maxUnits) {
  const qsizetype cut = wholeCharacterCut(text, maxUnits);
  return cut == text.size() ? text : text.left(cut);
}
