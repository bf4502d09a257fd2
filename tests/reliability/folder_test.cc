// The folder a run works in holds more than the program's own files: files
// of the user's whose names look like work files, symbolic links planted
// where the program writes, a data.txt that is no file, another run. The
// built program, run as a child process, touches only its own files, never
// writes through a link, never hangs on a data.txt it cannot read, and
// works alone in its folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "stage/schema.h"
#include "tests/reliability/child_run.h"
#include "tests/support/exports.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/shell.h"

namespace bib {
namespace {

using testing::ChildRun;
using testing::ScratchDir;

using testing::ExampleExport;

bool IsLink(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Files of the user's whose names a clean-up by pattern ("*.ntx",
// "temp*.dbf", letters in any case) would take for work files.
const std::map<std::string, std::string> kUserFiles = {
    {"results.ntx", "an index of another program"},
    {"Temp_2023.dbf", "a table of the user's"},
    {"TEMP.DBF", "another"},
    {"temp1.dbf", "and another"},
    {"AU.NTX", "an index in capitals"},
    {"temp.dbf.bak", "a copy of a work table"},
};

TEST(Folder, CleanUpsDeleteOnlyTheProgramsOwnWorkFiles) {
  struct Case {
    const char* what;
    std::string data;
    std::vector<std::string> args;
    int exit_code;
    bool finished;  // the final clean-up ran
  };
  const std::vector<Case> cases = {
      {"a whole run", ExampleExport(), {}, 0, true},
      {"a run with options", ExampleExport(), {"--threshold", "0"}, 0, true},
      // The import's own clean-up of its index files runs, the final one not.
      {"the no-reference stop",
       "PT J\r\nAU Smith, J\r\nTI T\r\nER\r\n",
       {"--threshold", "0"},
       4,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    dir.Write("data.txt", c.data);
    for (const auto& [name, bytes] : kUserFiles) dir.Write(name, bytes);
    ChildRun run = testing::RunChildWith(dir.path(), c.args);
    EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
    for (const auto& [name, bytes] : kUserFiles) {
      EXPECT_TRUE(dir.Exists(name) && dir.Read(name) == bytes) << name << " was not left alone";
    }
    if (c.finished) {
      for (const std::string& name : IndexFiles()) EXPECT_FALSE(dir.Exists(name)) << name;
      for (const std::string& name : WorkTableFiles()) EXPECT_FALSE(dir.Exists(name)) << name;
    }
  }
}

TEST(Folder, AWholeRunRemovesTheWorkFilesAStoppedRunLeft) {
  ScratchDir dir;
  for (const auto& [name, bytes] : kUserFiles) dir.Write(name, bytes);
  // 1023 surnames: the author-limit stop leaves the work files of the
  // matrix step.
  std::string data;
  for (int i = 0; i < 1023; ++i)
    data += "PT J\r\nAU Au" + std::to_string(10000 + i) + ", B\r\nCR Ref, 2000, X\r\nER\r\n";
  dir.Write("data.txt", data);
  EXPECT_EQ(testing::RunChildWith(dir.path(), {"--threshold", "0"}).exit_code, 3);
  EXPECT_TRUE(dir.Exists("au1.dbf") && dir.Exists("cr.ntx"));
  dir.Write("data.txt", ExampleExport());
  EXPECT_EQ(testing::RunChildWith(dir.path(), {"--threshold", "0"}).exit_code, 0);
  for (const std::string& name : IndexFiles()) EXPECT_FALSE(dir.Exists(name)) << name;
  for (const std::string& name : WorkTableFiles()) EXPECT_FALSE(dir.Exists(name)) << name;
  for (const auto& [name, bytes] : kUserFiles) {
    EXPECT_TRUE(dir.Exists(name) && dir.Read(name) == bytes) << name << " was not left alone";
  }
}

// Every name the program writes under in its folder: the files a whole run
// leaves in either form, its work files, the capture file of the abstracts.
std::set<std::string> OutputNames() {
  ScratchDir dir;
  dir.Write("data.txt", ExampleExport());
  EXPECT_EQ(testing::RunChild(dir.path(), "").exit_code, 0);
  std::set<std::string> names;
  for (const std::string& name : dir.Files())
    if (name != "data.txt") names.insert(name);
  for (const std::string& name : IndexFiles()) names.insert(name);
  for (const std::string& name : WorkTableFiles()) names.insert(name);
  for (const std::string& name : PairsFormFiles()) names.insert(name);
  names.insert(std::string(kCaptureFile));
  return names;
}

TEST(Folder, OutputsAreNeverWrittenThroughALink) {
  ScratchDir outside;
  const std::set<std::string> names = OutputNames();
  ASSERT_GT(names.size(), 30u);
  struct Case {
    const char* what;
    std::vector<std::string> args;
  };
  for (const Case& c : std::vector<Case>{{"a console run", {}},
                                         {"a run with options", {"--threshold", "0"}},
                                         {"the pairs form", {"--pairs", "--threshold", "0"}}}) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    // data.txt itself may be a link: reading through it is the job.
    outside.Write("export.txt", ExampleExport());
    ASSERT_EQ(::symlink(outside.PathOf("export.txt").c_str(), dir.PathOf("data.txt").c_str()), 0);
    for (const std::string& name : names) {
      outside.Write(name, "a file outside the folder, named " + name);
      ASSERT_EQ(::symlink(outside.PathOf(name).c_str(), dir.PathOf(name).c_str()), 0);
    }
    ChildRun run = testing::RunChildWith(dir.path(), c.args);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    for (const std::string& name : names) {
      EXPECT_EQ(outside.Read(name), "a file outside the folder, named " + name)
          << name << " was written through its link";
      if (dir.Exists(name)) {
        EXPECT_FALSE(IsLink(dir.PathOf(name))) << name << " is still a link";
      }
    }
    EXPECT_TRUE(outside.Read("export.txt") == ExampleExport());
    EXPECT_EQ(testing::DamagedFiles(dir.path()), "");
  }
  // The subcommands' outputs: a link there is an existing name, refused.
  ScratchDir dir;
  dir.Write("data.txt", ExampleExport());
  outside.Write("target", "outside");
  for (const char* name : {"merged.txt", "results.db", "csv"})
    ASSERT_EQ(::symlink(outside.PathOf("target").c_str(), dir.PathOf(name).c_str()), 0);
  EXPECT_EQ(testing::RunChildWith(dir.path(), {"merge", "-o", "merged.txt", "data.txt"}).exit_code,
            2);
  EXPECT_EQ(testing::RunChildWith(dir.path(), {"--threshold", "0"}).exit_code, 0);
  EXPECT_EQ(testing::RunChildWith(dir.path(), {"export", "--sqlite", "results.db"}).exit_code, 2);
  EXPECT_EQ(testing::RunChildWith(dir.path(), {"export", "--csv", "csv"}).exit_code, 2);
  EXPECT_EQ(outside.Read("target"), "outside");
}

TEST(Folder, DataTxtThatIsNoFileGivesTheOpenErrorBox) {
  struct Case {
    const char* what;
    std::function<void(const ScratchDir&)> make;
  };
  const std::vector<Case> cases = {
      {"a FIFO", [](const ScratchDir& d) { ::mkfifo(d.PathOf("data.txt").c_str(), 0644); }},
      {"a device",
       [](const ScratchDir& d) { ::symlink("/dev/zero", d.PathOf("data.txt").c_str()); }},
      {"a folder", [](const ScratchDir& d) { ::mkdir(d.PathOf("data.txt").c_str(), 0755); }},
  };
  for (const Case& c : cases) {
    for (bool options : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (options ? ", with options" : ", console"));
      ScratchDir dir;
      c.make(dir);
      // No key: the box is answered Quit.
      std::vector<std::string> args;
      if (options) args = {"--threshold", "0"};
      ChildRun run = testing::RunChildWith(dir.path(), args);
      EXPECT_EQ(run.exit_code, 1) << run.err;
      EXPECT_EQ(run.err.rfind("\nError DBFNTX/1001  Open error: data.txt (DOS Error ", 0), 0u)
          << run.err;
    }
  }
}

// True while another process holds the folder's lock.
bool Locked(const std::string& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
  ::close(fd);
  return held;
}

TEST(Folder, OneRunAtATime) {
  ScratchDir dir;
  dir.Write("data.txt", ExampleExport());
  {
    // A console run waiting for its first key holds the folder.
    testing::BackgroundChild first(dir.path(), {});
    ASSERT_TRUE(testing::WaitUntil([&] { return Locked(dir.path()); }));
    struct Case {
      const char* what;
      std::vector<std::string> args;
      int exit_code;
      std::string message;  // how standard error begins
    };
    const std::vector<Case> cases = {
        {"a run with options",
         {"--threshold", "0"},
         2,
         "bibcouple: another run is working in " + dir.path() + "; try again when it has ended\n"},
        {"a console run (its failure box answered Quit)",
         {},
         1,
         "\nError BASE/2002  Folder in use by another run: " + dir.path() +
             " (DOS Error 11)\nCalled from MAIN("},
        {"an export",
         {"export", "--sqlite", "results.db"},
         2,
         "bibcouple: export: a run is working in " + dir.path() + "; export when it has ended\n"},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      ChildRun run = testing::RunChildWith(dir.path(), c.args);
      EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
      EXPECT_EQ(run.err.rfind(c.message, 0), 0u) << run.err;
      EXPECT_EQ(dir.Files(), std::vector<std::string>{"data.txt"});
    }
    // A merge writes only a new file: it is no run of the folder.
    EXPECT_EQ(testing::RunChildWith(dir.path(), {"merge", "-o", "two.txt", "data.txt"}).exit_code,
              0);
    // Killed, the run leaves no lock behind.
    first.Signal(SIGKILL);
    EXPECT_EQ(first.Wait(), 128 + SIGKILL);
  }
  EXPECT_FALSE(Locked(dir.path()));
  ChildRun run = testing::RunChildWith(dir.path(), {"--threshold", "0"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(testing::RunChildWith(dir.path(), {"export", "--sqlite", "results.db"}).exit_code, 0);
}

// A folder the user may write but not read (mode 333) cannot be locked: a
// run there is refused with one line, status 2 (a console run with the
// failure box "Folder cannot be locked", Quit ending it with status 1), and
// nothing is written, for two runs could otherwise work in it at once. The
// tests run as root, whom permissions do not bind; the runs here go without
// the capabilities that override them (setpriv).
TEST(Folder, AFolderThatCannotBeLockedIsRefused) {
  if (!testing::Have("setpriv --bounding-set=-dac_override,-dac_read_search true"))
    GTEST_SKIP() << "setpriv cannot drop the capabilities that override permissions";
  ScratchDir dir;
  dir.Write("data.txt", ExampleExport());
  ASSERT_EQ(::chmod(dir.path().c_str(), 0333), 0);
  const std::string why =
      "(one run at a time works in a folder, and the lock needs it readable): " +
      std::string(std::strerror(EACCES)) + "\n";
  struct Case {
    const char* args;
    int exit_code;
    std::string message;  // how standard error begins
  } cases[] = {
      {"--threshold 0", 2, "bibcouple: cannot lock the folder " + dir.path() + " " + why},
      {"--min-citations 1 --pairs", 2,
       "bibcouple: cannot lock the folder " + dir.path() + " " + why},
      {"export --csv out", 2,
       "bibcouple: export: cannot lock the folder " + dir.path() + " " + why},
      {"map", 2, "bibcouple: map: cannot lock the folder " + dir.path() + " " + why},
      {"</dev/null", 1,
       "\nError BASE/2003  Folder cannot be locked: " + dir.path() + " (DOS Error " +
           std::to_string(EACCES) + ")\nCalled from MAIN("},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    ChildRun run = testing::RunChildShell(
        dir.path(), std::string("exec setpriv --bounding-set=-dac_override,-dac_read_search "
                                "$BIBCOUPLE ") +
                        c.args);
    EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
    EXPECT_EQ(run.err.rfind(c.message, 0), 0u) << run.err;
    if (c.exit_code == 2) {
      EXPECT_EQ(run.err, c.message);
    }
    EXPECT_EQ(dir.Files(), std::vector<std::string>{"data.txt"});
  }
  ::chmod(dir.path().c_str(), 0755);
}

}  // namespace
}  // namespace bib
