// Fields that run over very many staging rows: a title, a source or an
// abstract joined from its rows is the same, row by row, as the joining
// rules give it; the memo file keeps every version of an abstract of usual
// length, but a huge one leaves only a bounded number of versions.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "import/import.h"
#include "tests/support/run_fixture.h"

namespace bib {
namespace {

using testing::RunHarness;

// The joining rules applied row by row to the rows of the field tagged
// `tag` in the staging table (slot 1), the whole value at every step.
std::string JoinedByRule(TableStore& db, std::string_view tag) {
  db.Select(1);
  db.Use("data");
  db.Locate([&] { return ExactEq(db.Str("fieldn"), tag); });
  std::string value = db.Str("data");
  for (db.Skip(); !db.Eof() && ExactEq(db.Str("fieldn"), "   "); db.Skip()) {
    std::string joined = std::string(RTrim(value)) + " " + db.Str("data");
    if (tag == "TI ")
      value = ReplaceAll(joined, "||| ", "");
    else if (tag == "SO ")
      value = std::string(RTrim(joined));
    else
      value = joined;
  }
  db.Close();
  return value;
}

// A field of `rows` export lines made of pipes, blanks and letters, so that
// markers, blanks and forced line breaks meet in every way.
std::string OddLines(std::mt19937& rng, int rows) {
  const char alphabet[] = {'|', '|', '|', ' ', ' ', 'a', 'b'};
  std::string lines;
  for (int r = 0; r < rows; ++r) {
    lines += r == 0 ? "" : "   ";
    size_t length = rng() % 4 == 0 ? 150 + rng() % 200 : rng() % 60;
    for (size_t i = 0; i < length; ++i) lines += alphabet[rng() % sizeof alphabet];
    lines += "\r\n";
  }
  return lines;
}

TEST(LongFields, JoinedAsTheRulesJoinRowByRow) {
  for (unsigned seed : {1u, 2u, 3u, 4u}) {
    SCOPED_TRACE(seed);
    std::mt19937 rng(seed);
    RunHarness run;
    run.dir.Write("data.txt", "PT J\r\nTI " + OddLines(rng, 300) + "SO " + OddLines(rng, 300) +
                                  "AB " + OddLines(rng, 300) + "ER\r\n");
    IMPORT(run.ctx);
    const std::string title = JoinedByRule(run.db, "TI ");
    const std::string source = JoinedByRule(run.db, "SO ");
    const std::string abstract = JoinedByRule(run.db, "AB ");
    run.db.Use("core");
    EXPECT_EQ(run.db.Str("ti"), PadCut(title, 254));
    EXPECT_EQ(run.db.Str("so"), PadCut(source, 154));
    EXPECT_EQ(run.db.Str("ab"), abstract);
    run.db.Close();
  }
}

TEST(LongFields, MemoKeepsTheVersionsOfAnAbstractButNotOfAHugeOne) {
  {
    RunHarness run;
    run.dir.Write("data.txt", "PT J\r\nAB First row\r\n   second row\r\n   third row\r\nER\r\n");
    IMPORT(run.ctx);
    // Each version is in the memo file, each in blocks of its own.
    const std::string memo = run.dir.Read("core.dbt");
    auto count = [&](std::string_view text) {
      int n = 0;
      for (size_t at = memo.find(text); at != std::string::npos; at = memo.find(text, at + 1)) ++n;
      return n;
    };
    EXPECT_EQ(count("First row"), 3);
    EXPECT_EQ(count("second row"), 2);
    EXPECT_EQ(count("third row"), 1);
  }
  {
    // One line of 4 MB: tens of thousands of rows. Every version written
    // would come to terabytes.
    RunHarness run;
    std::string line(4 << 20, 'x');
    for (size_t i = 7; i < line.size(); i += 8) line[i] = ' ';
    run.dir.Write("data.txt", "PT J\r\nAB " + line + "\r\nER\r\n");
    IMPORT(run.ctx);
    run.db.Use("core");
    const size_t abstract = run.db.Str("ab").size();
    run.db.Close();
    EXPECT_GT(abstract, line.size());  // the line and its row-break markers
    EXPECT_LT(run.dir.Read("core.dbt").size(), abstract + (8 << 20));
  }
}

}  // namespace
}  // namespace bib
