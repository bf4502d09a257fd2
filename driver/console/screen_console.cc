/*
 * Runs the screens and questions on a virtual screen in memory; Changed() passes its state to the
 * display if there is one. The fields, the key prompt and the failure box all wait through
 * ReadKey, which updates the display first and returns nothing once the keys have run out. Each of
 * them treats that as an end, so a script that is too short cannot leave them looping.
 * NumericEntry holds the typing rules of the numeric field and does not touch the screen.
 */
#include "driver/console/screen_console.h"

#include <algorithm>

namespace bib {

namespace {

constexpr std::string_view kDefaultKeyPrompt = "Press any key to continue...";

// The numeric field: ten positions before the point, the point, one
// decimal. Until the first digit, sign or point is typed it shows the old
// value; that first key starts a new entry.
constexpr int kFieldWidth = 12;
constexpr int kIntegerPositions = 10;

bool IsDigit(int key) { return key >= '0' && key <= '9'; }

std::string FieldText(double value) { return FormatNumber(value, kFieldWidth, 1); }

Number FieldValue(std::string_view text) {
  return Number::FromColumn(ReadNumber(text).value, kFieldWidth, 1);
}

// Moves from showing the old value to the whole part and then to the decimal. A sign takes one of
// the ten whole positions.
class NumericEntry {
 public:
  explicit NumericEntry(const Number& old) : shown_(FieldText(old.value)) {}

  // The field's 12 positions and the cursor offset within them.
  std::string Text() const {
    if (!started_) return shown_;
    if (!after_point_) return PadCut(integer_, kFieldWidth);
    // Before the point the text stands at the left as typed; from the point on it moves up against
    // it. "12" becomes eight spaces, "12", the point and a blank for the decimal, twelve positions
    // in all.
    return std::string(kIntegerPositions - integer_.size(), ' ') + integer_ + ". ";
  }
  int Cursor() const {
    if (!started_) return 0;
    return after_point_ ? kIntegerPositions + 1 : static_cast<int>(integer_.size());
  }
  bool started() const { return started_; }
  // The text the entry stands for, to be read as a number.
  std::string Entered(char decimal = 0) const {
    std::string t = integer_;
    if (after_point_ || decimal) t += '.';
    if (decimal) t += decimal;
    return t;
  }

  // Applies a key; returns true when it typed the decimal digit, which fills
  // the last position and ends the field.
  bool Type(int key) {
    // Other keys are ignored and do not start an entry, so the old value stays on show.
    bool accepted = IsDigit(key) || key == '-' || key == '+' || key == '.' || key == kKeyBackspace;
    if (!accepted) return false;
    if (!started_) {
      started_ = true;
      integer_.clear();
      if (key == kKeyBackspace) return false;  // erases the shown value
    }
    if (key == kKeyBackspace) {
      if (after_point_) {
        // Back before the point; with all ten integer positions filled the
        // cursor lands on the last of them and erases it.
        after_point_ = false;
        // Keeps the whole part below ten characters while the cursor is before the point. Without
        // this the next digit would be the eleventh, and the unsigned padding length in Text()
        // would wrap around.
        if (integer_.size() == kIntegerPositions) integer_.pop_back();
      } else if (!integer_.empty()) {
        integer_.pop_back();
      }
    } else if (key == '.') {
      after_point_ = true;
    } else if (key == '-' || key == '+') {
      // A sign counts only as the first character; later ones are dropped.
      if (integer_.empty() && !after_point_) integer_.push_back(static_cast<char>(key));
    } else if (after_point_) {
      decimal_ = static_cast<char>(key);
      return true;
    } else {
      integer_.push_back(static_cast<char>(key));
      // The tenth integer position filled: the cursor moves past the point.
      if (integer_.size() == kIntegerPositions) after_point_ = true;
    }
    return false;
  }
  // Holds a digit only after Type() has returned true.
  char decimal() const { return decimal_; }

