// Messages of the limits on workbook texts, in the words of the limits on text lines, and the
// decoded length of a text.
#include "ImpWorkbookLimits.h"

#include "ImpLimits.h"

QString impCellName(int row, int col) {
  QString letters;
  for (int c = col + 1; c > 0; c = (c - 1) / 26)
    letters.prepend(QChar(u'A' + static_cast<char16_t>((c - 1) % 26)));
  return letters + QString::number(qint64(row) + 1);
}

QString impCellTextTooLongMessage(const QString& sheet, int row, int col) {
  return QStringLiteral("Feuille %1, cellule %2 : plus de %3 caractères")
      .arg(sheet, impCellName(row, col))
      .arg(implimits::kMaxLineLength);
}

QString impSharedStringTooLongMessage(qint64 index) {
  return QStringLiteral("Chaîne partagée d'index %1 : plus de %2 caractères")
      .arg(index)
      .arg(implimits::kMaxLineLength);
}

QString impWorkbookTextsTooLongMessage() {
  return QStringLiteral("Classeur : plus de %1 caractères de textes en tout")
      .arg(implimits::kMaxWorkbookTextChars);
}

QString impFormatCodeTooLongMessage() {
  return QStringLiteral("Classeur : format de nombre de plus de %1 caractères")
      .arg(implimits::kMaxFormatCodeChars);
}

qsizetype impUtf16Length(QByteArrayView utf8) {
  qsizetype n = 0;
  for (const char c : utf8) {
    const auto u = static_cast<unsigned char>(c);
    // Every byte that starts a character counts one unit, and one more for a surrogate pair.
    n += (u & 0xC0) != 0x80;
    n += u >= 0xF0;
  }
  return n;
}
