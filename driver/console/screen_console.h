// The console over a VirtualScreen, with its two seams to the outside: a
// KeySource (where key presses come from) and a Display (where the screen
// is shown). The scripted front end feeds keys from standard input and shows
// nothing until the run ends; the terminal front end reads the keyboard and
// draws the screen with the terminal library.
#ifndef BIBCOUPLE_DRIVER_CONSOLE_SCREEN_CONSOLE_H_
#define BIBCOUPLE_DRIVER_CONSOLE_SCREEN_CONSOLE_H_

#include <optional>
#include <string>
#include <string_view>

#include "driver/console/virtual_screen.h"
#include "stage/console.h"
#include "tablestore/output_channels.h"

namespace bib {

class KeySource {
 public:
  virtual ~KeySource() = default;
  // The next key: a byte value 0..255 or one of kKeyEnter, kKeyEsc,
  // kKeyBackspace; nullopt when there are no more keys.
  virtual std::optional<int> NextKey() = 0;
};

class Display {
 public:
  virtual ~Display() = default;
  // The screen has changed. With `now` it must be on view before the call
  // returns (a key is about to be read); otherwise the display may hold the
  // update back for a moment, to keep fast line output cheap.
  virtual void Show(const VirtualScreen& screen, bool now) = 0;
  // A status line apart from the screen (progress of a long pass).
  virtual void ShowStatus(std::string_view /*text*/) {}
  virtual void ClearStatus() {}
};

// The key a byte of a key script stands for: CR or LF is Enter, 0x1B is
// Esc, 0x08 or 0x7F is Backspace, every other byte is itself.
int ScriptKey(unsigned char byte);

class ScreenConsole : public Console {
 public:
  // `keys` and `display` (may be null) must outlive the console.
  explicit ScreenConsole(KeySource& keys, Display* display = nullptr)
      : keys_(keys), display_(display) {}

  // Line output for the prompts of key waits goes through these channels
  // (so it follows screen echo and reaches capture files like any line
  // output); without channels it goes straight to the screen.
  void set_channels(OutputChannels* channels) { channels_ = channels; }
  // The answer of a failure box when no key is left: Quit (the default), or
  // Default where the box offers it.
  void set_unanswered(Choice choice) { unanswered_ = choice; }
  // Called before and after every wait for a key and at every progress
  // step: the program's check for a stop signal, which throws to end the
  // run there.
  void set_stop_check(void (*check)()) { stop_check_ = check; }

  void ClearScreen() override;
  void ClearLinePart(int row, int col) override;
  void WriteAt(int row, int col, std::string_view text) override;
  void MoveTo(int row, int col) override;
  void WaitKey(std::string_view prompt = {}) override;
  void CharField(std::string& value) override;
  void NumericField(Number& value) override;
  bool OutOfKeys() const override { return out_of_keys_; }
  void Progress(std::string_view pass, long done, long total = 0) override;
  void EndProgress() override;

  void ScreenLine(std::string_view text) override;
  Choice Ask(const StoreError& error, Choices allowed) override;

  const VirtualScreen& screen() const { return screen_; }

 private:
  std::optional<int> ReadKey();
  // Tells the display; line output passes now = false so that a fast run
  // of lines can be drawn in one go.
  void Changed(bool now = true);

  KeySource& keys_;
  Display* display_;
  OutputChannels* channels_ = nullptr;
  VirtualScreen screen_;
  bool out_of_keys_ = false;
  Choice unanswered_ = Choice::kQuit;
  void (*stop_check_)() = nullptr;
};

}  // namespace bib

#endif  // BIBCOUPLE_DRIVER_CONSOLE_SCREEN_CONSOLE_H_
