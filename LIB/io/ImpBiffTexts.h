#pragma once
// The byte strings of Excel 2.x to 95 workbooks (BIFF2 to BIFF5), decoded as Excel decodes them:
// by the code page that the CODEPAGE record names, or, in a file without one, by the character
// set of the font that the text is shown in.
#include <QString>
#include <QStringDecoder>
#include <QtGlobal>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

class ImpBiffTexts {
 public:
  void setCodepage(uint16_t id);
  // FONT records in their order (the character set only), then XF records (the font each uses).
  void addFont(uint8_t charset) { fonts_.push_back(charset); }
  void addXf(uint16_t font) { xfFonts_.push_back(font); }

  // The text of a cell shown in the format `xf`; a negative xf for the workbook's own texts
  // (sheet names, format codes), which take the first font's.
  QString decode(const uchar* p, size_t n, int xf = -1) const;

 private:
  int codepageOf(int xf) const;
  std::optional<int> codepage_;
  std::vector<uint8_t> fonts_;
  std::vector<uint16_t> xfFonts_;
  mutable std::map<int, QStringDecoder> decoders_;
};

// The text of a BIFF error code (#DIV/0! ...), "#ERR!" for an unknown one.
QString impBiffErrorText(int code);
