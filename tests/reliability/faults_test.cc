// Files that cannot be created, opened or written, injected through the
// file layer (the tests run as root, so permissions cannot make files
// fail), and one real write past a file-size limit. Each run stops at the
// failure box and does what the answer says; data.txt is never changed and
// nothing written before the failure is damaged.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "driver/main_routine.h"
#include "export/results_export.h"
#include "tablestore/file_system.h"
#include "tablestore/table_store.h"
#include "tests/reliability/child_run.h"
#include "tests/support/exports.h"
#include "tests/support/faulty_file_system.h"
#include "tests/support/files.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/scripted_box.h"
#include "tests/support/scripted_console.h"

namespace bib {
namespace {

using testing::DamagedFiles;
using testing::ScratchDir;

using testing::ExampleExport;

// A whole run of the program (MAIN, as main() runs it) over the example
// export, in its own folder, through the faulty file layer.
struct FaultRun {
  FaultRun() {
    box.default_when_out = true;
    db.out().set_screen(&console);
    console.set_channels(&db.out());
    dir.Write("data.txt", ExampleExport());
  }
  int Run() { return ExitCode(RunProgram(ctx, Stages(), &quit_text)); }
  bool InputUnchanged() const {
    return testing::FileHolds(dir.PathOf("data.txt"), ExampleExport());
  }

