// The built program in a real terminal: tmux runs it, send-keys types and
// capture-pane reads the screen. Skipped where tmux is not installed.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/run_binary.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/tmux.h"

namespace bib {
namespace {

using testing::Tmux;

class TerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Tmux::Available()) GTEST_SKIP() << "tmux is not installed";
    // The wait for a bare prompt on the top row keeps keys from being typed before the shell is
    // ready.
    tmux_ = std::make_unique<Tmux>(dir_.path());
    ASSERT_TRUE(tmux_->WaitFor([](const auto& s) { return s[0] == "$"; }));
  }
  // Clearing first gives the program an empty screen; $? holds its exit status, which the echo
  // turns into a line to wait for.
  void StartProgram() {
    tmux_->Type(std::string("clear; ") + testing::BinaryPath() + "; echo exit=$?");
    tmux_->Press("Enter");
  }

  testing::ScratchDir dir_;
  // Declared after dir_ so that it is destroyed first, while the folder still exists.
  std::unique_ptr<Tmux> tmux_;
};

TEST_F(TerminalTest, ScreensStandAtTheirPlacesAndTheLastStaysAfterTheEnd) {
  StartProgram();
  ASSERT_TRUE(tmux_->WaitForRow(11, "           Retry? (Y/N)"));
  EXPECT_EQ(tmux_->Screen()[10], "           There is no file data.txt");

  // The file must exist before y is sent, since that key alone starts the retry.
  dir_.Write("data.txt", "");
  tmux_->Type("y");
  ASSERT_TRUE(tmux_->WaitForRow(12, "Any key >"));
  std::vector<std::string> intro = tmux_->Screen();
  EXPECT_EQ(intro[2], "The data are from ISI's Web-of-Science in the format \"Plain text\".");
  EXPECT_EQ(intro[6], "program to handle. Rename it into \"data.txt\", please.");
  EXPECT_EQ(intro[10], "spreadsheets. These files are in the dBASE-format.");

  tmux_->Type("x");
  // Row 16 rather than 12 tells this prompt from the one just answered.
  ASSERT_TRUE(tmux_->WaitForRow(16, "Any key >"));  // the import stage's intro
  tmux_->Type("x");
  ASSERT_TRUE(tmux_->WaitForRow(
      16, "          Specify threshold as a percentage level to be included           0.0"));
  tmux_->Press("Enter");
  // An empty export has no cited references.
  ASSERT_TRUE(
      tmux_->WaitForLine("                    There are no references in the file data.txt."));
  tmux_->Type("k");
  ASSERT_TRUE(tmux_->WaitForLine("exit=0"));
  std::vector<std::string> after = tmux_->Screen();
  // Rows are taken relative to the exit line, which the wait above has already seen.
  int exit_row = 0;
  while (after[exit_row] != "exit=0") ++exit_row;
  EXPECT_EQ(after[exit_row - 1], "Press any key to continue...k");
  EXPECT_EQ(after[exit_row - 12],
            "                    There are no references in the file data.txt.");
}

// Status 130 is 128 plus 2, the number of SIGINT.
TEST_F(TerminalTest, CtrlCGivesTheTerminalBackWithStatus130) {
  StartProgram();
  ASSERT_TRUE(tmux_->WaitForRow(11, "           Retry? (Y/N)"));
  tmux_->Press("C-c");
  ASSERT_TRUE(tmux_->WaitForLine("exit=130"));
  // Line editing and echo are on again.
  tmux_->Type("stty -a | tr \" \" \"\\n\" | grep -x -e icanon -e echo | tr \"\\n\" ,; echo");
  tmux_->Press("Enter");
  // stty writes a mode that is off with a leading minus, as in -echo, and grep -x matches whole
  // lines, so both names come out only when both modes are on.
  EXPECT_TRUE(tmux_->WaitForLine("icanon,echo,"));
}

}  // namespace
}  // namespace bib
