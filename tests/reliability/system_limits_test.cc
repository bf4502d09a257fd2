// The built program at the limits the system sets it, as a user's shell
// sets them: a file-size limit (ulimit -f), a full disk (a small tmpfs), a
// memory limit (ulimit -v), a standard output that cannot be written
// (/dev/full), and the signals that end a run without a terminal. Each run
// ends with a message and its status, and leaves every table it wrote
// whole: its header counts the records on disk, and readers open it.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/reliability/child_run.h"
#include "tests/support/exports.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/shell.h"

namespace bib {
namespace {

using testing::ChildRun;
using testing::ScratchDir;

using testing::ExampleExport;

// An export of `records` small records, each citing a few references.
std::string ManyRecords(int records) {
  std::string data;
  for (int i = 0; i < records; ++i) {
    const std::string n = std::to_string(i);
    data += "PT J\r\nAU Author" + std::to_string(i % 300) + ", A\r\n   Smith, J\r\nTI Title " + n +
            "\r\nAB An abstract of record " + n + "\r\nCR Ref" + std::to_string(i % 50) +
            ", 1999, J\r\n   Other" + n + ", 2001, K\r\nER\r\n\r\n";
  }
  return data;
}

// One record whose abstract is joined from many rows: the memo file keeps
// every version, so core.dbt is the largest file the import writes.
std::string LongAbstract() {
  std::string data = "PT J\r\nAU Smith, J\r\nTI T\r\nAB first row of the abstract\r\n";
  for (int i = 0; i < 100; ++i)
    data += "   another row of the abstract, number " + std::to_string(i) + "\r\n";
  return data + "CR A, 1999, B\r\nER\r\n";
}

// Empty when python3-dbfread reads every table of `dir` (its bytes and its
// typed values), or when dbfread is not installed; otherwise what it said.
std::string DbfreadFails(const std::string& folder) {
  if (!testing::Have("/usr/bin/python3 -c 'import dbfread'")) return "";
  std::string tables;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (entry.path().extension() == ".dbf") tables += " " + testing::Quoted(entry.path());
  if (tables.empty()) return "";
  testing::Shell r = testing::RunShell("/usr/bin/python3 " +
                                       testing::Quoted(BIB_SOURCE_DIR "/tests/readers/readers.py") +
                                       " read" + tables + " >/dev/null 2>&1 || echo unreadable");
  return r.out;
}

TEST(SystemLimits, AWritePastTheFileSizeLimitIsAWriteError) {
  struct Case {
    const char* what;
    std::string data;
    std::string command;  // in the scratch folder, $BIBCOUPLE the program
    std::string file;     // the file whose write fails
  };
  const std::vector<Case> cases = {
      // 32 blocks of 512 bytes: data2.txt fits, the staging table does not.
      {"a console run, the box answered Quit", ExampleExport(), "ulimit -f 64; exec $BIBCOUPLE",
       "data.dbf"},
      {"a run with options", ExampleExport(), "ulimit -f 64; exec $BIBCOUPLE --threshold 1",
       "data.dbf"},
      {"the memo file", LongAbstract(), "ulimit -f 64; exec $BIBCOUPLE --threshold 0", "core.dbt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    dir.Write("data.txt", c.data);
    ChildRun run = testing::RunChildShell(dir.path(), c.command);
    EXPECT_EQ(run.exit_code, 1) << run.err;
    EXPECT_EQ(run.err.rfind("\nError DBFNTX/1011  Write error: " + c.file +
                                " (DOS Error 27)\n"
                                "Called from ",
                            0),
              0u)
        << run.err;
    EXPECT_TRUE(dir.Read("data.txt") == c.data);
  }
}

// A disk that fills up: the run in a tmpfs of a given size, in a mount
// namespace of its own (skipped where one cannot be made, as without root).
// Whatever write fails, every table and memo file left is whole, and both
// an independent reader and the program's own export read them.
TEST(SystemLimits, TablesLeftByAFullDiskAreWhole) {
  if (!testing::Have("unshare -m true")) GTEST_SKIP() << "no mount namespace (unshare -m)";
  const std::string data = ManyRecords(600);
  struct Case {
    int kb;  // room for the input and a part of what the run writes
    const char* answer;
  };
  // From little room to nearly all: the disk fills in the staging table,
  // core.dbf, core.dbt, cr.dbf, matrix.dbf (4400), coocc.dbf (5800) and
  // cosine.dbf (6400). Default goes on past the files that cannot be
  // created (a write failure still ends the run).
  const Case cases[] = {{500, "quit"},     {900, "quit"},    {1600, "quit"}, {3000, "quit"},
                        {3200, "quit"},    {4400, "quit"},   {5800, "quit"}, {6400, "quit"},
                        {1200, "default"}, {6400, "default"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.kb) + " KB, " + c.answer);
    ScratchDir dir;
    dir.Write("data.txt", data);
    ChildRun run = testing::RunChildShell(
        dir.path(),
        "mkdir disk left && unshare -m sh -c 'mount -t tmpfs -o size=" + std::to_string(c.kb) +
            "k tmpfs disk && cp data.txt disk/ && cd disk && { $BIBCOUPLE --threshold 0 "
            "--on-failure " +
            c.answer +
            "; echo $? > ../status; cp -p * ../left/; }' && cd left && "
            "$BIBCOUPLE export --csv ../csv >/dev/null 2>../export; echo $? >> ../export");
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const std::string status = dir.Read("status");
    EXPECT_TRUE(status == "1\n" || status == "0\n") << status;
    if (status == "1\n") {
      EXPECT_TRUE(run.err.rfind("\nError DBFNTX/1011  Write error: ", 0) == 0 ||
                  run.err.rfind("\nError DBFNTX/1004  Create error: ", 0) == 0)
          << run.err;
    }
    EXPECT_EQ(testing::DamagedFiles(dir.PathOf("left")), "");
    EXPECT_EQ(DbfreadFails(dir.PathOf("left")), "");
    // The record says the run finished only when it did (its end cannot
    // always be written on the full disk: it then still says "running").
    const std::string record = dir.Read("left/bibcouple-run.txt");
    const bool finished = record.find("\noutcome=finished\n") != std::string::npos;
    if (status == "1\n") {
      EXPECT_FALSE(finished) << record;
    }
    EXPECT_TRUE(dir.Read("export").ends_with(finished ? "0\n" : " NULL\n5\n"))
        << dir.Read("export");
  }
}

TEST(SystemLimits, OutOfMemoryIsAMessageAndStatus1) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer reserves more address space than any limit allows";
#else
  // A single field is held whole while it is joined: 64 MB of abstract
  // need more than 200 MB of address space.
  ScratchDir dir;
  testing::WriteLongAbstractExport(dir.PathOf("data.txt"), 64u << 20, "CR A, 1999, B\r\nER\r\n");
  ChildRun run =
      testing::RunChildShell(dir.path(), "ulimit -v 200000; exec $BIBCOUPLE --threshold 0");
  EXPECT_EQ(run.exit_code, 1) << run.err;
  EXPECT_EQ(run.err.rfind("bibcouple: out of memory in ", 0), 0u) << run.err;
  EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;  // one line
  EXPECT_EQ(testing::DamagedFiles(dir.path()), "");
#endif
}

// An export out of memory (an abstract of 64 MB, read whole, with less
// than 150 MB of address space): one line naming the table, status 1, and
// nothing of the database or CSV folder left, under its name or a hidden
// one.
TEST(SystemLimits, OutOfMemoryInAnExportIsOneLineAndNoFile) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer reserves more address space than any limit allows";
#else
  ScratchDir dir;
  testing::WriteLongAbstractExport(dir.PathOf("data.txt"), 64u << 20, "CR A, 1999, B\r\nER\r\n");
  ASSERT_EQ(testing::RunChildWith(dir.path(), {"--threshold", "0"}).exit_code, 0);
  const std::vector<std::string> before = dir.Files();
  for (const char* form : {"--sqlite r.db", "--csv out"}) {
    SCOPED_TRACE(form);
    ChildRun run = testing::RunChildShell(
        dir.path(), std::string("ulimit -v 150000; exec $BIBCOUPLE export ") + form);
    EXPECT_EQ(run.exit_code, 1) << run.err;
    EXPECT_EQ(run.err,
              "bibcouple: export: out of memory while exporting core.dbf; nothing written\n");
    EXPECT_EQ(dir.Files(), before);
  }
#endif
}

