// The command line, through the built program: usage errors, --help, the
// run without questions against the console run with the same threshold,
// its exit statuses and account line, -C, and no stale analysis after a
// stop.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "stage/run_record.h"
#include "tests/support/exports.h"
#include "tests/support/run_binary.h"
#include "tests/support/scratch_dir.h"

namespace bib {
namespace {

using testing::BinaryRun;
using testing::RunBinary;
using testing::RunWithArgs;
using testing::ScratchDir;

using testing::ExampleExport;

// Every file of the folder with its bytes; the date in a dBASE header
// (bytes 1 to 3) left out, as two runs may straddle midnight.
std::map<std::string, std::string> Contents(const ScratchDir& dir) {
  std::map<std::string, std::string> files;
  for (const std::string& name : dir.Files()) {
    std::string bytes = dir.Read(name);
    if (name.ends_with(".dbf") && bytes.size() > 4) bytes.erase(1, 3);
    files[name] = bytes;
  }
  return files;
}

const std::string kAnalysisFiles[] = {"matrix.dbf", "words.txt", "words.dbf", "coocc.dbf",
                                      "cosine.dbf", "coocc.dat", "cosine.dat"};

TEST(CommandLine, UsageErrorsExitWith2AndOneLineChangingNothing) {
  struct Case {
    std::vector<std::string> args;
    std::string said;  // part of the message
    bool with_data = true;
  } cases[] = {
      {{"--bogus"}, "unknown option '--bogus'"},
      {{"../run2"}, "unexpected argument '../run2'"},
      {{"--help=x"}, "unknown option '--help=x'"},
      {{"--threshold"}, "--threshold needs a value"},
      {{"--threshold", "abc"}, "not 'abc'"},
      {{"--threshold", ""}, "not ''"},
      {{"--threshold", "-"}, "not '-'"},
      {{"--threshold", "1-"}, "not '1-'"},
      {{"--threshold", "1.5.0"}, "not '1.5.0'"},
      {{"--threshold", "1.55"}, "not '1.55'"},                // one decimal, as the field
      {{"--threshold", "12345678901"}, "not '12345678901'"},  // ten positions before the point
      {{"--threshold", "-1234567890"}, "not '-1234567890'"},  // the sign among them
      {{"--threshold=1e3"}, "not '1e3'"},
      {{"--threshold", "1", "--threshold", "2"}, "--threshold is given twice"},
      {{"--threshold", "1", "--min-citations", "2"}, "exclude each other"},
      {{"--min-citations", "0"}, "not '0'"},
      {{"--min-citations", "2.5"}, "not '2.5'"},
      {{"--min-citations", "-3"}, "not '-3'"},
      {{"--on-failure", "default"}, "--on-failure goes only with --threshold or --min-citations"},
      {{"--pairs"}, "--pairs goes only with --threshold or --min-citations"},
      {{"--pairs=yes", "--threshold", "1"}, "unknown option '--pairs=yes'"},
      {{"--author-key", "initials"}, "--author-key goes only with --threshold or --min-citations"},
      {{"--threshold", "1", "--author-key", "af"},
       "--author-key takes surname or initials, not 'af'"},
      {{"--threshold", "1", "--author-key"}, "--author-key needs a value (KEY)"},
      {{"--threshold", "1", "--on-failure", "retry"}, "not 'retry'"},
      {{"--min-records", "2"}, "--min-records goes only with --threshold or --min-citations"},
      {{"--max-authors", "25"}, "--max-authors goes only with --threshold or --min-citations"},
      {{"--coauthored", "skip"}, "--coauthored goes only with --threshold or --min-citations"},
      {{"--threshold", "0", "--min-records", "0"},
       "--min-records takes a whole number of 1 or more, not '0'"},
      {{"--threshold", "0", "--min-records", "two"}, "not 'two'"},
      {{"--threshold", "0", "--min-records", "-2"}, "not '-2'"},
      {{"--threshold", "0", "--min-records"}, "--min-records needs a value (N)"},
      {{"--threshold", "0", "--max-authors", "0"},
       "--max-authors takes a whole number of 1 or more, not '0'"},
      {{"--threshold", "0", "--max-authors=2.5"}, "not '2.5'"},
      {{"--threshold", "0", "--max-authors", ""}, "not ''"},
      {{"--threshold", "0", "--coauthored", "no"}, "--coauthored takes count or skip, not 'no'"},
      {{"--threshold", "0", "--coauthored", "skip", "--coauthored", "count"},
       "--coauthored is given twice"},
      {{"-C"}, "-C needs a value"},
      {{"-C", "no-such-folder", "--threshold", "1"}, "'no-such-folder'"},
      {{"--threshold", "1"}, "there is no file data.txt in ", false},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    if (c.with_data) dir.Write("data.txt", "PT J\nAU Smith, J\nCR Ref, 2000, X\nER\n");
    const auto before = Contents(dir);
    BinaryRun run = RunWithArgs(dir.path(), c.args);
    SCOPED_TRACE(c.args.front() + (c.args.size() > 1 ? " " + c.args[1] : ""));
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind("bibcouple: ", 0), 0u) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_EQ(run.err.back(), '\n');
    EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
    EXPECT_EQ(Contents(dir), before);
  }
  // The folder is named as it is, wherever the test's scratch folder lies.
  ScratchDir empty;
  BinaryRun run = RunWithArgs(empty.path(), {"--threshold", "0"});
  EXPECT_EQ(run.err, "bibcouple: there is no file data.txt in " +
                         std::filesystem::canonical(empty.path()).string() + "\n");
}

// The analysis and every subcommand read their arguments by the same
// rules: the same messages for an unknown flag, a flag given twice, a
// missing value and a flag that takes no value; --help everywhere.
TEST(CommandLine, EveryCommandReadsItsArgumentsByTheSameRules) {
  struct Command {
    std::vector<std::string> words;  // the subcommand, if any
    std::vector<std::string> flag;   // a flag that takes a value, with a good value
  } commands[] = {
      {{}, {"--threshold", "1"}},
      {{"merge"}, {"-o", "out.txt"}},
      {{"export"}, {"--csv", "out"}},
      {{"map"}, {"--top", "5"}},
  };
  for (const Command& c : commands) {
    const std::string& name = c.flag[0];
    struct Case {
      std::vector<std::string> args;
      std::string said;
    } cases[] = {
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"--help=x"}, "unknown option '--help=x'"},
        {{c.flag[0], c.flag[1], name + "=" + c.flag[1]}, name + " is given twice"},
        {{name}, name + " needs a value"},
    };
    for (const Case& k : cases) {
      std::vector<std::string> args = c.words;
      args.insert(args.end(), k.args.begin(), k.args.end());
      SCOPED_TRACE(::testing::PrintToString(args));
      ScratchDir dir;
      BinaryRun run = RunWithArgs(dir.path(), args);
      EXPECT_EQ(run.exit_code, 2);
      EXPECT_EQ(run.out, "");
      EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
      EXPECT_NE(run.err.find(k.said), std::string::npos) << run.err;
      if (!c.words.empty()) {
        EXPECT_EQ(run.err.rfind("bibcouple: " + c.words[0] + ": ", 0), 0u) << run.err;
      }
      EXPECT_TRUE(dir.Files().empty());
    }
    std::vector<std::string> help = c.words;
    help.push_back("--help");
    ScratchDir dir;
    BinaryRun run = RunWithArgs(dir.path(), help);
    EXPECT_EQ(run.exit_code, 0) << ::testing::PrintToString(help);
    EXPECT_EQ(run.out.rfind("Usage: bibcouple ", 0), 0u) << run.out;
    EXPECT_EQ(run.err, "");
  }
}

