// The console the stages and the run driver talk to: an 80 x 25 text screen
// with positioned writes, scrolling line output, key waits, one-line input
// fields and the failure message box.
//
// Rows and columns count from 0 at the top-left corner. Text written at a
// position is shown whatever the state of screen echo; line output reaches
// the screen through the output channels (ScreenSink) only while echo is on.
#ifndef BIBCOUPLE_STAGE_CONSOLE_H_
#define BIBCOUPLE_STAGE_CONSOLE_H_

#include <string>
#include <string_view>

#include "tablestore/failure.h"
#include "tablestore/output_channels.h"
#include "tablestore/text_rules.h"

namespace bib {

// Key codes beyond the 256 byte values.
inline constexpr int kKeyEnter = 0x100;
inline constexpr int kKeyEsc = 0x101;
inline constexpr int kKeyBackspace = 0x102;

class Console : public ScreenSink, public FailureBox {
 public:
  static constexpr int kRows = 25;
  static constexpr int kCols = 80;

  // Blanks the whole screen; cursor to (0, 0).
  virtual void ClearScreen() = 0;
  // Blanks row `row` from `col` to the right edge; cursor to (row, col).
  virtual void ClearLinePart(int row, int col) = 0;
  // Writes text starting at (row, col); the cursor ends right after it.
  virtual void WriteAt(int row, int col, std::string_view text) = 0;
  // Puts the cursor at (row, col), where the next input field is shown.
  virtual void MoveTo(int row, int col) { WriteAt(row, col, {}); }
  // Line output of the prompt ("Press any key to continue..." when none is
  // given), then waits for one key; a key 32..255 is echoed after the prompt.
  virtual void WaitKey(std::string_view prompt = {}) = 0;
  // The one-position character field at the cursor, showing `value`. Typing
  // one character ends it with that character; Enter keeps the value; Esc
  // leaves it unchanged.
  virtual void CharField(std::string& value) = 0;
  // The 12-position numeric field at the cursor (ten positions, the point,
  // one decimal), showing `value`; Esc leaves it unchanged.
  virtual void NumericField(Number& value) = 0;

  // True when the last key asked for was not there (a scripted run has
  // used up its keys): waits for a key go on, fields end keeping their
  // values and failure boxes are answered Quit.
  virtual bool OutOfKeys() const { return false; }

  // Progress of a long pass, `done` of `total` (0: not known): a status
  // line in the terminal front end only; it never reaches files or the
  // screen the program draws.
  virtual void Progress(std::string_view /*pass*/, long /*done*/, long /*total*/ = 0) {}
  virtual void EndProgress() {}
};

}  // namespace bib

#endif  // BIBCOUPLE_STAGE_CONSOLE_H_