  ScratchDir dir;
  PosixFileSystem posix{dir.path()};
  testing::FaultyFileSystem fs{posix};
  testing::ScriptedConsole console;
  // Answers from its script, then Default where the failure allows it and
  // Quit where it does not.
  testing::ScriptedBox box;
  Failures failures{&box};
  TableStore db{fs, failures};
  RunContext ctx{db, console};
  std::string quit_text;
};

// The files of a run without faults, by name.
const std::map<std::string, std::string>& CleanRun() {
  static const std::map<std::string, std::string> files = [] {
    FaultRun run;
    EXPECT_EQ(run.Run(), 0);
    std::map<std::string, std::string> out;
    for (const std::string& name : run.dir.Files()) out[name] = run.dir.Read(name);
    return out;
  }();
  return files;
}

const std::vector<std::string> kImportFiles = {
    "data2.txt", "data.dbf", "core.dbf",  "core.dbt",    "au.dbf", "af.dbf",
    "em.dbf",    "cs.dbf",   "csau.dbf",  "de.dbf",      "id.dbf", "wc.dbf",
    "wc10.dbf",  "wc10.vec", "batch.txt", "abstract.txt"};

struct OpenOrCreateCase {
  bool create;  // else an open
  std::string file;
  std::string routine;              // innermost routine in the trail
  std::vector<std::string> before;  // files complete before the failure
};

TEST(Faults, CreateOrOpenFailureRetryDefaultQuit) {
  std::vector<std::string> analysis = kImportFiles;
  for (const char* f : {"cr.dbf", "matrix.dbf", "words.txt", "words.dbf", "coocc.dbf"})
    analysis.push_back(f);
  const std::vector<OpenOrCreateCase> cases = {
      {true, "cr.dbf", "GENERATE", {"data2.txt"}},    // a table
      {true, "core.dbt", "GENERATE", {"data2.txt"}},  // a memo file
      {true, "au9.ntx", "IMPORT", {"data2.txt", "data.dbf", "core.dbf", "core.dbt", "au.dbf"}},
      {true, "cr.ntx", "MAIN", kImportFiles},   // an index file of the analysis
      {true, "coocc.dat", "COSINE", analysis},  // a capture file
      {false, "data.txt", "IMPORT", {}},
  };
  const auto& clean = CleanRun();
  for (const OpenOrCreateCase& c : cases) {
    for (Choice answer : {Choice::kRetry, Choice::kDefault, Choice::kQuit}) {
      SCOPED_TRACE(c.file + (answer == Choice::kRetry     ? ", Retry"
                             : answer == Choice::kDefault ? ", Default"
                                                          : ", Quit"));
      FaultRun run;
      int failed = 0;  // the cause is gone after the first failure but on Default
      auto fault = [&](const std::string& name, int) {
        if (name != c.file || (failed > 0 && answer != Choice::kDefault)) return 0;
        ++failed;
        return c.create ? ENOSPC : EACCES;
      };
      (c.create ? run.fs.create_fault : run.fs.open_fault) = fault;
      run.box.answers = {answer};
      const int code = run.Run();

      ASSERT_FALSE(run.box.shown.empty());
      const StoreError& shown = run.box.shown.front();
      EXPECT_EQ(shown.description, c.create ? "Create error" : "Open error");
      EXPECT_EQ(shown.subject, c.file);
      EXPECT_EQ(shown.os_code, c.create ? ENOSPC : EACCES);
      EXPECT_TRUE(run.InputUnchanged());
      EXPECT_EQ(DamagedFiles(run.dir.path()), "");
      if (answer == Choice::kRetry) {
        EXPECT_EQ(code, 0) << run.quit_text;
        EXPECT_EQ(run.box.shown.size(), 1u);
        EXPECT_EQ(run.dir.Files().size(), clean.size());
        for (const auto& [name, bytes] : clean) {
          EXPECT_TRUE(run.dir.Read(name) == bytes) << name << " differs from a run without faults";
        }
      } else if (answer == Choice::kQuit) {
        EXPECT_EQ(code, 1);
        EXPECT_EQ(run.quit_text.rfind("\n" + shown.MessageLine() + " " + shown.OsLine() + "\n", 0),
                  0u)
            << run.quit_text;
        EXPECT_NE(run.quit_text.find("\nCalled from " + c.routine + "("), std::string::npos)
            << run.quit_text;
        EXPECT_NE(run.quit_text.find("\nCalled from MAIN("), std::string::npos);
        for (const std::string& name : c.before) {
          EXPECT_TRUE(run.dir.Read(name) == clean.at(name)) << name << " was damaged";
        }
      }
    }
  }
}

TEST(Faults, WriteThatStopsHalfWayEndsTheRunAtTheWriteFailure) {
  const auto& clean = CleanRun();
  for (const char* file : {"data2.txt", "data.dbf", "core.dbt", "cr.dbf", "abstract.txt",
                           "words.txt", "coocc.dat", "cosine.dbf"}) {
    SCOPED_TRACE(file);
    FaultRun run;
    run.fs.room[file] = static_cast<long long>(clean.at(file).size() / 2);
    EXPECT_EQ(run.Run(), 1);
    ASSERT_EQ(run.box.shown.size(), 1u);
    EXPECT_EQ(run.box.shown[0].description, "Write error");
    EXPECT_EQ(run.box.shown[0].subject, file);
    EXPECT_EQ(
        run.quit_text.rfind(
            "\nError DBFNTX/1011  Write error: " + std::string(file) + " (DOS Error 28)\n", 0),
        0u)
        << run.quit_text;
    EXPECT_TRUE(run.InputUnchanged());
    // The table cut short counts the records it holds in full.
    EXPECT_EQ(DamagedFiles(run.dir.path()), "");
  }
}

// The pairs form on a full disk: the files it writes last, pairs.dbf and
// coupling.net, stop half-way; the run ends at the write failure and every
// file finished before is as a run without faults leaves it.
TEST(Faults, FullDiskWhileWritingThePairsFiles) {
  auto pairs_form = [](FaultRun& run) {
    run.ctx.settings.batch = true;
    run.ctx.settings.pairs = true;
  };
  std::map<std::string, std::string> clean;
  {
    FaultRun run;
    pairs_form(run);
    ASSERT_EQ(run.Run(), 0) << run.quit_text;
    for (const std::string& name : run.dir.Files()) clean[name] = run.dir.Read(name);
  }
  std::vector<std::string> finished = kImportFiles;
  for (const char* f : {"cr.dbf", "words.txt", "words.dbf"}) finished.push_back(f);
  for (const char* file : {"pairs.dbf", "coupling.net"}) {
    SCOPED_TRACE(file);
    FaultRun run;
    pairs_form(run);
    run.fs.room[file] = static_cast<long long>(clean.at(file).size() / 2);
    EXPECT_EQ(run.Run(), 1);
    ASSERT_EQ(run.box.shown.size(), 1u);
    EXPECT_EQ(run.box.shown[0].MessageLine(),
              "Error DBFNTX/1011  Write error: " + std::string(file));
    EXPECT_NE(run.quit_text.find("\nCalled from PAIRS("), std::string::npos) << run.quit_text;
    EXPECT_TRUE(run.InputUnchanged());
    for (const std::string& name : finished)
      EXPECT_TRUE(run.dir.Read(name) == clean.at(name)) << name << " was touched";
    EXPECT_EQ(DamagedFiles(run.dir.path()), "");
  }
}

// Keeps the row of the export's table run.
class RunRowSink : public TableSink {
 public:
  void BeginTable(const std::string& name, const std::vector<OutColumn>& columns, bool) override {
    current_ = name;
    if (name == "run") columns_ = columns;
  }
  void Row(const std::vector<Value>& values) override {
    if (current_ == "run") row_ = values;
  }
  void EndTable() override {}
  void Commit() override {}
  // The value of a column of the row; NULL when there is none.
  Value Get(const std::string& column) const {
    for (size_t i = 0; i < columns_.size() && i < row_.size(); ++i)
      if (columns_[i].name == column) return row_[i];
    return Value::Null();
  }

