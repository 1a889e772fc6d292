// The sheet model the readers fill: cells in the order writers store them, and in any other
// order a damaged or odd file gives them, each found at its place, the later of two winning.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

#include "ImpReaders.h"

namespace {

ImpCell numberAt(uint32_t col, double v) {
  ImpCell c;
  c.col = col;
  c.kind = ImpCellKind::Number;
  c.num = v;
  return c;
}

// The cells of a sheet against a plain map of what was added last at each place.
void expectSame(const ImpSheet& s, const std::map<std::pair<int, uint32_t>, double>& want) {
  EXPECT_EQ(s.cellCount(), want.size());
  int lastRow = -1, lastCol = -1;
  for (const auto& [place, v] : want) {
    const ImpCell* c = s.cell(place.first, static_cast<int>(place.second));
    ASSERT_NE(c, nullptr) << place.first << "," << place.second;
    EXPECT_EQ(c->num, v) << place.first << "," << place.second;
    lastRow = std::max(lastRow, place.first);
    lastCol = std::max(lastCol, static_cast<int>(place.second));
  }
  EXPECT_EQ(s.lastRow(), lastRow);
  EXPECT_EQ(s.lastCol(), lastCol);
}

TEST(SheetCells, EveryOrderGivesTheSameSheet) {
  const struct {
    const char* name;
    int rows, cols;
    bool shuffle, repeat;
  } cases[] = {
      {"in order", 300, 12, false, false},
      {"a row wider than a block of cells", 3, 9000, false, false},
      {"shuffled", 60, 40, true, false},
      {"shuffled, each place given twice", 40, 30, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::pair<int, uint32_t>> places;
    for (int r = 0; r < c.rows; ++r)
      for (int col = 0; col < c.cols; ++col) places.emplace_back(r * 2, col * 3);
    if (c.repeat) places.insert(places.end(), places.begin(), places.end());
    if (c.shuffle) std::shuffle(places.begin(), places.end(), std::mt19937(7));
    ImpWorkbook book;
    ImpSheet* s = book.addSheet(QStringLiteral("S"));
    std::map<std::pair<int, uint32_t>, double> want;
    double v = 0;
    for (const auto& p : places) {
      s->addCell(p.first, numberAt(p.second, ++v));
      want[p] = v;
    }
    s->addCell(-1, numberAt(0, -5));  // a row before the first is no row
    expectSame(*s, want);
    EXPECT_EQ(s->cell(1, 0), nullptr);
    EXPECT_EQ(s->cell(0, 1), nullptr);
    EXPECT_FALSE(s->rowExists(-1));
  }
}

TEST(SheetCells, AReaderFillsACellWhereItStands) {
  ImpWorkbook book;
  ImpSheet* s = book.addSheet(QStringLiteral("S"));
  s->newCell(0, 2)->num = 1;
  s->newCell(0, 0)->num = 2;  // before the last one
  ImpCell* again = s->newCell(0, 2);
  EXPECT_EQ(again->num, 0);  // the later cell at a place starts empty
  again->num = 3;
  EXPECT_EQ(s->cell(0, 2)->num, 3);
  EXPECT_EQ(s->cell(0, 0)->num, 2);
  EXPECT_EQ(s->cellCount(), 2u);
}

}  // namespace

namespace {

// Cells added in order are counted a row at a time: the workbook's limit holds within a row of
// them, whatever the sheet they are in.
TEST(SheetCells, TheCellLimitHoldsForCellsInOrder) {
  const size_t saved = ImpWorkbook::maxCells();
  ImpWorkbook::setMaxCells(1000);
  for (int sheets : {1, 40}) {
    SCOPED_TRACE(sheets);
    ImpWorkbook book;
    size_t added = 0;
    try {
      for (int s = 0; s < sheets; ++s) {
        ImpSheet* sheet = book.addSheet(QStringLiteral("S%1").arg(s));
        for (int r = 0; r < 2000 / sheets; ++r)
          for (uint32_t c = 0; c < 10; ++c, ++added) sheet->addCell(r, numberAt(c, 1));
      }
      ADD_FAILURE() << "no error";
    } catch (const EReadError& e) {
      EXPECT_EQ(e.message(), QStringLiteral("Too many cells in workbook"));
    }
    EXPECT_LE(added, 1000u + 10u);
  }
  ImpWorkbook::setMaxCells(saved);
}

}  // namespace
