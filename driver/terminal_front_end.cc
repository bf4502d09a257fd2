// The terminal front end. This is the only file that knows the terminal
// library.
#include <curses.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>

#include "driver/front_end.h"
#include "driver/stop_signals.h"

namespace bib {

namespace {

// Set while the terminal is in full-screen mode, for a stop signal that
// ends the program at once. At namespace scope because the handler's hook
// (EndScreenNow) can reach nothing else (see stop_signals.cc).
volatile sig_atomic_t g_screen_active = 0;

void EndScreenNow() {
  if (g_screen_active) endwin();
}

// Line output scrolling past (network files) and progress counts are drawn
// at most this often; everything else, and every wait for a key, at once.
constexpr std::chrono::milliseconds kLineOutputRedraw{40};

class TerminalFrontEnd : public FrontEnd, public KeySource, public Display {
 public:
  ~TerminalFrontEnd() override {
    if (term_) delscreen(term_);
  }

  bool Start() {
    // The stop signals are caught already, so the library leaves them alone.
    term_ = newterm(nullptr, stdout, stdin);
    if (!term_) return false;
    g_screen_active = 1;
    SetImmediateStopHook(EndScreenNow);
    cbreak();  // keys one by one; Ctrl-C still raises SIGINT
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    set_escdelay(25);
    return true;
  }

  KeySource& keys() override { return *this; }
  Display* display() override { return this; }

  std::optional<int> NextKey() override {
    for (;;) {
      int ch = wgetch(stdscr);
      if (ch == ERR) {
        if (errno == EINTR && !StopSignal()) continue;
        return std::nullopt;  // the terminal has gone away, or a stop signal came
      }
      switch (ch) {
        case KEY_RESIZE:
          if (screen_) Draw();
          continue;
        case KEY_ENTER:
        case '\r':
        case '\n':
          return kKeyEnter;
        case 27:
          return kKeyEsc;
        case KEY_BACKSPACE:
        case 8:
        case 127:
          return kKeyBackspace;
        default:
          if (ch >= 0 && ch <= 255) return ch;
          continue;  // function and cursor keys mean nothing here
      }
    }
  }

  void Show(const VirtualScreen& screen, bool now) override {
    screen_ = &screen;
    if (!now && Clock::now() - last_draw_ < kLineOutputRedraw) return;
    Draw();
  }

  void ShowStatus(std::string_view text) override {
    status_ = std::string(text);
    if (screen_ && Clock::now() - last_draw_ >= kLineOutputRedraw) Draw();
  }

  void ClearStatus() override {
    status_.clear();
    if (screen_) Draw();
  }

  void GiveBack() override {
    if (!g_screen_active) return;
    endwin();
    g_screen_active = 0;
  }

  int Finish(const VirtualScreen& screen) override {
    GiveBack();
    std::string text = screen.Dump(/*sanitize=*/true);
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0)
      return 0;
    return errno != 0 ? errno : EIO;
  }

 private:
  using Clock = std::chrono::steady_clock;

  // Draws the screen; on a terminal of fewer than 25 rows the view follows
  // the cursor, so the row being written is always visible.
  void Draw() {
    const VirtualScreen& s = *screen_;
    const int rows = std::min(LINES, VirtualScreen::kRows);
    const int cols = std::min(COLS, VirtualScreen::kCols);
    const int offset = std::max(0, s.row() - (rows - 1));
    erase();
    std::string line;
    for (int r = 0; r < rows && r + offset < VirtualScreen::kRows; ++r) {
      line.clear();
      for (int c = 0; c < cols; ++c) line.push_back(ShownByte(s.At(r + offset, c)));
      mvaddnstr(r, 0, line.c_str(), cols);
    }
    if (!status_.empty()) {
      line.clear();
      for (char c : status_) line.push_back(ShownByte(static_cast<unsigned char>(c)));
      line.resize(cols, ' ');
      attron(A_REVERSE);
      mvaddnstr(rows - 1, 0, line.c_str(), cols);
      attroff(A_REVERSE);
    }
    move(s.row() - offset, std::min(s.col(), cols - 1));
    refresh();
    last_draw_ = Clock::now();
  }

  SCREEN* term_ = nullptr;
  const VirtualScreen* screen_ = nullptr;
  std::string status_;
  Clock::time_point last_draw_{};
};

}  // namespace

std::unique_ptr<FrontEnd> MakeTerminalFrontEnd() {
  auto front = std::make_unique<TerminalFrontEnd>();
  if (!front->Start()) return nullptr;
  return front;
}

}  // namespace bib
