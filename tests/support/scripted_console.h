// The console with a key queue, for driving screens and whole stages from a
// test, and the screen to check them against.
//
//   ScriptedConsole console;
//   console.keys().Push("x1.5");       // bytes as a key script: "\r" Enter,
//                                      // "\x1b" Esc, "\x7f" Backspace
//   ...
//   EXPECT_EQ(console.Row(12), "Any key >x");
//
// When the queue is empty the console behaves as the scripted program does
// when standard input ends: waits for a key go on, fields keep their values,
// the missing-input prompt is declined, a failure box is answered Quit.
// With a box set (set_box), failure boxes go to it instead of the screen:
//
//   ScriptedBox box;
//   console.set_box(&box);             // answers Quit unless scripted;
//   ...                                // box.shown: what was asked
#ifndef BIBCOUPLE_TESTS_SUPPORT_SCRIPTED_CONSOLE_H_
#define BIBCOUPLE_TESTS_SUPPORT_SCRIPTED_CONSOLE_H_

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "driver/console/screen_console.h"
#include "tablestore/failure.h"

namespace bib::testing {

class KeyQueue : public KeySource {
 public:
  // Each byte is one key, mapped as the scripted front end maps stdin bytes.
  void Push(std::string_view script);
  void PushKey(int key) { keys_.push_back(key); }
  bool empty() const { return keys_.empty(); }

  // Runs every time a key is asked for, before it is taken from the queue,
  // with the screen as it stands while the program waits: the place to look
  // at a screen mid-run, or to change the folder (data.txt appearing).
  std::function<void()> on_read;

  std::optional<int> NextKey() override;

 private:
  std::deque<int> keys_;
};

namespace internal {
struct KeyQueueHolder {
  KeyQueue queue_;
};
}  // namespace internal

class ScriptedConsole : private internal::KeyQueueHolder, public ScreenConsole {
 public:
  ScriptedConsole() : ScreenConsole(queue_) {}

  KeyQueue& keys() { return queue_; }
  // Row `row` without its trailing blanks.
  std::string Row(int row) const;
  // The rows that show anything, by number, without their trailing blanks.
  std::map<int, std::string> Shown() const;
  // `length` characters from (row, col).
  std::string TextAt(int row, int col, int length) const;
  // The screen as the scripted program prints it at the end.
  std::string Dump() const { return screen().Dump(); }

  // Failure boxes are answered by `box` (which must outlive the console)
  // instead of being drawn and answered from the key queue; nullptr: drawn.
  void set_box(FailureBox* box) { box_ = box; }
  // The waits for a key so far.
  int keys_waited() const { return keys_waited_; }

  void WaitKey(std::string_view prompt = {}) override;
  Choice Ask(const StoreError& error, Choices allowed) override;

 private:
  FailureBox* box_ = nullptr;
  int keys_waited_ = 0;
};

}  // namespace bib::testing

#endif  // BIBCOUPLE_TESTS_SUPPORT_SCRIPTED_CONSOLE_H_