TEST(CommandLine, HelpListsOptionsAndExitStatusesVersionItsNumber) {
  for (const char* arg : {"--help", "-h"}) {
    ScratchDir dir;
    BinaryRun run = RunWithArgs(dir.path(), {arg});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out.rfind("Usage: bibcouple [-C DIR] [OPTION]...\n", 0), 0u) << run.out;
    for (const char* shown :
         {"\n  -C DIR ", "\n  --threshold T ", "\n  --min-citations K ", "\n  --pairs ",
          "\n  --author-key KEY ", "\n  --min-records N ", "\n  --max-authors N ",
          "\n  --coauthored RULE ", "\n  --on-failure ANSWER ", "\n  -h, --help ", "\n  --version ",
          "\n  0  ", "\n  1  ", "\n  2  ", "\n  3  the author-limit stop",
          "\n  4  the no-reference stop"}) {
      EXPECT_NE(run.out.find(shown), std::string::npos) << shown;
    }
    size_t widest = 0;
    for (size_t at = 0, nl; (nl = run.out.find('\n', at)) != std::string::npos; at = nl + 1)
      widest = std::max(widest, nl - at);
    EXPECT_LE(widest, 79u);
    EXPECT_TRUE(dir.Files().empty());
  }
  BinaryRun run = RunWithArgs(".", {"--version"});
  EXPECT_EQ(run.exit_code, 0);
  ASSERT_EQ(run.out.rfind("bibcouple ", 0), 0u) << run.out;
  const std::string number = run.out.substr(10);
  EXPECT_EQ(std::count(number.begin(), number.end(), '.'), 2) << run.out;
  EXPECT_EQ(number.find_first_not_of("0123456789."), number.size() - 1) << run.out;
  EXPECT_EQ(number.back(), '\n');
}

