// The built program in a real terminal (tmux; skipped where it is not
// installed): bytes of the data that would act as terminal controls are
// shown as harmless glyphs; Ctrl-C anywhere, a hang-up, a kill or SIGQUIT
// give the terminal back in its old state with status 128 + the signal's
// number, the tables closed whole.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/reliability/child_run.h"
#include "tests/support/files.h"
#include "tests/support/run_binary.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/shell.h"
#include "tests/support/tmux.h"

namespace bib {
namespace {

using namespace std::string_literals;

using testing::Tmux;

class TerminalSafety : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Tmux::Available()) GTEST_SKIP() << "tmux is not installed";
  }
  // Starts the program in a fresh terminal on the folder's data.txt.
  std::unique_ptr<Tmux> Start(const testing::ScratchDir& dir) {
    auto tmux = std::make_unique<Tmux>(dir.path());
    EXPECT_TRUE(tmux->WaitForText("$"));
    tmux->Type(std::string("clear; ") + testing::BinaryPath() + "; echo exit=$?");
    tmux->Press("Enter");
    return tmux;
  }
  // The terminal as a shell left it: line editing and echo on, main
  // screen, cursor shown, no colours, the titles it had.
  void ExpectTerminalAsBefore(Tmux& tmux, const std::string& title, const std::string& window) {
    EXPECT_EQ(tmux.Format("#{alternate_on}#{cursor_flag}"), "01");
    EXPECT_EQ(tmux.Format("#{pane_title}"), title);
    EXPECT_EQ(tmux.Format("#{window_name}"), window);
    EXPECT_EQ(tmux.Capture(true).find('\x1b'), std::string::npos) << "colours or attributes set";
    tmux.Type("stty -a | tr \" \" \"\\n\" | grep -x -e icanon -e echo | tr \"\\n\" ,; echo");
    tmux.Press("Enter");
    EXPECT_TRUE(tmux.WaitForText("icanon,echo,"));
  }
};

// Would clear the screen, colour it, switch to the other screen, hide the
// cursor, set the pane title and the window name, reset the terminal, and
// holds bytes that are no UTF-8.
const std::string kControls =
    "\x1b[2J\x1b[41m\x1b[?1049h\x1b[?25l\x1b]2;PWNED\x07\x1bkPWNED\x07\x1b"
    "c\x9b"
    "31m\xff\xc3(\x07"s;

TEST_F(TerminalSafety, ControlBytesOfTheDataReachTheScreenAsGlyphs) {
  // A surname whose first 10 bytes hold a clear-screen and a delete-lines
  // sequence names a column (its escape bytes left out: a column name holds
  // no control byte); a reference cited 1 000 times by its record gives that
  // column a sum of squares too wide for its cell, so the failure box names
  // the column, and so does the error output after Quit.
  // The author lines scroll past as labels of the network files on the way;
  // the other bytes ride along in titles and references.
  testing::ScratchDir dir;
  std::string references = "CR " + kControls + "Ref, 1999, X\r\n";
  for (int i = 1; i < 1000; ++i) references += "   " + kControls + "Ref, 1999, X\r\n";
  const std::string export_text = "PT J\r\nAU \x1b[2J\x1b[41MSmith, J\r\n   Lower" + kControls +
                                  ", B\r\nTI " + kControls + "\r\n" + references + "ER\r\n";
  dir.Write("data.txt", export_text);
  auto tmux = Start(dir);
  const std::string title = tmux->Format("#{pane_title}");
  const std::string window = tmux->Format("#{window_name}");
  ASSERT_TRUE(tmux->WaitForText("Any key >"));
  tmux->Type("x");
  ASSERT_TRUE(tmux->WaitForText("Rename it into \"data.txt\", please."));
  tmux->Type("x");
  ASSERT_TRUE(tmux->WaitForText("Specify threshold"));
  tmux->Press("Enter");
  const std::string named = "Data width error: [2J[41MSMI";
  ASSERT_TRUE(tmux->WaitForText(named)) << tmux->Capture();
  tmux->Type("q");
  ASSERT_TRUE(tmux->WaitForText("exit=1"));
  EXPECT_NE(tmux->Capture().find("Error DBFNTX/1021  " + named + "\n"), std::string::npos)
      << tmux->Capture();
  ExpectTerminalAsBefore(*tmux, title, window);
  EXPECT_TRUE(dir.Read("data.txt") == export_text);
}

