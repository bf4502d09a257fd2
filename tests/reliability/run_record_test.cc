// The record of a run (bibcouple-run.txt): a run that failed, was stopped or
// was killed never passes for one that finished, in either flow, and the
// export's run row carries the settings and the outcome.
#include "stage/run_record.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "stage/schema.h"
#include "tablestore/file_system.h"
#include "tests/reliability/child_run.h"
#include "tests/support/exports.h"
#include "tests/support/scratch_dir.h"

namespace bib::testing {
namespace {

// ---- The reader ---------------------------------------------------------

TEST(RunRecordReader, ReadsWhatTheFolderSays) {
  // The constant holds the line without its end, so the newline is added here; the CR LF case cuts
  // that newline off again to put "\r\n" in its place.
  const std::string first = std::string(kRunRecordFirstLine) + "\n";
  // The case without cosine.dat drops the last element of this list, so it needs MatrixFormFiles
  // to keep naming cosine.dat last.
  const std::vector<std::string> matrix = MatrixFormFiles();
  struct Case {
    const char* what;
    // An empty string is not the same as nullopt: it writes a record of zero bytes, which must
    // read as unreadable, while nullopt writes none and leaves the outcome to be judged from the
    // files.
    std::optional<std::string> record;  // nullopt: no record
    // These are created empty, so the reader can go by their names alone. With a record present
    // they must not count: a full matrix set beside "outcome=running" still reads as running.
    std::vector<std::string> files;     // analysis files present
    RunOutcome outcome;
    // True as soon as a record file exists, even one that cannot be read; false where the outcome
    // was inferred from the analysis files.
    bool recorded;
  } cases[] = {
      {"a finished run of the options",
       first + "outcome=finished\nform=pairs\n",
       {},
       RunOutcome::kFinished,
       true},
      {"the record wins over the files", first + "outcome=running\n", matrix, RunOutcome::kRunning,
       true},
      {"CR LF line ends, blank lines, unknown keys",
       first.substr(0, first.size() - 1) + "\r\noutcome=stopped\r\n\r\nfuture_key=x\r\n",
       {},
       RunOutcome::kStopped,
       true},
      {"each end", first + "outcome=author-limit\n", {}, RunOutcome::kAuthorLimit, true},
      {"no record, every matrix file", std::nullopt, matrix, RunOutcome::kFinished, false},
      {"no record, the pairs form's column sums",
       std::nullopt,
       {"wordsums.dbf", "pairs.dbf"},
       RunOutcome::kFinished,
       false},
      {"no record, a matrix form without cosine.dat", std::nullopt,
       std::vector<std::string>(matrix.begin(), matrix.end() - 1), RunOutcome::kNoAnalysis, false},
      {"no record, nothing", std::nullopt, {}, RunOutcome::kNoAnalysis, false},
      {"an empty file", "", {}, RunOutcome::kUnreadable, true},
      {"another first line",
       "bibcouple run record 2\noutcome=finished\n",
       {},
       RunOutcome::kUnreadable,
       true},
      {"a line without =",
       first + "outcome=finished\nfinished\n",
       {},
       RunOutcome::kUnreadable,
       true},
      {"a key in capitals", first + "Outcome=finished\n", {}, RunOutcome::kUnreadable, true},
      {"no outcome", first + "form=matrix\n", matrix, RunOutcome::kUnreadable, true},
      {"an outcome of no run", first + "outcome=no-analysis\n", {}, RunOutcome::kUnreadable, true},
      {"larger than a record",
       first + "outcome=finished\nx=" + std::string(70000, 'x') + "\n",
       {},
       RunOutcome::kUnreadable,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new folder for each case, because a file left by the case before would change what the
    // reader infers.
    ScratchDir dir;
    if (c.record) dir.Write(kRunRecordFile, *c.record);
    for (const std::string& f : c.files) dir.Write(f, "");
    PosixFileSystem fs(dir.path());
    RunRecord r = ReadRunRecord(fs);
    EXPECT_EQ(r.outcome, c.outcome);
    EXPECT_EQ(r.recorded, c.recorded);
    // finished() has to hold for kFinished alone, whether that was recorded or inferred. Every
    // other outcome must also come with a reason, which the next check ties to the same condition.
    EXPECT_EQ(r.finished(), c.outcome == RunOutcome::kFinished);
    EXPECT_EQ(r.Reason().empty(), r.finished());
  }
}

// A round trip: settings become entries, entries become the text of a record, and the reader turns
// that text back into typed fields.
TEST(RunRecordReader, TypedValuesAndTheTextARunWrites) {
  RunSettings settings;
  settings.batch = true;
  settings.pairs = true;
  settings.author_key = AuthorKeyKind::kInitials;
  // Setting the percentage makes the entries carry a threshold and no min_citations, which is why
  // min_citations is expected to be nullopt below.
  settings.references.percent = Number::FromColumn(-1.5, 12, 1);
  std::vector<std::pair<std::string, std::string>> entries = RunSettingEntries(settings);
  // RunSettingEntries yields settings only, so the outcome, the cut-off and the start time are
  // appended by hand. No end time is added, to show that a missing one reads as an empty string
  // and does not spoil the record.
  entries.emplace_back("outcome", "finished");
  entries.emplace_back("cut_off", "12");
  entries.emplace_back("started", "2026-03-01T14:03:22+01:00");
  ScratchDir dir;
  dir.Write(kRunRecordFile, RunRecordText(entries));
  PosixFileSystem fs(dir.path());
  RunRecord r = ReadRunRecord(fs);
  EXPECT_TRUE(r.finished());
  EXPECT_EQ(r.form, CouplingForm::kPairs);
  EXPECT_EQ(r.author_key, AuthorKeyKind::kInitials);
  EXPECT_EQ(r.threshold, -1.5);
  EXPECT_EQ(r.min_citations, std::nullopt);
  EXPECT_EQ(r.cut_off, 12);
  EXPECT_EQ(r.started, "2026-03-01T14:03:22+01:00");
  EXPECT_EQ(r.ended, "");
  // Get hands back the text as it stands in the record, where the threshold field checked above is
  // its number.
  EXPECT_EQ(r.Get("threshold"), "-1.5");

  settings.references = ReferenceThreshold::AtLeast(3);
  // The comparison covers the order of the entries too: min_citations takes the place after
  // author_key, and no threshold entry remains. The last three values are those of options nobody
  // set, and the batch flag has no entry of its own.
  EXPECT_EQ(RunSettingEntries(settings),
            (std::vector<std::pair<std::string, std::string>>{{"form", "pairs"},
                                                              {"author_key", "initials"},
                                                              {"min_citations", "3"},
                                                              {"min_records", "1"},
                                                              {"max_authors", "0"},
                                                              {"coauthored", "count"}}));
}

// ---- Runs of the program, then the export ----------------------------

// The run row of a database, by column: the value as text, "NULL" for NULL.
std::map<std::string, std::string> RunRow(const std::string& database) {
  std::map<std::string, std::string> row;
  sqlite3* db = nullptr;
  sqlite3_stmt* st = nullptr;
  // The chain stops at the first step that fails and the map then stays empty. A column looked up
  // in it later gives "", which equals neither "1" nor "NULL", so the checks for those values
  // fail.
  if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
      sqlite3_prepare_v2(db, "SELECT * FROM run", -1, &st, nullptr) == SQLITE_OK &&
      sqlite3_step(st) == SQLITE_ROW) {
    for (int i = 0; i < sqlite3_column_count(st); ++i) {
      // SQLite returns a null pointer for an SQL NULL, and building a string from that would be
      // undefined. Other text is copied into the map at once, since the pointer does not outlive
      // the statement.
      const unsigned char* text = sqlite3_column_text(st, i);
      row[sqlite3_column_name(st, i)] = text ? reinterpret_cast<const char*>(text) : "NULL";
    }
  }
  // The statement goes before the connection, because sqlite3_close refuses to close while one is
  // open. Both calls accept null, so this also serves when opening or preparing failed.
  sqlite3_finalize(st);
  sqlite3_close(db);
  return row;
}

// What one export gave: its status, its error output and the run row, by column name.
struct Exported {
  int exit_code;
  std::string err;
  std::map<std::string, std::string> run;
};

// The database goes into a folder of its own, so exporting adds no file to the run's folder. That
// folder stays in scope until the row has been read.
Exported ExportRun(const ScratchDir& dir) {
  ScratchDir out;
  const std::string database = out.PathOf("results.sqlite");
  ChildRun x = RunChildWith(dir.path(), {"export", "--sqlite", database});
  return {x.exit_code, x.err, RunRow(database)};
}

// The columns that must be NULL after a run that did not finish. The records and cited_references
// columns are left out, since a run that got through its import still fills them.
const char* const kFigures[] = {
    "distinct_references",  "surnames",           "couplings",         "mean_cosine",
    "mean_positive_cosine", "pearson_zero_lower", "pearson_zero_upper"};

// An export whose import takes some seconds, so a signal reaches it there.
const std::string& LargeExport() {
  // Built on the first call and shared by the later ones. Authors repeat every 300 records and
  // references every 50, so record 301 has Author1 and Ref1.
  static const std::string data = [] {
    std::string many;
    for (int i = 0; i < 20000; ++i) {
      many += "PT J\r\nAU Author" + std::to_string(i % 300) + ", A\r\nTI Title " +
              std::to_string(i) + "\r\nCR Ref" + std::to_string(i % 50) + ", 1999, J\r\nER\r\n\r\n";
    }
    return many + "EF\r\n";
  }();
  return data;
}

// Starts a run on the large export with `args` and sends `signal` once the
// import has written part of au.dbf; returns the run's status.
int SignalledRun(const ScratchDir& dir, const std::vector<std::string>& args, int signal) {
  // Replaces the small example that the finished first run read in the same folder.
  dir.Write("data.txt", LargeExport());
  BackgroundChild run(dir.path(), args);
  if (args.empty()) run.Type("xx");  // the two intro screens of the console
  // EXPECT, not ASSERT, because ASSERT cannot be used in a function that returns a value. If the
  // wait fails, the signal is still sent and the child still waited for.
  EXPECT_TRUE(WaitUntil([&] {
    std::error_code ec;
    // The limit is 102400 bytes. On an error file_size returns the largest value of its type,
    // which would pass the comparison, so the error code has to be checked as well.
    return std::filesystem::file_size(dir.PathOf("au.dbf"), ec) > (100u << 10) && !ec;
  }));
  run.Signal(signal);
  return run.Wait();
}

// A finished run of the example, then a second run that fails, is stopped
// or killed: its record says so, the analysis files of the first are gone,
// and the export fills no figure, says why and ends with status 5.
TEST(RunRecordRuns, ARunThatDidNotFinishNeverPassesForOneThatDid) {
  struct Case {
    const char* what;
    std::vector<std::string> args;  // of both runs; empty: the console
    // Does the second run in the folder the first one left and returns its exit status, which is
    // compared with the status below.
    std::function<int(const ScratchDir&, const std::vector<std::string>&)> second_run;
    int status;
    const char* outcome;
    bool import_counts;  // records and cited_references filled in
  } cases[] = {
      {"matrix form, the disk full in the import",
       {"--threshold", "0"},
       [](const ScratchDir& d, const std::vector<std::string>& args) {
         // A limit on the file size plays the full disk: the import fails once a file would grow
         // past it. The first run had no such limit.
         return RunChildWith(d.path(), args, {.file_size = 20000}).exit_code;
       },
       1,
       "failed",
       false},
      {"matrix form, SIGTERM in the import",
       {"--threshold", "0"},
       [](const ScratchDir& d, const std::vector<std::string>& args) {
         return SignalledRun(d, args, SIGTERM);
       },
       128 + SIGTERM,
       "stopped",
       false},
      {"matrix form, kill -9 in the import",
       {"--min-citations", "2"},
       [](const ScratchDir& d, const std::vector<std::string>& args) {
         // SIGKILL cannot be caught, so the program has no chance to write an end and the record
         // keeps saying "running". The status expected is 128 + 9 = 137.
         return SignalledRun(d, args, SIGKILL);
       },
       128 + SIGKILL,
       "running",
       false},
      {"pairs form, Ctrl-C in the import",
       {"--threshold", "0", "--pairs"},
       [](const ScratchDir& d, const std::vector<std::string>& args) {
         return SignalledRun(d, args, SIGINT);
       },
       128 + SIGINT,
       "stopped",
       false},
      {"matrix form, the no-reference stop",
       {"--threshold", "100"},
       [](const ScratchDir& d, const std::vector<std::string>& args) {
         return RunChildWith(d.path(), args).exit_code;
       },
       4,
       "no-references",
       true},
      {"the console, SIGTERM in the import",
       {},
       [](const ScratchDir& d, const std::vector<std::string>& args) {
         return SignalledRun(d, args, SIGTERM);
       },
       128 + SIGTERM,
       "stopped",
       false},
      {"the console, the disk full in the import",
       {},
       [](const ScratchDir& d, const std::vector<std::string>&) {
         // Two keys pass the intro screens and no answer to the threshold follows, because the
         // import fails before that prompt.
         return RunChild(d.path(), "xx", {.file_size = 20000}).exit_code;
       },
       1,
       "failed",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    dir.Write("data.txt", ExampleExport());
    // The first run finishes: of the same form, with the threshold 0.
    std::vector<std::string> finishing = c.args;
    // Only the first option and its value are replaced, so "--min-citations 2" becomes
    // "--threshold 0" while a later --pairs stays and keeps the form the same.
    if (finishing.size() >= 2) finishing[0] = "--threshold", finishing[1] = "0";
    ChildRun first =
        c.args.empty() ? RunChild(dir.path(), "xx\r") : RunChildWith(dir.path(), finishing);
    ASSERT_EQ(first.exit_code, 0) << first.err;
    // Shows that the figures were there after the first run, so the NULLs found later are the work
    // of the second.
    Exported before = ExportRun(dir);
    ASSERT_EQ(before.exit_code, 0) << before.err;
    EXPECT_EQ(before.run["finished"], "1");
    EXPECT_NE(before.run["mean_cosine"], "NULL");

    ASSERT_EQ(c.second_run(dir, c.args), c.status);
    // The files of both forms are looked for, whichever form the case ran.
    for (const std::string& f : MatrixFormFiles()) EXPECT_FALSE(dir.Exists(f)) << f;
    for (const std::string& f : PairsFormFiles()) EXPECT_FALSE(dir.Exists(f)) << f;
    PosixFileSystem fs(dir.path());
    // The console cases pass here too: a console run that fails or is stopped leaves its record
    // behind, though one that finishes leaves none.
    EXPECT_EQ(OutcomeName(ReadRunRecord(fs).outcome), c.outcome);

    Exported after = ExportRun(dir);
    // Status 5 does not mean that nothing was written: the database exists and its run row is read
    // below.
    EXPECT_EQ(after.exit_code, 5);
    EXPECT_NE(after.err.find("did not finish"), std::string::npos) << after.err;
    EXPECT_EQ(after.run["finished"], "0");
    EXPECT_EQ(after.run["outcome"], c.outcome);
    for (const char* figure : kFigures) EXPECT_EQ(after.run[figure], "NULL") << figure;
    // Checks both ways: the counts must be filled when import_counts is true and NULL when it is
    // false.
    EXPECT_EQ(after.run["records"] != "NULL", c.import_counts);
    EXPECT_EQ(after.run["cited_references"] != "NULL", c.import_counts);
  }
}

// The settings of each kind of run in the export's run row; a console run
// keeps no record, and removes one an earlier run left.
TEST(RunRecordRuns, TheRunRowCarriesTheSettings) {
  struct Case {
    std::vector<std::string> args;  // empty: the console with the threshold 1.5
    // Only the columns named here are compared. The console case expects "finished" with NULL
    // settings, as its outcome can only be inferred from the files it left.
    std::map<std::string, std::string> want;
  } cases[] = {
      {{"--threshold", "1.5"},
       {{"finished", "1"},
        {"outcome", "finished"},
        {"form", "matrix"},
        {"author_key", "surname"},
        {"threshold", "1.5"},
        {"min_citations", "NULL"},
        {"cut_off", "1"}}},
      {{"--min-citations", "3", "--pairs", "--author-key", "initials", "--min-records", "2",
        "--max-authors", "5", "--coauthored", "skip"},
       {{"finished", "1"},
        {"form", "pairs"},
        {"author_key", "initials"},
        {"threshold", "NULL"},
        {"min_citations", "3"},
        {"cut_off", "2"},
        {"min_records", "2"},
        {"max_authors", "5"},
        {"coauthored", "skip"}}},
      {{"--threshold", "100"},
       {{"finished", "0"},
        {"outcome", "no-references"},
        {"form", "matrix"},
        {"threshold", "100.0"}}},
      {{},
       {{"finished", "1"},
        {"outcome", "finished"},
        {"form", "matrix"},
        {"author_key", "NULL"},
        {"threshold", "NULL"},
        {"cut_off", "NULL"},
        {"run_version", "NULL"},
        {"run_started", "NULL"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "console" : c.args[0] + " " + c.args[1]);
    ScratchDir dir;
    dir.Write("data.txt", ExampleExport());
    // Not a valid record, so were it left in place the export could not report the outcome
    // expected.
    dir.Write(kRunRecordFile, "an earlier record\n");
    ChildRun run =
        c.args.empty() ? RunChild(dir.path(), "xx1.5") : RunChildWith(dir.path(), c.args);
    // The case with the threshold 100 ends with status 4, the no-reference stop, so zero cannot be
    // demanded of every case.
    ASSERT_LE(run.exit_code, 4) << run.err;
    EXPECT_EQ(dir.Exists(kRunRecordFile), !c.args.empty());
    Exported x = ExportRun(dir);
    EXPECT_EQ(x.exit_code, x.run["finished"] == "1" ? 0 : 5) << x.err;
    for (const auto& [column, value] : c.want) EXPECT_EQ(x.run[column], value) << column;
    if (!c.args.empty()) {
      EXPECT_EQ(x.run["run_version"], x.run["version"]);
      // A time with its offset, such as 2026-03-01T14:03:22+01:00, has 25 characters: 10 for the
      // date, 1 for the T, 8 for the time and 6 for the offset.
      EXPECT_EQ(x.run["run_started"].size(), 25u) << x.run["run_started"];
      EXPECT_EQ(x.run["run_ended"].size(), 25u) << x.run["run_ended"];
    }
  }
}

}  // namespace
}  // namespace bib::testing