// The run without questions leaves the files and the last screen of a
// console run whose user passes the intro screens and types the same
// threshold, then adds its account line; the stops have their own status.
TEST(CommandLine, RunWithoutQuestionsEqualsTheConsoleRunWithTheSameThreshold) {
  struct Case {
    std::vector<std::string> args;
    std::string keys;  // of the console run
    int exit_code;
    std::string account;
  } cases[] = {
      {{"--threshold", "0"},
       "xx\r",
       0,
       "12 records; 92 of 92 cited-reference rows kept (cut-off 0 occurrences); "
       "15 surname columns"},
      {{"--threshold", "2"},
       "xx2\r",
       0,
       "12 records; 84 of 92 cited-reference rows kept (cut-off 1 occurrence); "
       "15 surname columns"},
      {{"--threshold=-1.5"},
       "xx-1.5",
       0,
       "12 records; 92 of 92 cited-reference rows kept (cut-off 0 occurrences); "
       "15 surname columns"},
      {{"--min-citations", "2"},
       "xx2\r",
       0,
       "12 records; 84 of 92 cited-reference rows kept (cut-off 1 occurrence); "
       "15 surname columns"},
      {{"--min-citations=3"},
       "xx3\r",
       0,
       "12 records; 76 of 92 cited-reference rows kept (cut-off 2 occurrences); "
       "15 surname columns"},
      {{"--threshold", "0", "--author-key", "surname"},
       "xx\r",
       0,
       "12 records; 92 of 92 cited-reference rows kept (cut-off 0 occurrences); "
       "15 surname columns"},
      {{"--threshold", "100", "--on-failure", "quit"},
       "xx100\r",
       4,
       "12 records; 0 of 92 cited-reference rows kept (cut-off 92 occurrences); "
       "0 surname columns"},
  };
  const std::string example = ExampleExport();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front());
    ScratchDir console, batch;
    console.Write("data.txt", example);
    batch.Write("data.txt", example);
    BinaryRun keyed = RunBinary(console.path(), c.keys);
    BinaryRun run = RunWithArgs(batch.path(), c.args, "n\r");  // standard input is not read
    EXPECT_EQ(keyed.exit_code, 0);
    EXPECT_EQ(run.exit_code, c.exit_code);
    EXPECT_EQ(run.err, "") << "no progress when standard error is not a terminal";
    EXPECT_EQ(run.out, keyed.out + c.account + "\n");
    // The same files, and the record of the run with options, which a run
    // on the console removes as it ends.
    std::map<std::string, std::string> files = Contents(batch);
    const std::string record = files[kRunRecordFile];
    files.erase(kRunRecordFile);
    EXPECT_EQ(files, Contents(console));
    EXPECT_NE(record.find(c.exit_code == 0 ? "\noutcome=finished\n" : "\noutcome=no-references\n"),
              std::string::npos)
        << record;
  }
}

