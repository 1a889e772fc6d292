// Code pages of the byte strings of BIFF2 to BIFF5 workbooks.
#include "ImpBiffTexts.h"

#include <QByteArray>

namespace {

// The code page of a CODEPAGE record: every BIFF8 file says 1200 (its texts are UTF-16 anyway);
// 0x8000 is Excel for the Mac's Mac Roman, 0x8001 the Windows ANSI of the oldest versions.
int codepageOfRecord(uint16_t id) {
  switch (id) {
    case 1200:
    case 0x8001:
      return 1252;
    case 0x8000:
      return 10000;
    default:
      return id;
  }
}

// The Windows code page of a font's character set; the ANSI, default and symbol sets, and any
// other, read as 1252.
int codepageOfCharset(uint8_t charset) {
  switch (charset) {
    case 77:
      return 10000;
    case 128:
      return 932;
    case 129:
      return 949;
    case 130:
      return 1361;
    case 134:
      return 936;
    case 136:
      return 950;
    case 161:
      return 1253;
    case 162:
      return 1254;
    case 163:
      return 1258;
    case 177:
      return 1255;
    case 178:
      return 1256;
    case 186:
      return 1257;
    case 204:
      return 1251;
    case 222:
      return 874;
    case 238:
      return 1250;
    default:
      return 1252;
  }
}

// ICU knows most Windows code pages as "cp<n>", the Macintosh ones (10000 and up) and a few
// others only as "windows-<n>".
QStringDecoder decoderFor(int codepage) {
  if (codepage == 65001) return QStringDecoder(QStringDecoder::Utf8);
  QStringDecoder dec(QByteArray("cp") + QByteArray::number(codepage));
  if (!dec.isValid()) dec = QStringDecoder(QByteArray("windows-") + QByteArray::number(codepage));
  return dec;
}

}  // namespace

void ImpBiffTexts::setCodepage(uint16_t id) {
  codepage_ = codepageOfRecord(id);
}

int ImpBiffTexts::codepageOf(int xf) const {
  if (codepage_) return *codepage_;
  // There is no font 4: the fifth FONT record is font 5.
  size_t font = 0;
  if (xf >= 0 && static_cast<size_t>(xf) < xfFonts_.size()) {
    font = xfFonts_[xf];
    if (font > 4) --font;
  }
  return font < fonts_.size() ? codepageOfCharset(fonts_[font]) : 1252;
}

QString ImpBiffTexts::decode(const uchar* p, size_t n, int xf) const {
  const QByteArrayView bytes(reinterpret_cast<const char*>(p), static_cast<qsizetype>(n));
  const int cp = codepageOf(xf);
  auto it = decoders_.find(cp);
  if (it == decoders_.end()) it = decoders_.emplace(cp, decoderFor(cp)).first;
  QStringDecoder& dec = it->second;
  if (!dec.isValid()) return QString::fromLatin1(bytes);
  dec.resetState();
  return dec.decode(bytes);
}

QString impBiffErrorText(int code) {
  switch (code) {
    case 0x00:
      return QStringLiteral("#NULL!");
    case 0x07:
      return QStringLiteral("#DIV/0!");
    case 0x0F:
      return QStringLiteral("#VALUE!");
    case 0x17:
      return QStringLiteral("#REF!");
    case 0x1D:
      return QStringLiteral("#NAME?");
    case 0x24:
      return QStringLiteral("#NUM!");
    case 0x2A:
      return QStringLiteral("#N/A");
    default:
      return QStringLiteral("#ERR!");
  }
}
