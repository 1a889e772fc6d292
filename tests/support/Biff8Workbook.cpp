#include "Biff8Workbook.h"

#include <algorithm>

bool Biff8Workbook::inside(int sheet, int row, int col) const {
  return sheet >= 0 && sheet < sheetCount() && row >= 0 && row < kMaxRows && col >= 0 &&
         col < kMaxColumns;
}

int Biff8Workbook::addSheet(const QString& name) {
  Sheet s;
  s.name = biff8::sheetName(name);
  sheets_.push_back(std::move(s));
  return int(sheets_.size()) - 1;
}

bool Biff8Workbook::setText(int sheet, int row, int col, const QString& text, bool bold) {
  if (!inside(sheet, row, col)) return false;
  Cell c;
  c.text = text.left(kMaxTextLength);
  c.bold = bold;
  sheets_[size_t(sheet)].rows[row][col] = std::move(c);
  return true;
}

bool Biff8Workbook::setNumber(int sheet, int row, int col, double value, bool bold,
                              NumberFormat format) {
  if (!inside(sheet, row, col)) return false;
  Cell c;
  c.isText = false;
  c.number = value;
  c.bold = bold;
  c.format = format;
  sheets_[size_t(sheet)].rows[row][col] = std::move(c);
  return true;
}

void Biff8Workbook::setColumnWidth(int sheet, int col, int width) {
  if (sheet < 0 || sheet >= sheetCount() || col < 0 || col >= kMaxColumns) return;
  Sheet& s = sheets_[size_t(sheet)];
  s.fitted.erase(std::remove(s.fitted.begin(), s.fitted.end(), col), s.fitted.end());
  s.widths[col] = std::clamp(width, 0, 255 * 256);
}

void Biff8Workbook::autoFitColumn(int sheet, int col) {
  if (sheet < 0 || sheet >= sheetCount() || col < 0 || col >= kMaxColumns) return;
  Sheet& s = sheets_[size_t(sheet)];
  s.widths.erase(col);
  if (std::find(s.fitted.begin(), s.fitted.end(), col) == s.fitted.end()) s.fitted.push_back(col);
}

bool Biff8Workbook::save(const QString& fileName, QString* error) const {
  Biff8StreamWriter out(fileName);
  if (!out.open(error)) return false;
  for (const Sheet& s : sheets_) {
    out.addSheet(s.name);
    for (const auto& [col, width] : s.widths) out.setColumnWidth(col, width);
    for (int col : s.fitted) out.autoFitColumn(col);
    for (const auto& [row, cells] : s.rows)
      for (const auto& [col, c] : cells) {
        if (c.isText)
          out.setText(row, col, c.text, c.bold);
        else
          out.setNumber(row, col, c.number, c.bold, c.format);
      }
  }
  return out.finish(error);
}