TEST(SystemLimits, StandardOutputThatCannotBeWritten) {
  for (const char* command :
       {"exec $BIBCOUPLE --threshold 0 >/dev/full", "exec $BIBCOUPLE </dev/null >/dev/full"}) {
    SCOPED_TRACE(command);
    ScratchDir dir;
    dir.Write("data.txt", ExampleExport());
    ChildRun run = testing::RunChildShell(dir.path(), command);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.err, "bibcouple: cannot write to standard output: No space left on device\n");
    EXPECT_TRUE(dir.Exists("coocc.dat"));  // the run itself went to its end
  }
}

// Without a terminal: a hang-up, a kill, SIGQUIT or Ctrl-C while the import
// works ends the run as Quit does, every table closed whole, with the
// status 128 + the signal's number.
TEST(SystemLimits, StopSignalsCloseTheTables) {
  const std::string data = ManyRecords(20000);
  for (int signal : {SIGHUP, SIGTERM, SIGQUIT, SIGINT}) {
    SCOPED_TRACE(signal);
    ScratchDir dir;
    dir.Write("data.txt", data);
    testing::BackgroundChild run(dir.path(), {"--threshold", "0"});
    // Once the author table has records, with its header still to be
    // written.
    ASSERT_TRUE(testing::WaitUntil([&] {
      std::error_code ec;
      return std::filesystem::file_size(dir.PathOf("au.dbf"), ec) > (100u << 10) && !ec;
    }));
    run.Signal(signal);
    EXPECT_EQ(run.Wait(), 128 + signal) << run.Err();
    EXPECT_EQ(run.Out(), "");
    EXPECT_EQ(testing::DamagedFiles(dir.path()), "");
    EXPECT_TRUE(dir.Exists("core.dbf"));
  }
}

}  // namespace
}  // namespace bib
