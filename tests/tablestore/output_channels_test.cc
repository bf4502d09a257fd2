// Line output as the stages use it: the screen side through the console,
// and the exact bytes of the capture files.
#include "tablestore/output_channels.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "tablestore/table_store.h"
#include "tests/support/faulty_file_system.h"
#include "tests/support/run_fixture.h"

namespace bib {
namespace {

using Steps = std::function<void(TableStore&)>;

// Each case runs its steps in a fresh harness, then compares the bytes of every expected file and
// the whole directory listing.
TEST(CaptureFiles, HoldCrLfBeforeEveryLineAndEndAsTheirChannelCloses) {
  struct Case {
    const char* what;
    Steps steps;
    // Must stand in the order the directory listing gives them, not the order of opening: p.prn
    // precedes wc10.vec although it is opened later.
    std::vector<std::pair<std::string, std::string>> files;  // name, bytes
  } cases[] = {
      {"network file ending with an empty line",
       [](TableStore& db) {
         OutputChannels& o = db.out();
         o.SetAlternateFile("coocc.dat");
         o.SetAlternate(true);
         o.LineOut("*Vertices 224");
         // A line is CR LF and then its text, so an empty one adds only the two bytes, and the
         // 0x1A written at closing follows them directly.
         o.LineOut("");
         o.SetAlternateFile("");
       },
       {{"coocc.dat", "\r\n*Vertices 224\r\n\x1a"}}},
      {"network file ending with a line",
       [](TableStore& db) {
         OutputChannels& o = db.out();
         o.SetAlternateFile("cosine.dat");
         o.SetAlternate(true);
         o.LineOut("a");
         o.LineOut("b");
         o.SetAlternateFile("");
       },
       {{"cosine.dat", "\r\na\r\nb\x1a"}}},
      {"printer file: no end byte",
       [](TableStore& db) {
         OutputChannels& o = db.out();
         o.SetPrinterFile("temp.txt");
         o.SetPrinter(true);
         o.LineOut("x");
         o.SetPrinter(false);
         o.SetPrinterFile("");
       },
       {{"temp.txt", "\r\nx"}}},
      {"switching off does not close; the same file goes on",
       [](TableStore& db) {
         OutputChannels& o = db.out();
         o.SetAlternateFile("batch.txt");
         o.SetAlternate(true);
         o.LineOut("a");
         // The file stays open while switched off: "skipped" is dropped, no end byte is written,
         // and "c" lands right after "a".
         o.SetAlternate(false);
         o.LineOut("skipped");
         o.SetAlternate(true);
         o.LineOut("c");
         o.SetAlternateFile("");
       },
       {{"batch.txt", "\r\na\r\nc\x1a"}}},
      {"a second alternate file closes the first",
       [](TableStore& db) {
         OutputChannels& o = db.out();
         // The switch is separate from the file: set before any file is named, it also holds for
         // the second one, so "1" and "2" are both captured without switching on again.
         o.SetAlternate(true);
         o.SetAlternateFile("one.txt");
         o.LineOut("1");
         o.SetAlternateFile("two");  // ".txt" added
         o.LineOut("2");
         o.SetAlternateFile("");
       },
       {{"one.txt", "\r\n1\x1a"}, {"two.txt", "\r\n2\x1a"}}},
      {"stage reset ends the alternate capture, not the printer's",
       [](TableStore& db) {
         OutputChannels& o = db.out();
         o.SetAlternateFile("wc10.vec");
         o.SetAlternate(true);
         o.SetPrinterFile("p");  // ".prn" added
         o.SetPrinter(true);
         o.LineOut("v");
         // Closes wc10.vec with its end byte after "v"; the printer channel keeps both its file
         // and its switch, so "w" reaches p.prn alone.
         db.ResetStage();
         o.LineOut("w");
         o.SetPrinterFile("");
       },
       {{"p.prn", "\r\nv\r\nw"}, {"wc10.vec", "\r\nv\x1a"}}},
      {"switch on without a file, and closing none, write nothing",
       [](TableStore& db) {
         OutputChannels& o = db.out();
         o.SetAlternate(true);
         o.SetPrinter(true);
         o.LineOut("x");
         o.SetAlternateFile("");
         o.SetPrinterFile("");
       },
       {}},
  };
  for (const Case& c : cases) {
    testing::RunHarness run;
    c.steps(run.db);
    std::vector<std::string> names;
    for (const auto& [name, bytes] : c.files) {
      names.push_back(name);
      EXPECT_EQ(run.dir.Read(name), bytes) << c.what;
    }
    // Catches files that should not exist as well as missing ones; in the last case the directory
    // has to be empty.
    EXPECT_EQ(run.dir.Files(), names) << c.what;
  }
}

TEST(LineOutput, ReachesTheScreenOnlyWhileEchoIsOn) {
  testing::RunHarness run;
  OutputChannels& out = run.db.out();
  out.SetPrinterFile("temp.txt");
  out.SetPrinter(true);
  out.LineOut("shown");
  // Echo governs the screen only: "x" is missing from the dump below but present in temp.txt.
  out.SetEcho(false);
  out.LineOut("x");
  run.console.WriteAt(5, 3, "written at");  // not affected by echo
  out.SetEcho(true);
  out.LineOut("again");
  // Row 0 is blank because a line starts by moving down, which puts "shown" on row 1. "written at"
  // stands on row 5 from column 3, and "again" follows on row 6, below the last text written.
  EXPECT_EQ(run.console.Dump(), "\nshown\n\n\n\n   written at\nagain\n");
  out.SetPrinterFile("");
  EXPECT_EQ(run.dir.Read("temp.txt"), "\r\nshown\r\nx\r\nagain");
}

TEST(LineOutput, KeyPromptsAreLineOutputToo) {
  testing::RunHarness run;
  OutputChannels& out = run.db.out();
  out.SetAlternateFile("keys.txt");
  out.SetAlternate(true);
  out.SetEcho(false);
  // Queued beforehand, since WaitKey takes its key from this queue.
  run.console.keys().Push("x");
  run.console.WaitKey("Any key >");
  out.SetAlternateFile("");
  // The prompt is captured like any other line, CR LF first, even with echo off; the key pressed
  // is not part of the capture.
  EXPECT_EQ(run.dir.Read("keys.txt"), "\r\nAny key >\x1a");
  EXPECT_EQ(run.console.Dump(), "x\n");  // only the echoed key reaches the screen
}

// A capture file that cannot be created: the create failure's box, where
// Retry tries again and Default leaves the channel without a file.
TEST(CaptureFiles, CreateFailureOffersRetryAndDefault) {
  struct Case {
    std::string keys;
    bool open;
  } cases[] = {{"r", true}, {"d", false}};
  for (const Case& c : cases) {
    // Built by hand instead of through the harness, so that the faulty layer sits between the
    // channels and the real directory. Each object refers to ones declared before it, so the order
    // matters.
    testing::ScratchDir dir;
    PosixFileSystem base(dir.path());
    testing::FaultyFileSystem fs(base);
    // Only the first attempt to create the file fails, which is why one "r" is enough to get it
    // open.
    fs.create_fault = testing::FaultyFileSystem::Times("coocc.dat", 1, EACCES);
    testing::ScriptedConsole console;
    Failures failures(&console);
    OutputChannels out(fs, failures);
    std::string box;
    // Copies the message row at the moment a key is read, while the box is still on the screen.
    console.keys().on_read = [&] { box = console.Row(9); };
    // The answer has to be waiting before SetAlternateFile, which asks its question within the
    // call.
    console.keys().Push(c.keys);
    out.SetAlternateFile("coocc.dat");
    EXPECT_NE(box.find("Error DBFNTX/1004  Create error: coocc.dat"), std::string::npos) << box;
    EXPECT_EQ(out.alternate_open(), c.open) << c.keys;
    EXPECT_EQ(dir.Exists("coocc.dat"), c.open);
  }
}

}  // namespace
}  // namespace bib
