#include "driver/main_routine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "import/import.h"
#include "tests/support/run_fixture.h"

namespace bib {
namespace {

const std::string kIntroScreen =
    "\n"
    "\n"
    "The data are from ISI's Web-of-Science in the format \"Plain text\".\n"
    "The program assumes a file with input and with the name \"data.txt\".\n"
    "\n"
    "Note that the default \"savedrecs.txt\" is too long a filename for this\n"
    "program to handle. Rename it into \"data.txt\", please.\n"
    "\n"
    "The output is the organization of this information in files which allow for\n"
    "relational database management (e.g., MS Access) or separate analysis as\n"
    "spreadsheets. These files are in the dBASE-format.\n"
    "\n"
    "Any key >\n";

const std::string kImportIntroScreen =
    "\n"
    "\n"
    "The data are from ISI's Web-of-Science in the format \"Plain text\".\n"
    "The program assumes a file with input and with the name \"data.txt\".\n"
    "\n"
    "Note that the default name for the saved file is \"savedrecs.txt\".\n"
    "This is too long a filename for this program to handle.\n"
    "Rename it into \"data.txt\", please.\n"
    "\n"
    "The output is the organization of this information in files which allow for\n"
    "relational database management (e.g., MS Access) or separate analysis as\n"
    "spreadsheets. These files are in the dBASE-format.\n"
    "\n"
    "The program uses a lot of diskspace which is given free thereafter.\n"
    "Without sufficient diskspace an error is generated and the routine stops.\n"
    "\n"
    "Any key >\n";

const std::string kOperatingNotice = "\n\n      The computer is operating on the files.\n";

const std::string kThresholdScreen =
    "\n"
    "\n"
    "This program operates on the field \"CR\" or \"cited references\". Because this\n"
    "field may include too many cited references, the next question allows you\n"
    "to set a threshold. If you set the threshold, for example, at 1%, only the\n"
    "references which contribute more than one percent to the total number of cited\n"
    "references in the set will be included. (The default is 0%.)\n"
    "\n\n\n\n\n\n\n\n\n"
    "          Specify threshold as a percentage level to be included           0.0\n";

const std::string kPromptRow10 = "           There is no file data.txt";
const std::string kPromptRow11 = "           Retry? (Y/N)";

// MAIN with fake stages that record their calls and the screen each of
// them starts on. Tables of cases run each case in a fresh RunHarness.
class MainTest : public testing::RunFixture {
 protected:
  MainTest() {
    stages.import = [this](RunContext& c) {
      Called(c, "import");
      c.out().SetEcho(false);  // as the import processing leaves it
    };
    stages.matrix_columns = [this](RunContext& c, const ReferenceThreshold& t) {
      Called(c, "columns");
      threshold = t.percent;
      for (const char* name : {"au1.dbf", "temp.dbf", "au.ntx"}) Touch(c, name);
      return columns;
    };
    stages.matrix_count = [this](RunContext& c) {
      Called(c, "count");
      return ReferenceCounts();
    };
    stages.cosine = [this](RunContext& c, const ReferenceCounts&) { Called(c, "cosine"); };
    stages.pairs_count = [this](RunContext& c) {
      Called(c, "pairs count");
      return AuthorCounts();
    };
    stages.pairs = [this](RunContext& c, const AuthorCounts&) {
      Called(c, "pairs");
      return 7LL;
    };
  }

  static std::string Screen(RunContext& c) {
    return dynamic_cast<ScreenConsole&>(c.console).screen().Dump();
  }
  static void Touch(RunContext& c, const std::string& name) {
    std::unique_ptr<File> f;
    ASSERT_TRUE(c.db.fs().Create(name, &f).ok());
  }
  void Called(RunContext& c, const std::string& stage) {
    calls.push_back(stage);
    screens.push_back(Screen(c));
  }
  // Records the screen each time a key is read.
  void WatchKeyReads(testing::ScriptedConsole& con) {
    con.keys().on_read = [this, &con] { key_screens.push_back(con.Dump()); };
  }

