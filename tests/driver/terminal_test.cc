// The built program in a real terminal: tmux runs it, send-keys types and
// capture-pane reads the screen. Skipped where tmux is not installed.
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/run_binary.h"
#include "support/scratch_dir.h"

namespace bib {
namespace {

// One tmux server of its own (own socket, no user configuration) with one
// 80 x 25 window running a plain shell.
class Tmux {
 public:
  explicit Tmux(const std::string& dir)
      : prefix_("tmux -f /dev/null -L bibcouple-test-" + std::to_string(::getpid()) + " ") {
    Command("new-session -d -x 80 -y 25 -s run -c '" + dir + "' \"env PS1='$ ' sh\"");
  }
  ~Tmux() { Command("kill-server"); }

  static bool Available() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

  // Types the text as it is.
  void Type(const std::string& text) { Command("send-keys -t run -l '" + text + "'"); }
  // Presses named keys ("Enter", "C-c").
  void Press(const std::string& key) { Command("send-keys -t run " + key); }

  std::vector<std::string> Screen() {
    std::vector<std::string> rows;
    std::istringstream in(Command("capture-pane -p -t run"));
    for (std::string line; std::getline(in, line);) rows.push_back(line);
    rows.resize(25);
    return rows;
  }

  // Waits until `ready` holds for the screen; false when it never does.
  bool WaitFor(const std::function<bool(const std::vector<std::string>&)>& ready) {
    for (int i = 0; i < 1200; ++i) {  // up to 30 s, for slow sanitizer builds
      if (ready(Screen())) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
  }
  bool WaitForRow(int row, const std::string& text) {
    return WaitFor([&](const auto& s) { return s[row] == text; });
  }
  bool WaitForLine(const std::string& text) {
    return WaitFor([&](const auto& s) {
      for (const auto& line : s)
        if (line == text) return true;
      return false;
    });
  }

 private:
  std::string Command(const std::string& args) {
    std::string out;
    if (FILE* p = ::popen((prefix_ + args + " 2>&1").c_str(), "r")) {
      char buf[4096];
      for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
      ::pclose(p);
    }
    return out;
  }

  std::string prefix_;
};

class TerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Tmux::Available()) GTEST_SKIP() << "tmux is not installed";
    tmux_ = std::make_unique<Tmux>(dir_.path());
    ASSERT_TRUE(tmux_->WaitFor([](const auto& s) { return s[0] == "$"; }));
  }
  void StartProgram() {
    tmux_->Type(std::string("clear; ") + testing::BinaryPath() + "; echo exit=$?");
    tmux_->Press("Enter");
  }

  testing::ScratchDir dir_;
  std::unique_ptr<Tmux> tmux_;
};

TEST_F(TerminalTest, ScreensStandAtTheirPlacesAndTheLastStaysAfterTheEnd) {
  StartProgram();
  ASSERT_TRUE(tmux_->WaitForRow(11, "           Retry? (Y/N)"));
  EXPECT_EQ(tmux_->Screen()[10], "           There is no file data.txt");

  dir_.Write("data.txt", "");
  tmux_->Type("y");
  ASSERT_TRUE(tmux_->WaitForRow(12, "Any key >"));
  std::vector<std::string> intro = tmux_->Screen();
  EXPECT_EQ(intro[2], "The data are from ISI's Web-of-Science in the format \"Plain text\".");
  EXPECT_EQ(intro[6], "program to handle. Rename it into \"data.txt\", please.");
  EXPECT_EQ(intro[10], "spreadsheets. These files are in the dBASE-format.");

  tmux_->Type("x");
  ASSERT_TRUE(tmux_->WaitForRow(16, "Any key >"));  // the import stage's intro
  tmux_->Type("x");
  ASSERT_TRUE(tmux_->WaitForRow(
      16, "          Specify threshold as a percentage level to be included           0.0"));
  tmux_->Press("Enter");
  // An empty export has no cited references.
  ASSERT_TRUE(tmux_->WaitForLine("                    There are no references in the file data.txt."));
  tmux_->Type("k");
  ASSERT_TRUE(tmux_->WaitForLine("exit=0"));
  std::vector<std::string> after = tmux_->Screen();
  int exit_row = 0;
  while (after[exit_row] != "exit=0") ++exit_row;
  EXPECT_EQ(after[exit_row - 1], "Press any key to continue...k");
  EXPECT_EQ(after[exit_row - 12], "                    There are no references in the file data.txt.");
}

TEST_F(TerminalTest, CtrlCGivesTheTerminalBackWithStatus130) {
  StartProgram();
  ASSERT_TRUE(tmux_->WaitForRow(11, "           Retry? (Y/N)"));
  tmux_->Press("C-c");
  ASSERT_TRUE(tmux_->WaitForLine("exit=130"));
  // Line editing and echo are on again.
  tmux_->Type("stty -a | tr \" \" \"\\n\" | grep -x -e icanon -e echo | tr \"\\n\" ,; echo");
  tmux_->Press("Enter");
  EXPECT_TRUE(tmux_->WaitForLine("icanon,echo,"));
}

}  // namespace
}  // namespace bib
