/*
 * Plays queued keys into a ScreenConsole and reads its screen back as text, with failure boxes
 * passed to another box when one is set.
 */
#include "tests/support/scripted_console.h"

namespace bib::testing {

void KeyQueue::Push(std::string_view script) {
  for (char c : script) keys_.push_back(ScriptKey(static_cast<unsigned char>(c)));
}

std::optional<int> KeyQueue::NextKey() {
  // The hook runs before the empty check, so a key it pushes can be returned by this same call.
  if (on_read) on_read();
  if (keys_.empty()) return std::nullopt;
  int key = keys_.front();
  keys_.pop_front();
  return key;
}

std::string ScriptedConsole::Row(int row) const {
  std::string text = screen().Row(row);
  // On a blank row npos + 1 wraps to 0 and everything is erased, which lets Shown skip the row.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

std::map<int, std::string> ScriptedConsole::Shown() const {
  std::map<int, std::string> rows;
  for (int row = 0; row < VirtualScreen::kRows; ++row) {
    if (std::string text = Row(row); !text.empty()) rows[row] = text;
  }
  return rows;
}

std::string ScriptedConsole::TextAt(int row, int col, int length) const {
  return screen().Row(row).substr(col, length);
}

void ScriptedConsole::WaitKey(std::string_view prompt) {
  ++keys_waited_;
  ScreenConsole::WaitKey(prompt);
}

Choice ScriptedConsole::Ask(const StoreError& error, Choices allowed) {
  return box_ ? box_->Ask(error, allowed) : ScreenConsole::Ask(error, allowed);
}

}  // namespace bib::testing