 private:
  std::string shown_;
  bool started_ = false;
  std::string integer_;
  bool after_point_ = false;
  char decimal_ = 0;
};

}  // namespace

// Maps each byte on its own, so "\r\n" gives Enter twice.
int ScriptKey(unsigned char byte) {
  switch (byte) {
    case '\r':
    case '\n':
      return kKeyEnter;
    case 0x1b:
      return kKeyEsc;
    case 0x08:
    case 0x7f:
      return kKeyBackspace;
    default:
      return byte;
  }
}

std::optional<int> ScreenConsole::ReadKey() {
  Changed(true);
  // Checked on both sides of the wait, since a stop may be asked for while no key is coming.
  if (stop_check_) stop_check_();
  std::optional<int> key = keys_.NextKey();
  if (stop_check_) stop_check_();
  out_of_keys_ = !key;
  return key;
}

void ScreenConsole::Changed(bool now) {
  if (display_) display_->Show(screen_, now);
}

void ScreenConsole::ClearScreen() {
  screen_.Clear();
  Changed();
}

void ScreenConsole::ClearLinePart(int row, int col) {
  screen_.ClearLinePart(row, col);
  Changed();
}

void ScreenConsole::WriteAt(int row, int col, std::string_view text) {
  screen_.WriteAt(row, col, text);
  Changed();
}

void ScreenConsole::MoveTo(int row, int col) {
  screen_.MoveTo(row, col);
  Changed();
}

void ScreenConsole::ScreenLine(std::string_view text) {
  screen_.LineOut(text);
  Changed(false);
}

void ScreenConsole::WaitKey(std::string_view prompt) {
  if (prompt.empty()) prompt = kDefaultKeyPrompt;
  if (channels_) {
    channels_->LineOut(prompt);
  } else {
    ScreenLine(prompt);
  }
  std::optional<int> key = ReadKey();
  // A missing key or one outside 32 to 255 ends the wait without an echo.
  if (key && *key >= 32 && *key <= 255) {
    screen_.Write(std::string(1, static_cast<char>(*key)));
    Changed();
  }
}

void ScreenConsole::CharField(std::string& value) {
  const int row = screen_.row();
  const int col = screen_.col();
  char shown = value.empty() ? ' ' : value[0];
  for (;;) {
    screen_.WriteAt(row, col, std::string(1, shown));
    screen_.MoveTo(row, col);
    std::optional<int> key = ReadKey();
    if (!key || *key == kKeyEsc) return;
    if (*key == kKeyEnter) {
      // Enter on an empty value stores one space, and a longer value is cut to its first
      // character.
      value.assign(1, shown);
      return;
    }
    if (*key == kKeyBackspace) {
      // Changes only what is shown; `value` keeps its old content until Enter, so Esc still leaves
      // it alone.
      shown = ' ';
    } else if (*key >= 32 && *key <= 255) {
      value.assign(1, static_cast<char>(*key));
      screen_.WriteAt(row, col, value);
      Changed();
      return;
    }
  }
}

void ScreenConsole::NumericField(Number& value) {
  const int row = screen_.row();
  const int col = screen_.col();
  NumericEntry entry(value);
  for (;;) {
    screen_.WriteAt(row, col, entry.Text());
    screen_.MoveTo(row, col + entry.Cursor());
    std::optional<int> key = ReadKey();
    // Leaves the loop instead of returning, so that the old value is drawn again over a half-typed
    // entry.
    if (!key || *key == kKeyEsc) break;
    if (*key == kKeyEnter) {
      // An untouched field keeps its value exactly, without a trip through one-decimal text.
      if (entry.started()) value = FieldValue(entry.Entered());
      break;
    }
    if (entry.Type(*key)) {
      value = FieldValue(entry.Entered(entry.decimal()));
      break;
    }
  }
  screen_.WriteAt(row, col, FieldText(value.value));
  Changed();
}

Choice ScreenConsole::Ask(const StoreError& error, Choices allowed) {
  std::string choices = "Quit";
  if (allowed.retry) choices += "   Retry";
  if (allowed.use_default) choices += "   Default";
  std::vector<std::string> body = {error.MessageLine()};
  if (error.os_code) body.push_back(error.OsLine());
  body.push_back("");
  // The widest line sets the inner width, capped so that the borders, two columns on each side,
  // still fit the screen.
  const int inner = std::min<int>(
      VirtualScreen::kCols - 4,
      std::max<int>(choices.size(),
                    std::max_element(body.begin(), body.end(), [](const auto& a, const auto& b) {
                      return a.size() < b.size();
                    })->size()));
  // Centres the choices: with an inner width of 40, "Quit   Retry" has 12 characters and gets 14
  // spaces in front.
  body.push_back(std::string((inner - std::min<int>(inner, choices.size())) / 2, ' ') + choices);

  const int width = inner + 4;
  const int height = static_cast<int>(body.size()) + 2;
  const int top = 8;
  const int left = (VirtualScreen::kCols - width) / 2;
  // Must be taken before the box is drawn, as Restore() puts these cells back at the end.
  VirtualScreen::Patch under = screen_.Save(top, left, height, width);
  std::string border(width, '-');
  border.front() = border.back() = '+';
  screen_.WriteAt(top, left, border);
  for (size_t i = 0; i < body.size(); ++i)
    screen_.WriteAt(top + 1 + static_cast<int>(i), left,
                    std::string("| ").append(PadCut(body[i], inner)).append(" |"));
  screen_.WriteAt(top + height - 1, left, border);
  screen_.MoveTo(top + height - 2, left + 2);

  Choice answer = Choice::kQuit;
  for (;;) {
    std::optional<int> key = ReadKey();
    if (!key) {
      // Without keys the preset answer counts only if it is Default and this box offers it;
      // otherwise the answer stays Quit.
      if (unanswered_ == Choice::kDefault && allowed.use_default) answer = Choice::kDefault;
      break;
    }
    int k = (*key >= 'a' && *key <= 'z') ? *key - 'a' + 'A' : *key;
    if (k == 'Q') break;
    if (k == 'R' && allowed.retry) {
      answer = Choice::kRetry;
      break;
    }
    if (k == 'D' && allowed.use_default) {
      answer = Choice::kDefault;
      break;
    }
  }
  screen_.Restore(under);
  Changed(true);
  return answer;
}

void ScreenConsole::Progress(std::string_view pass, long done, long total) {
  // Comes before the display test, so a long pass can be stopped without a display too.
  if (stop_check_) stop_check_();
  if (!display_) return;
  std::string status = std::string(pass) + ": " + std::to_string(done);
  if (total > 0) status += " of " + std::to_string(total);
  display_->ShowStatus(status);
}

void ScreenConsole::EndProgress() {
  if (display_) display_->ClearStatus();
}

}  // namespace bib
