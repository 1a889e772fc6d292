#pragma once
// A small Excel 97 workbook held in memory, whose cells may be set in any order, for the tests
// that make .xls inputs or check the writer's limits; it writes through the program's streamed
// writer.
#include "export/Biff8Writer.h"

#include <QString>

#include <map>
#include <vector>

class Biff8Workbook {
 public:
  static constexpr int kMaxRows = biff8::kMaxRows;
  static constexpr int kMaxColumns = biff8::kMaxColumns;
  static constexpr int kMaxTextLength = biff8::kMaxTextLength;
  using NumberFormat = biff8::NumberFormat;

  // Adds a sheet; the name is cut to 31 characters and characters Excel refuses are replaced.
  // Returns the sheet's index.
  int addSheet(const QString& name);
  int sheetCount() const { return int(sheets_.size()); }
  QString sheetName(int sheet) const { return sheets_.at(size_t(sheet)).name; }

  // Row and column count from 0; a cell outside the sheet's limits is refused (false).
  // A text longer than Excel's limit is cut to it.
  bool setText(int sheet, int row, int col, const QString& text, bool bold = false);
  bool setNumber(int sheet, int row, int col, double value, bool bold = false,
                 NumberFormat format = NumberFormat::General);
  // Width in 1/256 of a character, as Excel counts it.
  void setColumnWidth(int sheet, int col, int width);
  // Widens the column to its longest cell.
  void autoFitColumn(int sheet, int col);

  bool save(const QString& fileName, QString* error) const;

 private:
  struct Cell {
    bool isText = true;
    bool bold = false;
    NumberFormat format = NumberFormat::General;
    QString text;
    double number = 0;
  };
  struct Sheet {
    QString name;
    std::map<int, std::map<int, Cell>> rows;
    std::map<int, int> widths;
    std::vector<int> fitted;
  };
  bool inside(int sheet, int row, int col) const;

  std::vector<Sheet> sheets_;
};
