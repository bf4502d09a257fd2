/*
 * Keeps a grid of cells and a cursor for positioned writes and line output. Positioned calls go
 * through MoveTo, which clamps them into the grid, and line output goes through NextRow, which
 * wraps and scrolls. Save and Restore carry both cells and cursor, so a box drawn over the screen
 * can be undone.
 */
#include "driver/console/virtual_screen.h"

#include <algorithm>

namespace bib {

namespace {

int Clamp(int v, int lo, int hi) { return std::max(lo, std::min(v, hi)); }

}  // namespace

void VirtualScreen::Clear() {
  for (auto& r : cells_) r.fill(' ');
  row_ = 0;
  col_ = 0;
}

void VirtualScreen::ClearLinePart(int row, int col) {
  MoveTo(row, col);
  // At column 80 the range is empty and nothing is blanked.
  std::fill(cells_[row_].begin() + std::min(col_, kCols), cells_[row_].end(), ' ');
}

void VirtualScreen::WriteAt(int row, int col, std::string_view text) {
  MoveTo(row, col);
  for (char c : text) {
    if (col_ >= kCols) break;
    cells_[row_][col_++] = static_cast<unsigned char>(c);
  }
}

void VirtualScreen::MoveTo(int row, int col) {
  row_ = Clamp(row, 0, kRows - 1);
  // The column may be 80, one past the last cell, to stand after a full row; the row indexes
  // cells_ directly and stops at 24.
  col_ = Clamp(col, 0, kCols);
}

void VirtualScreen::NextRow() {
  col_ = 0;
  if (row_ < kRows - 1) {
    ++row_;
    return;
  }
  std::move(cells_.begin() + 1, cells_.end(), cells_.begin());
  cells_[kRows - 1].fill(' ');
}

void VirtualScreen::LineOut(std::string_view text) {
  NextRow();
  for (size_t i = 0; i < text.size(); ++i) {
    // Checked before the write, so a text of exactly 80 bytes stays on one row and only the 81st
    // byte opens another.
    if (col_ >= kCols) NextRow();
    cells_[row_][col_++] = static_cast<unsigned char>(text[i]);
  }
}

unsigned char VirtualScreen::At(int row, int col) const {
  if (row < 0 || row >= kRows || col < 0 || col >= kCols) return ' ';
  return cells_[row][col];
}

std::string VirtualScreen::Row(int row) const {
  if (row < 0 || row >= kRows) return std::string(kCols, ' ');
  return std::string(cells_[row].begin(), cells_[row].end());
}

std::string VirtualScreen::Dump(bool sanitize) const {
  std::vector<std::string> rows;
  for (int r = 0; r < kRows; ++r) {
    std::string line = Row(r);
    // For a blank row the search gives npos, and npos + 1 wraps to 0, so the whole line is erased.
    line.erase(line.find_last_not_of(' ') + 1);
    if (sanitize)
      for (char& c : line) c = ShownByte(static_cast<unsigned char>(c));
    rows.push_back(std::move(line));
  }
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  std::string out;
  for (const auto& line : rows) out += line + "\n";
  return out;
}

VirtualScreen::Patch VirtualScreen::Save(int top, int left, int height, int width) const {
  Patch p;
  p.top = Clamp(top, 0, kRows);
  p.left = Clamp(left, 0, kCols);
  // The part beyond the edge is cut: top 20 with height 10 is saved as height 5.
  p.height = Clamp(height, 0, kRows - p.top);
  p.width = Clamp(width, 0, kCols - p.left);
  p.cursor_row = row_;
  p.cursor_col = col_;
  for (int r = 0; r < p.height; ++r) p.cells.push_back(Row(p.top + r).substr(p.left, p.width));
  return p;
}

void VirtualScreen::Restore(const Patch& patch) {
  for (int r = 0; r < patch.height; ++r)
    std::copy(patch.cells[r].begin(), patch.cells[r].end(),
              cells_[patch.top + r].begin() + patch.left);
  row_ = patch.cursor_row;
  col_ = patch.cursor_col;
}

}  // namespace bib