// Ctrl-C at every kind of prompt and while the import is at work.
TEST_F(TerminalSafety, CtrlCAnywhereGivesTheTerminalBackWithStatus130) {
  struct Case {
    const char* name;
    std::string data;
    std::string keys;     // typed before the interrupt
    std::string showing;  // on the screen when Ctrl-C is pressed
  };
  std::string big;
  const std::string record = "PT J\r\nAU Smith, J\r\nTI A title\r\nCR A, 1999, B\r\nER\r\n";
  while (big.size() < (24u << 20)) big += record;
  const std::vector<Case> cases = {
      {"missing-input prompt", "", "", "Retry? (Y/N)"},
      {"intro screen", "PT J\r\n", "", "Any key >"},
      {"import stage's intro", "PT J\r\n", "x", "Without sufficient diskspace"},
      {"processing", big, "xx", "Processing. Please wait."},
      {"threshold prompt", "PT J\r\n", "xx", "Specify threshold"},
      {"stop screen", "PT J\r\n", "xx\r", "Press any key to continue..."},
      {"failure box", "PT J\r\n", "xx", "Create error: data2.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ScratchDir dir;
    if (std::string(c.name) != "missing-input prompt") dir.Write("data.txt", c.data);
    if (std::string(c.name) == "failure box") {
      ASSERT_EQ(::mkdir(dir.PathOf("data2.txt").c_str(), 0755), 0);
    }
    auto tmux = Start(dir);
    const std::string title = tmux->Format("#{pane_title}");
    const std::string window = tmux->Format("#{window_name}");
    for (char k : c.keys) {
      const std::string before = tmux->Capture();
      if (k == '\r') {
        tmux->Press("Enter");
      } else {
        tmux->Type(std::string(1, k));
      }
      // The next screen, before the next key.
      for (int i = 0; i < 2400 && tmux->Capture() == before; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    ASSERT_TRUE(tmux->WaitForText(c.showing)) << tmux->Capture();
    tmux->Press("C-c");
    ASSERT_TRUE(tmux->WaitForText("exit=130")) << tmux->Capture();
    ExpectTerminalAsBefore(*tmux, title, window);
  }
}

// A hang-up, a kill or SIGQUIT (Ctrl-\ at a shell) sent to the program at a
// prompt and while the import works.
TEST_F(TerminalSafety, StopSignalsGiveTheTerminalBackAndCloseTheTables) {
  std::string big;
  const std::string record = "PT J\r\nAU Smith, J\r\nTI A title\r\nCR A, 1999, B\r\nER\r\n";
  while (big.size() < (24u << 20)) big += record;
  struct Moment {
    const char* name;
    std::string data;
    std::string keys;     // typed first
    std::string showing;  // on the screen when the signal is sent
  };
  const std::vector<Moment> moments = {
      {"threshold prompt", "PT J\r\nAU Smith, J\r\nCR A, 1999, B\r\n", "xx", "Specify threshold"},
      {"processing", big, "xx", "Processing. Please wait."},
  };
  for (int signal : {SIGHUP, SIGTERM, SIGQUIT}) {
    for (const Moment& m : moments) {
      SCOPED_TRACE(std::string(m.name) + ", signal " + std::to_string(signal));
      testing::ScratchDir dir;
      dir.Write("data.txt", m.data);
      auto tmux = Start(dir);
      const std::string title = tmux->Format("#{pane_title}");
      const std::string window = tmux->Format("#{window_name}");
      for (char k : m.keys) {
        const std::string before = tmux->Capture();
        tmux->Type(std::string(1, k));
        for (int i = 0; i < 2400 && tmux->Capture() == before; ++i)
          std::this_thread::sleep_for(std::chrono::milliseconds(25));
      }
      ASSERT_TRUE(tmux->WaitForText(m.showing)) << tmux->Capture();
      // The program is the only child of the pane's shell.
      const std::string shell = tmux->Format("#{pane_pid}");
      const std::string child =
          testing::ReadFile("/proc/" + shell + "/task/" + shell + "/children");
      ASSERT_FALSE(child.empty());
      ASSERT_EQ(::kill(std::stoi(child), signal), 0);
      ASSERT_TRUE(tmux->WaitForText("exit=" + std::to_string(128 + signal))) << tmux->Capture();
      ExpectTerminalAsBefore(*tmux, title, window);
      EXPECT_EQ(testing::DamagedFiles(dir.path()), "");
      EXPECT_TRUE(testing::FileHolds(dir.PathOf("data.txt"), m.data));
    }
  }
}

}  // namespace
}  // namespace bib