// The limit counts the columns of the key: 1 023 authors of one surname are
// one surname column, and 1 023 columns by surname and initials.
TEST(CommandLine, AuthorLimitStopExitsWith3) {
  struct Case {
    std::string surname, initials;  // "#" stands for the record's number
    std::vector<std::string> args;
    int exit_code;
    std::string columns;
  } cases[] = {
      {"Au#", "B", {"--threshold", "0"}, 3, "1023 surname columns"},
      {"Lee", "B#", {"--threshold", "0"}, 0, "1 surname column"},
      {"Lee",
       "B#",
       {"--threshold", "0", "--author-key", "initials"},
       3,
       "1023 author columns by surname and initials"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.columns);
    std::string data;
    for (int i = 0; i < 1023; ++i) {
      std::string name = c.surname + ", " + c.initials;
      name.replace(name.find('#'), 1, std::to_string(10000 + i));
      // Ten references, so that no sum of squares is too wide for its cell.
      data += "PT J\r\nAU " + name + "\r\nCR Ref, 2000, X" + std::to_string(i % 10) + "\r\nER\r\n";
    }
    ScratchDir dir;
    dir.Write("data.txt", data);
    BinaryRun run = RunWithArgs(dir.path(), c.args);
    EXPECT_EQ(run.exit_code, c.exit_code);
    EXPECT_EQ(run.out.find("The program has a limit for 1024 authors.") != std::string::npos,
              c.exit_code == 3);
    // After the stop, one line on standard error: the columns and the ways on.
    EXPECT_EQ(run.err, c.exit_code != 3 ? ""
                                        : "bibcouple: " + c.columns +
                                              ", the matrix form takes 1022 at most; go on with "
                                              "--pairs (any number) or --min-records N (the "
                                              "authors with at least N records), beside "
                                              "--threshold T or --min-citations K\n");
    EXPECT_NE(run.out.find("\n1023 records; 1023 of 1023 cited-reference rows kept (cut-off 0 "
                           "occurrences); " +
                           c.columns + "\n"),
              std::string::npos)
        << run.out;
  }
}

// data2.txt cannot be created: Quit ends the run (status 1, the message on
// standard error, no account line); Default goes on without the file, to a
// run without records.
TEST(CommandLine, FailureMessageAnsweredQuitOrDefault) {
  struct Case {
    std::vector<std::string> args;
    int exit_code;
  } cases[] = {
      {{"--threshold", "0"}, 1},
      {{"--threshold", "0", "--on-failure", "quit"}, 1},
      {{"--on-failure", "default", "--min-citations", "1"}, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    ScratchDir dir;
    dir.Write("data.txt", ExampleExport());
    ASSERT_EQ(::mkdir(dir.PathOf("data2.txt").c_str(), 0755), 0);
    BinaryRun run = RunWithArgs(dir.path(), c.args);
    EXPECT_EQ(run.exit_code, c.exit_code);
    if (c.exit_code == 1) {
      EXPECT_EQ(run.err.rfind("\nError DBFNTX/1004  Create error: data2.txt (DOS Error 21)\n", 0),
                0u)
          << run.err;
      EXPECT_EQ(run.out.find("records;"), std::string::npos);
    } else {
      EXPECT_EQ(run.err, "");
      EXPECT_NE(run.out.find("\n0 records; 0 of 0 cited-reference rows kept"), std::string::npos)
          << run.out;
    }
  }
}

// -C works in the folder given, relative to the current one or not, for
// the console run as for the run without questions.
TEST(CommandLine, DashCWorksInTheFolderGiven) {
  struct Case {
    std::vector<std::string> args;  // "{}" stands for the folder
    std::string keys;
  } cases[] = {
      {{"-C", "{}"}, "xx\r"},
      {{"-C{}", "--threshold", "0"}, ""},
      {{"--threshold", "0", "-C", "{}"}, ""},
  };
  const std::string example = ExampleExport();
  for (const Case& c : cases) {
    for (bool relative : {false, true}) {
      ScratchDir here, there;
      there.Write("data.txt", example);
      const std::string folder =
          relative ? std::filesystem::relative(there.path(), here.path()).string() : there.path();
      std::vector<std::string> args;
      for (std::string a : c.args) {
        if (size_t at = a.find("{}"); at != std::string::npos) a.replace(at, 2, folder);
        args.push_back(a);
      }
      SCOPED_TRACE(args.front() + (relative ? " relative" : ""));
      BinaryRun run = RunWithArgs(here.path(), args, c.keys);
      EXPECT_EQ(run.exit_code, 0) << run.err;
      EXPECT_TRUE(here.Files().empty());
      EXPECT_TRUE(there.Exists("cosine.dat"));
    }
  }
}

// A run that stops before its analysis removes the analysis an earlier run
// left, with or without arguments, so that every file in the folder comes
// from the same run; the work files of the stop stay.
TEST(CommandLine, AStopRemovesTheAnalysisOfAnEarlierRun) {
  struct Case {
    std::vector<std::string> args;
    std::string keys;
    int exit_code;
  } cases[] = {
      {{"--threshold", "100"}, "", 4},
      {{}, "xx100\r", 0},
  };
  const std::string example = ExampleExport();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    ScratchDir dir;
    dir.Write("data.txt", example);
    ASSERT_EQ(RunWithArgs(dir.path(), {"--threshold", "0"}).exit_code, 0);
    for (const std::string& name : kAnalysisFiles) ASSERT_TRUE(dir.Exists(name)) << name;
    BinaryRun run = RunWithArgs(dir.path(), c.args, c.keys);
    EXPECT_EQ(run.exit_code, c.exit_code);
    EXPECT_NE(run.out.find("There are no references in the file data.txt."), std::string::npos);
    for (const std::string& name : kAnalysisFiles) EXPECT_FALSE(dir.Exists(name)) << name;
    for (const char* name : {"core.dbf", "cr.dbf", "au1.dbf", "temp.dbf", "cr.ntx"})
      EXPECT_TRUE(dir.Exists(name)) << name;
  }
}