 private:
  std::string current_;
  std::vector<OutColumn> columns_;
  std::vector<Value> row_;
};

// A pairs run that a full disk stops in one of the files it writes last,
// in a folder where an earlier pairs run went to its end: whatever of its
// files the export can read, the export has no summary figures for it.
TEST(Faults, APairsRunStoppedByAFullDiskHasNoFigures) {
  std::map<std::string, std::string> finished;
  {
    FaultRun run;
    run.ctx.settings.batch = true;
    run.ctx.settings.pairs = true;
    ASSERT_EQ(run.Run(), 0) << run.quit_text;
    for (const std::string& name : run.dir.Files()) finished[name] = run.dir.Read(name);
    RunRowSink sink;
    ExportTables(run.posix, ExportRequest{}, sink);
    ASSERT_EQ(sink.Get("mean_cosine").kind, Value::kReal);
  }
  for (const char* file : {"pairs.dbf", "coupling.net", "wordsums.dbf"}) {
    SCOPED_TRACE(file);
    FaultRun run;
    run.ctx.settings.batch = true;
    run.ctx.settings.pairs = true;
    for (const auto& [name, bytes] : finished) run.dir.Write(name, bytes);
    run.fs.room[file] = static_cast<long long>(finished.at(file).size() / 2);
    EXPECT_EQ(run.Run(), 1);
    EXPECT_EQ(run.box.shown.size(), 1u);
    RunRowSink sink;
    try {
      ExportTables(run.posix, ExportRequest{}, sink);
    } catch (const ExportError& e) {
      // A table the disk cut off cannot be read, and is named.
      EXPECT_NE(std::string(e.what()).find(file), std::string::npos) << e.what();
      continue;
    }
    for (const char* figure :
         {"mean_cosine", "mean_positive_cosine", "pearson_zero_lower", "pearson_zero_upper"})
      EXPECT_EQ(sink.Get(figure).kind, Value::kNull) << figure;
  }
}

// For n = 1, 2, ... the n-th create, open or write of a run fails, until a
// run makes fewer than n of them. Creates and opens are answered Default
// (and whatever fails after that too, where it can), writes can only be
// answered Quit. Every run ends, with data.txt unchanged and every table and
// memo file it leaves whole.
TEST(Faults, EveryCreateOpenOrWriteInTurnFails) {
  enum Kind { kCreate, kOpen, kWrite };
  for (Kind kind : {kCreate, kOpen, kWrite}) {
    for (int n = 1;; ++n) {
      SCOPED_TRACE(std::string(kind == kCreate ? "create "
                               : kind == kOpen ? "open "
                                               : "write ") +
                   std::to_string(n));
      FaultRun run;
      (kind == kCreate ? run.fs.create_fault
       : kind == kOpen ? run.fs.open_fault
                       : run.fs.write_fault) = testing::FaultyFileSystem::Nth(n, EIO);
      const int code = run.Run();
      const int calls = kind == kCreate ? run.fs.creates
                        : kind == kOpen ? run.fs.opens
                                        : run.fs.writes;
      EXPECT_TRUE(code == 0 || code == 1);
      EXPECT_TRUE(run.InputUnchanged());
      if (calls < n) {
        EXPECT_TRUE(run.box.shown.empty());
        break;
      }
      ASSERT_FALSE(run.box.shown.empty());
      EXPECT_EQ(run.box.shown[0].os_code, EIO);
      EXPECT_EQ(DamagedFiles(run.dir.path()), "");
    }
  }
}

// A real write that fails: the program runs with a limit on the size of the
// files it may write, so a table grows past it as on a full disk.
TEST(Faults, RealWritePastTheFileSizeLimit) {
  ScratchDir dir;
  dir.Write("data.txt", ExampleExport());
  const long long limit = static_cast<long long>(CleanRun().at("data2.txt").size()) + 4096;
  testing::ChildRun run = testing::RunChild(dir.path(), "", {.file_size = limit});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err.rfind("\nError DBFNTX/1011  Write error: ", 0), 0u) << run.err;
  EXPECT_NE(run.err.find(" (DOS Error 27)\nCalled from "), std::string::npos) << run.err;
  EXPECT_TRUE(dir.Read("data.txt") == ExampleExport());
  EXPECT_TRUE(dir.Read("data2.txt") == CleanRun().at("data2.txt"));
}

}  // namespace
}  // namespace bib