  Stages stages;
  long columns = 5;
  Number threshold = Number::Int(-99);
  std::vector<std::string> calls;
  std::vector<std::string> screens;      // at each stage call
  std::vector<std::string> key_screens;  // at each key read
};

TEST_F(MainTest, MissingInputPromptRepeatsShowingTheLastAnswerUntilDeclined) {
  struct Case {
    std::string keys;
    std::string fields;  // the field at each key read
  } cases[] = {
      {"n", " "},    {"N", " "},      {"yn", " y"}, {"Yq\rN", " Yqq"},
      {"\rn", "  "}, {"\x1bn", "  "}, {"y", " y"},  // no key left for the second prompt: declined
  };
  for (const Case& c : cases) {
    testing::RunHarness run;
    std::string fields;
    run.console.keys().on_read = [&] {
      EXPECT_EQ(run.console.Row(10), kPromptRow10);
      EXPECT_EQ(run.console.TextAt(11, 0, 25), kPromptRow11 + "  ");
      EXPECT_EQ(run.console.screen().row(), 11);
      EXPECT_EQ(run.console.screen().col(), 25);
      fields += run.console.TextAt(11, 25, 1);
    };
    run.console.keys().Push(c.keys);
    EXPECT_EQ(MAIN(run.ctx, stages), RunEnd::kDeclined) << c.keys;
    EXPECT_EQ(fields, c.fields) << c.keys;
    EXPECT_TRUE(run.console.keys().empty());
    EXPECT_TRUE(run.dir.Files().empty()) << "declining creates nothing";
  }
  EXPECT_TRUE(calls.empty());
}

TEST_F(MainTest, DataAppearingWhileThePromptIsShownLetsAnyAnswerButNoGoOn) {
  for (std::string answer : {"y", "\r", "\x1b", "x", "n", "N"}) {
    testing::RunHarness run;
    calls.clear();
    run.console.keys().on_read = [&] {
      if (!run.dir.Exists("data.txt")) run.dir.Write("data.txt", "");
    };
    run.console.keys().Push(answer);
    const bool declined = answer == "n" || answer == "N";
    EXPECT_EQ(MAIN(run.ctx, stages), declined ? RunEnd::kDeclined : RunEnd::kNormal) << answer;
    EXPECT_EQ(calls.empty(), declined) << answer;
  }
}

TEST_F(MainTest, WithDataPresentTheRunOpensWithTheIntroScreenAndOperatingNotice) {
  dir.Write("data.txt", "PT J\r\n");
  WatchKeyReads(console);
  console.keys().Push("k");
  MAIN(ctx, stages);
  ASSERT_GE(key_screens.size(), 1u);
  EXPECT_EQ(key_screens[0], kIntroScreen);
  ASSERT_EQ(calls.front(), "import");
  EXPECT_EQ(screens.front(), kOperatingNotice);
}

// The import stage's own opening, and its own check for data.txt: here the
// file disappears while its intro screen waits, the check is declined, and
// the run goes on with the threshold prompt.
TEST_F(MainTest, ImportOpeningShowsItsIntroAndItsOwnCheck) {
  dir.Write("data.txt", "");
  stages.import = IMPORT;
  console.keys().on_read = [this] {
    key_screens.push_back(console.Dump());
    if (key_screens.size() == 2) std::remove(dir.PathOf("data.txt").c_str());
  };
  console.keys().Push("ab");  // intro, import intro; then the check runs out of keys
  MAIN(ctx, stages);
  ASSERT_GE(key_screens.size(), 4u);
  EXPECT_EQ(key_screens[1], kImportIntroScreen);
  EXPECT_EQ(key_screens[2], std::string(10, '\n') + kPromptRow10 + "\n" + kPromptRow11 + "\n");
  EXPECT_EQ(key_screens[3], kThresholdScreen);
}

TEST_F(MainTest, ThresholdPromptShowsWithEchoBackOnThenTheOperatingNotice) {
  dir.Write("data.txt", "");
  WatchKeyReads(console);
  console.keys().Push("k\r");
  MAIN(ctx, stages);
  ASSERT_GE(key_screens.size(), 2u);
  EXPECT_EQ(key_screens[1], kThresholdScreen);
  EXPECT_EQ(calls.at(1), "columns");
  EXPECT_EQ(screens.at(1), kOperatingNotice);
}

TEST_F(MainTest, ThresholdFieldCursorStartsAtColumn66) {
  dir.Write("data.txt", "");
  std::vector<std::pair<int, int>> cursors;
  console.keys().on_read = [&] {
    cursors.emplace_back(console.screen().row(), console.screen().col());
  };
  console.keys().Push("k1");
  MAIN(ctx, stages);
  ASSERT_GE(cursors.size(), 3u);
  EXPECT_EQ(cursors[1], std::make_pair(16, 66));
  EXPECT_EQ(cursors[2], std::make_pair(16, 67));
}

TEST_F(MainTest, NumericFieldGivesTheThresholdTheMatrixStepReceives) {
  struct Case {
    std::string keys;
    double value;
  } cases[] = {
      {"1.5", 1.5},  // the decimal digit ends the field
      {"15\r", 15},
      {"-2\r", -2},
      {"\r", 0},
      {"\x1b", 0},
      {"", 0},
      {"15", 0},  // keys run out inside the field: as Esc
      {"15\x1b", 0},
      {"12\x7f"
       "3\r",
       13},
      {"1.\x7f"
       "5\r",
       15},  // Backspace leaves the decimal position
      {"\x7f\r", 0},
      {"ab7\r", 7},  // letters are not taken
      {"+.5", 0.5},
      {"-.\r", 0},
      {"3-\r", 3},                    // a sign only in front
      {"12345678901", 1234567890.1},  // the 11th digit is the decimal
  };
  for (const Case& c : cases) {
    testing::RunHarness run;
    run.dir.Write("data.txt", "");
    run.console.keys().Push("k" + c.keys);
    threshold = Number::Int(-99);
    MAIN(run.ctx, stages);
    EXPECT_EQ(threshold.value, c.value) << c.keys;
    EXPECT_EQ(NumberText(threshold), FormatNumber(c.value, 12, 1)) << c.keys;
  }
}

// A batch run asks nothing: no intro screen, not the import stage's either,
// no threshold prompt; the matrix step receives the rule of the settings.
TEST_F(MainTest, BatchRunReadsNoKeyAndTakesTheThresholdFromTheSettings) {
  dir.Write("data.txt", "PT J\r\nAU Smith, J\r\nER\r\n");
  ctx.settings.batch = true;
  ctx.settings.references = ReferenceThreshold::AtLeast(3);
  stages.import = IMPORT;
  ReferenceThreshold received;
  stages.matrix_columns = [&](RunContext&, const ReferenceThreshold& t) {
    received = t;
    return 5L;
  };
  int reads = 0;
  console.keys().on_read = [&] { ++reads; };
  EXPECT_EQ(MAIN(ctx, stages), RunEnd::kNormal);
  EXPECT_EQ(reads, 0);
  EXPECT_EQ(received.min_citations, 3);
  EXPECT_EQ(ctx.account.records, 1);
}

TEST_F(MainTest, MatrixStepStopsAtTheAuthorLimitOrWithoutReferences) {
  struct Case {
    long columns;
    RunEnd end;
    int col;  // on row 12
    std::string message;
  } cases[] = {
      {1023, RunEnd::kAuthorLimit, 10, "The program has a limit for 1024 authors."},
      {5000, RunEnd::kAuthorLimit, 10, "The program has a limit for 1024 authors."},
      {0, RunEnd::kNoReferences, 20, "There are no references in the file data.txt."},
  };
  for (const Case& c : cases) {
    testing::RunHarness run;
    run.dir.Write("data.txt", "");
    // The analysis of an earlier run, in both forms, and a file of the user.
    for (const char* name :
         {"matrix.dbf", "words.txt", "words.dbf", "coocc.dbf", "cosine.dbf", "coocc.dat",
          "cosine.dat", "pairs.dbf", "coupling.net", "wordsums.dbf", "mine.dat"})
      run.dir.Write(name, "x");
    calls.clear();
    columns = c.columns;
    run.console.keys().Push("k\rs");
    EXPECT_EQ(MAIN(run.ctx, stages), c.end);
    EXPECT_EQ(calls, (std::vector<std::string>{"import", "columns"}));
    EXPECT_EQ(run.console.Dump(), std::string(12, '\n') + std::string(c.col, ' ') + c.message +
                                      std::string(11, '\n') + "Press any key to continue...s\n");
    // No final clean-up after a stop: the work files stay; the earlier
    // analysis goes, so that nothing in the folder is taken for this run's.
    EXPECT_EQ(run.dir.Files(),
              (std::vector<std::string>{"au.ntx", "au1.dbf", "data.txt", "mine.dat", "temp.dbf"}));
  }
}

TEST_F(MainTest, AtMostTheLimitTheRunGoesOnToTheMatrixAndCosine) {
  dir.Write("data.txt", "");
  columns = 1022;
  EXPECT_EQ(MAIN(ctx, stages), RunEnd::kNormal);
  EXPECT_EQ(calls, (std::vector<std::string>{"import", "columns", "count", "cosine"}));
}

// The pairs form: no author limit, the no-reference stop as in the matrix
// form; the files of the matrix form an earlier run left go (words.txt and
// words.dbf it writes again), and a run of the matrix form removes those of
// the pairs form. The column sums of an earlier pairs run go in every run,
// as it starts (the stages here write nothing).
// Every run removes the analysis files of an earlier run, of both forms, as
// it starts (the stages here write none), and never a file of the user's.
TEST_F(MainTest, PairsFormHasNoAuthorLimitAndEveryRunRemovesTheEarlierAnalysis) {
  struct Case {
    bool pairs;
    long columns;
    RunEnd end;
    std::vector<std::string> calls;
    std::vector<std::string> left;  // of the files below
  } cases[] = {
      {true, 5000, RunEnd::kNormal, {"import", "columns", "pairs count", "pairs"}, {"mine.dat"}},
      {true, 0, RunEnd::kNoReferences, {"import", "columns"}, {"mine.dat"}},
      {false, 3, RunEnd::kNormal, {"import", "columns", "count", "cosine"}, {"mine.dat"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.pairs) + " " + std::to_string(c.columns));
    testing::RunHarness run;
    run.ctx.settings.batch = true;
    run.ctx.settings.pairs = c.pairs;
    run.dir.Write("data.txt", "");
    const std::vector<std::string> earlier = {
        "matrix.dbf", "words.txt", "words.dbf",    "coocc.dbf",    "cosine.dbf", "coocc.dat",
        "cosine.dat", "pairs.dbf", "coupling.net", "wordsums.dbf", "mine.dat"};
    for (const std::string& name : earlier) run.dir.Write(name, "x");
    calls.clear();
    columns = c.columns;
    EXPECT_EQ(MAIN(run.ctx, stages), c.end);
    EXPECT_EQ(calls, c.calls);
    std::vector<std::string> left;
    for (const std::string& name : run.dir.Files())
      if (std::find(earlier.begin(), earlier.end(), name) != earlier.end()) left.push_back(name);
    EXPECT_EQ(left, c.left);
    EXPECT_EQ(run.ctx.account.pairs,
              c.pairs ? std::optional<long long>(c.columns > 0 ? 7 : 0) : std::nullopt);
  }
}

TEST_F(MainTest, FinalCleanUpDeletesExactlyTheWorkFiles) {
  // The user's own files, those matching *.ntx or temp*.dbf included, stay
  // (and the tables of the import, which the stages here do not remake).
  std::vector<std::string> kept = {
      "a.ntx",    "abstract.txt", "au.dbf",    "batch.txt",  "core.dbf", "core.dbt",
      "cr.dbf",   "data.txt",     "data2.txt", "mytemp.dbf", "ntx.dbf",  "temp.dbt",
      "temp.txt", "temp1.dbf",    "TEMP.DBF",  "tempau.dbf", "wc10.vec", "x.ntx.bak",
  };
  const std::vector<std::string> work = {"au.ntx", "au1.dbf",  "au8.ntx",     "au9.ntx",
                                         "cr.ntx", "crnr.ntx", "matrix2.dbf", "nr.ntx",
                                         "sc.ntx", "temp.dbf"};
  for (const auto& name : kept) dir.Write(name, "x");
  stages.cosine = [&](RunContext& c, const ReferenceCounts&) {
    for (const auto& name : work) Touch(c, name);
  };
  EXPECT_EQ(MAIN(ctx, stages), RunEnd::kNormal);
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(dir.Files(), kept);
}

// "Called from X(123)" with every line number in parentheses made "n".
std::string WithoutLineNumbers(std::string text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '(' && i + 1 < text.size() &&
        std::isdigit(static_cast<unsigned char>(text[i + 1]))) {
      out += "(n";
      while (i + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[i + 1]))) ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// A failure raised deep inside a stage, answered from the failure box.
TEST_F(MainTest, FailureBoxRetryRepeatsDefaultGoesOnQuitEndsWithTheRoutineTrail) {
  struct Case {
    std::string keys;  // after the intro key
    int retries;
    int exit_code;
  } cases[] = {
      {"rrd", 2, 0}, {"Rxd", 1, 0}, {"d", 0, 0}, {"rq", 1, 1}, {"rQ", 1, 1}, {"", 0, 1},
  };
  for (const Case& c : cases) {
    testing::RunHarness run;
    run.dir.Write("data.txt", "");
    int retries = 0;
    stages.import = [&](RunContext& r) {
      ActiveRoutine import(r.trace(), "IMPORT");
      ActiveRoutine generate(r.trace(), "GENERATE");
      bool tried = false;
      r.db.failures().Guard([&] {
        if (tried) ++retries;  // the step runs again
        tried = true;
        return Status::Failure(FailureKind::kOpen, "data2.txt", 2);
      });
    };
    run.console.keys().Push("k" + c.keys);
    std::string quit_text;
    EXPECT_EQ(ExitCode(RunProgram(run.ctx, stages, &quit_text)), c.exit_code) << c.keys;
    EXPECT_EQ(retries, c.retries) << c.keys;
    if (c.exit_code == 1) {
      EXPECT_EQ(WithoutLineNumbers(quit_text),
                "\nError DBFNTX/1001  Open error: data2.txt (DOS Error 2)"
                "\nCalled from GENERATE(n)  "
                "\nCalled from IMPORT(n)  "
                "\nCalled from MAIN(n)  \n");
    } else {
      EXPECT_EQ(quit_text, "");
    }
  }
}

}  // namespace
}  // namespace bib
