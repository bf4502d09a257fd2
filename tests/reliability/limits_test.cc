// The limits of the analysis: the number of surname columns (1 022 go on,
// 1 023 stop), and counts at and above 999 999, the most a cell of
// `matrix`, `matrix2` or `coocc` holds: such a count gives the data-width
// failure and its box, never a wrong number.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "driver/main_routine.h"
#include "import/passes.h"
#include "tests/reliability/child_run.h"
#include "tests/support/run_fixture.h"
#include "tests/support/scratch_dir.h"

namespace bib {
namespace {

using testing::RunHarness;

TEST(Limits, SurnameColumns1022GoOnAnd1023Stop) {
  for (int surnames : {1022, 1023}) {
    SCOPED_TRACE(surnames);
    std::string data;
    for (int i = 0; i < surnames; ++i) {
      data += "PT J\r\nAU Au" + std::to_string(10000 + i) + ", B\r\nCR Ref, 2000, X\r\nER\r\n";
    }
    testing::ScratchDir dir;
    dir.Write("data.txt", data);
    testing::ChildRun run = testing::RunChild(dir.path(), "");
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(testing::DamagedFiles(dir.path()), "");
    if (surnames == 1022) {
      EXPECT_NE(run.out.find("The mean of the cosine of the lower triangle is"), std::string::npos);
      EXPECT_EQ(dir.Read("coocc.dat").rfind("\r\n*Vertices 1022\r\n", 0), 0u);
      EXPECT_EQ(dir.Read("words.txt").size(), 1022u * 82 + 1);
    } else {
      EXPECT_NE(run.out.find("The program has a limit for 1024 authors."), std::string::npos);
      EXPECT_EQ(run.err.rfind("bibcouple: 1023 surname columns, the matrix form takes 1022 at "
                              "most; go on with --pairs",
                              0),
                0u)
          << run.err;
      EXPECT_FALSE(dir.Exists("matrix.dbf"));
      EXPECT_TRUE(dir.Exists("temp.dbf"));  // the work files of the step stay
    }
  }
}

// au and cr of one record "n1": its authors, and its cited references
// with how often each is cited.
struct OneRecord {
  std::vector<std::string> authors;
  std::vector<std::pair<std::string, int>> references;
};

void WriteTables(RunContext& ctx, const OneRecord& r) {
  TableStore& db = ctx.db;
  GENERATE(ctx);
  db.Select(1);
  db.Use("au");
  for (size_t i = 0; i < r.authors.size(); ++i) {
    db.AppendBlank();
    db.Put("nr", "n1");
    db.Put("au", r.authors[i]);
    db.PutInt("aunr", static_cast<long long>(i + 1));
  }
  db.Use("cr");
  for (const auto& [text, times] : r.references) {
    for (int i = 0; i < times; ++i) {
      db.AppendBlank();
      db.Put("nr", "n1");
      db.Put("cr", text);
    }
  }
  db.ResetStage();
}

// The stored text of column `column` in row `row` of `table`.
std::string Cell(TableStore& db, const std::string& table, long row, const std::string& column) {
  db.Select(1);
  db.Use(table);
  db.GoTo(row);
  std::string text(db.Raw(db.Col(column)));
  db.Close();
  return text;
}

TEST(Limits, CountsAtAndAboveTheWidthOfTheirCells) {
  const std::vector<std::string> smith_and_doe = {"Smith, J", "Doe, A"};
  // Counts 999, 44, 7, 3 and 2: a sum of squares of exactly 999 999.
  const std::vector<std::pair<std::string, int>> squares = {
      {"T1", 999}, {"T2", 44}, {"T3", 7}, {"T4", 3}, {"T5", 2}};
  std::vector<std::pair<std::string, int>> squares_and_one = squares;
  squares_and_one.push_back({"T6", 1});

  struct Case {
    const char* name;
    OneRecord record;
    std::string keys;  // after the intro key and the threshold
    int exit_code;
    std::vector<std::string> shown;  // the failures shown, in order
    std::vector<std::tuple<std::string, long, std::string, std::string>> cells;
  };
  const std::vector<Case> cases = {
      {"a count of 999 999 fits its matrix cell; its square does not fit matrix2",
       {std::vector<std::string>(999, "Smith, J"), {{"T", 1001}}},
       "",
       1,
       {"Data width error: SMITH"},
       {{"matrix", 1, "SMITH", "999999"}}},
      {"a count of 1 000 000: the box; Quit",
       {std::vector<std::string>(1000, "Smith, J"), {{"T", 1000}}},
       "q",
       1,
       {"Data width error: SMITH"},
       {}},
      // The asterisks read as 0: the column then stops the analysis.
      {"a count of 1 000 000: the box; Default leaves asterisks",
       {std::vector<std::string>(1000, "Smith, J"), {{"T", 1000}}},
       "d",
       0,
       {"Data width error: SMITH"},
       {{"matrix", 1, "SMITH", "******"}}},
      {"sums of squares and a co-occurrence of exactly 999 999 fit",
       {smith_and_doe, squares},
       "",
       0,
       {},
       {{"matrix", 1, "SMITH", "   999"},
        {"coocc", 1, "SMITH", "999999"},
        {"cosine", 1, "SMITH", "  1.000000"}}},
      // Both sums of squares (matrix2), then both co-occurrences (coocc).
      {"sums of squares of 1 000 000: the boxes; Default; then the co-occurrences' boxes",
       {smith_and_doe, squares_and_one},
       "dddd",
       0,
       {"Data width error: DOE", "Data width error: SMITH", "Data width error: SMITH",
        "Data width error: DOE"},
       {{"coocc", 1, "SMITH", "******"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunHarness run;
    run.dir.Write("data.txt", "");  // the tables are written in place of the import
    std::vector<std::string> shown;
    run.console.keys().on_read = [&] {
      // A failure box stands on the screen while its answer is read.
      for (int row = 8; row < 14; ++row) {
        std::string line = run.console.Row(row);
        size_t at = line.find("Data width error: ");
        if (at != std::string::npos) {
          shown.push_back(std::string(RTrim(line.substr(at, line.find(" |", at) - at))));
        }
      }
    };
    run.console.keys().Push("x\r" + c.keys);
    Stages stages;
    const OneRecord record = c.record;
    stages.import = [&record](RunContext& ctx) { WriteTables(ctx, record); };
    std::string quit_text;
    EXPECT_EQ(ExitCode(RunProgram(run.ctx, stages, &quit_text)), c.exit_code) << quit_text;
    EXPECT_EQ(shown, c.shown);
    for (const auto& [table, row, column, text] : c.cells) {
      EXPECT_EQ(Cell(run.db, table, row, column), text) << table << " row " << row << " " << column;
    }
  }
}

}  // namespace
}  // namespace bib
