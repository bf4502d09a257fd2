// The built program in a real terminal: a tmux server of its own (own
// socket, no user configuration) with one 80 x 25 window running a plain
// shell. send-keys types, capture-pane reads the screen.
#ifndef BIBCOUPLE_TESTS_SUPPORT_TMUX_H_
#define BIBCOUPLE_TESTS_SUPPORT_TMUX_H_

#include <functional>
#include <string>
#include <vector>

namespace bib::testing {

class Tmux {
 public:
  // Starts the server with the shell in `dir`; the window is named "shell"
  // and keeps its name unless an escape sequence renames it.
  explicit Tmux(const std::string& dir);
  ~Tmux();
  Tmux(const Tmux&) = delete;
  Tmux& operator=(const Tmux&) = delete;

  static bool Available();

  // Types the text as it is.
  void Type(const std::string& text);
  // Presses named keys ("Enter", "C-c").
  void Press(const std::string& key);
  // Types `command` and Enter at the shell.
  void Run(const std::string& command);

  // The 25 rows of the screen.
  std::vector<std::string> Screen();
  // The screen as text; with `attributes`, with the escape sequences of any
  // colours or other attributes of the cells.
  std::string Capture(bool attributes = false);
  // A tmux format for the pane, e.g. "#{pane_title}".
  std::string Format(const std::string& format);

  // Waits until the screen satisfies the condition, however slow the
  // machine; false when it never does (ten minutes: a hang).
  bool WaitFor(const std::function<bool(const std::vector<std::string>&)>& ready);
  bool WaitForRow(int row, const std::string& text);  // row `row` reads `text`
  bool WaitForLine(const std::string& text);          // some row reads `text`
  bool WaitForText(const std::string& text);          // `text` anywhere

 private:
  std::string Command(const std::string& args);

  std::string prefix_;
};

}  // namespace bib::testing

#endif  // BIBCOUPLE_TESTS_SUPPORT_TMUX_H_
