// The screen the program draws on: 25 rows of 80 single-byte cells and a
// cursor. Both front ends show this grid; the scripted one prints it when
// the run ends, the terminal one draws it with the terminal library.
//
// Bytes are stored as given (data labels may hold any byte); turning them
// into something harmless to show is the front end's business.
#ifndef BIBCOUPLE_DRIVER_CONSOLE_VIRTUAL_SCREEN_H_
#define BIBCOUPLE_DRIVER_CONSOLE_VIRTUAL_SCREEN_H_

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace bib {

class VirtualScreen {
 public:
  static constexpr int kRows = 25;
  static constexpr int kCols = 80;

  VirtualScreen() { Clear(); }

  // Blanks every cell; cursor to (0, 0).
  void Clear();
  // Blanks row `row` from `col` to the right edge; cursor to (row, col).
  void ClearLinePart(int row, int col);
  // Writes text from (row, col), cut at the right edge; the cursor ends
  // right after the text (column 80 when it reached the edge).
  void WriteAt(int row, int col, std::string_view text);
  // WriteAt at the cursor.
  void Write(std::string_view text) { WriteAt(row_, col_, text); }
  // Line output: to column 0 of the next row (scrolling the screen up one
  // row when the cursor is on the bottom row), then the text; a text longer
  // than a row goes on at column 0 of the following rows.
  void LineOut(std::string_view text);
  void MoveTo(int row, int col);

  int row() const { return row_; }
  int col() const { return col_; }
  unsigned char At(int row, int col) const;
  // Row `row` as its 80 bytes.
  std::string Row(int row) const;
  // The screen as text: one line per row with its trailing blanks removed,
  // each ended by '\n', trailing empty rows dropped. With `sanitize`, bytes
  // outside printable ASCII are shown as '?'.
  std::string Dump(bool sanitize = false) const;

  // A rectangle of cells saved to be put back later (the failure box).
  struct Patch {
    int top = 0, left = 0, height = 0, width = 0;
    int cursor_row = 0, cursor_col = 0;
    std::vector<std::string> cells;
  };
  Patch Save(int top, int left, int height, int width) const;
  void Restore(const Patch& patch);

 private:
  void NextRow();

  std::array<std::array<unsigned char, kCols>, kRows> cells_;
  int row_ = 0;
  int col_ = 0;
};

// '?' for bytes that are not printable ASCII (control bytes, 0x7F, bytes
// above 0x7F), so no byte of the data can act as a terminal control.
inline char ShownByte(unsigned char c) {
  return (c >= 0x20 && c < 0x7f) ? static_cast<char>(c) : '?';
}

}  // namespace bib

#endif  // BIBCOUPLE_DRIVER_CONSOLE_VIRTUAL_SCREEN_H_