const std::string kPairsFiles[] = {"pairs.dbf", "coupling.net", "wordsums.dbf"};

// The pairs form: its account line counts the pairs; a run of either form
// removes the files of the other form an earlier run left, and a stop
// removes both; the pairs form has no author limit.
TEST(CommandLine, PairsFormAndTheFilesOfTheOtherForm) {
  struct Step {
    std::vector<std::string> args;
    std::string keys;
    int exit_code;
    std::string account;  // the end of the account line
    bool matrix_files, pairs_files;
  } steps[] = {
      {{"--threshold", "0"}, "", 0, "15 surname columns", true, false},
      {{"--threshold", "0", "--pairs"}, "", 0, "15 surname columns; 95 pairs", false, true},
      {{}, "xx\r", 0, "", true, false},  // the console run
      {{"--min-citations", "2", "--pairs"},
       "",
       0,
       "84 of 92 cited-reference rows kept (cut-off 1 occurrence); 15 surname columns; 95 pairs",
       false,
       true},
      {{"--threshold", "100", "--pairs"}, "", 4, "0 surname columns; 0 pairs", false, false},
      {{"--threshold", "0", "--author-key", "initials"},
       "",
       0,
       "; 16 author columns by surname and initials",
       true,
       false},
      {{"--threshold", "0", "--author-key", "initials", "--pairs"},
       "",
       0,
       "; 16 author columns by surname and initials; 110 pairs",
       false,
       true},
  };
  ScratchDir dir;
  dir.Write("data.txt", ExampleExport());
  for (const Step& s : steps) {
    std::string trace = "console";
    for (size_t i = 0; i < s.args.size(); ++i) trace = (i ? trace + " " : "") + s.args[i];
    SCOPED_TRACE(trace);
    BinaryRun run = RunWithArgs(dir.path(), s.args, s.keys);
    EXPECT_EQ(run.exit_code, s.exit_code) << run.err;
    if (!s.account.empty()) {
      EXPECT_NE(run.out.find(s.account + "\n"), std::string::npos) << run.out;
      EXPECT_EQ(run.out.back(), '\n');
    }
    for (const std::string& name : kAnalysisFiles) {
      const bool words = name.starts_with("words.");
      EXPECT_EQ(dir.Exists(name), s.matrix_files || (words && s.pairs_files)) << name;
    }
    for (const std::string& name : kPairsFiles) EXPECT_EQ(dir.Exists(name), s.pairs_files) << name;
  }

  // 1 023 surnames, each on a record citing the one reference: every pair.
  std::string data;
  for (int i = 0; i < 1023; ++i)
    data += "PT J\r\nAU Au" + std::to_string(10000 + i) + ", B\r\nCR Ref, 2000, X\r\nER\r\n";
  ScratchDir many;
  many.Write("data.txt", data);
  BinaryRun run = RunWithArgs(many.path(), {"--threshold", "0", "--pairs"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.out.find("; 1023 surname columns; 522753 pairs\n"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace bib
