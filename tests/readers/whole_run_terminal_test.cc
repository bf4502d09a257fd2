// A whole run on the example in a real terminal, typed as a user would: a
// key for each intro screen, the threshold 1.5, and the summary screen that
// stays in the terminal after the program has ended, its figures agreeing
// with the tables of the same run. Skipped where tmux is not installed.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "tablestore/text_rules.h"
#include "tests/readers/store_view.h"
#include "tests/support/files.h"
#include "tests/support/run_binary.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/tmux.h"

namespace bib::testing {
namespace {

// A figure of the summary screen: three decimals, no leading blanks.
std::string Figure(double v) { return std::string(LTrim(FormatNumber(v, 6, 3))); }

// The four summary lines, worked out from the tables the run left: the
// means over the cells of cosine.dbf off the diagonal, and the interval of
// Pearson's r = 0 from the normalised column sums of matrix.dbf (column sum
// over the root of the sum of squares; the products of the two largest and
// of the two smallest, over the number of reference rows).
std::vector<std::string> SummaryFromTables(const std::string& dir) {
  StoreTable cosine = ReadWithStore(dir, "cosine");
  double sum = 0, positive = 0;
  long cells = 0, positives = 0;
  for (size_t i = 0; i < cosine.records.size(); ++i)
    for (size_t j = 0; j < cosine.columns.size(); ++j) {
      if (i == j) continue;
      double c = cosine.records[i].number[j];
      sum += c;
      ++cells;
      if (c > 0) positive += c, ++positives;
    }

  StoreTable matrix = ReadWithStore(dir, "matrix");
  std::vector<double> v;
  for (size_t j = 0; j < matrix.columns.size(); ++j) {
    double s = 0, q = 0;
    for (const StoreRecord& r : matrix.records) s += r.number[j], q += r.number[j] * r.number[j];
    v.push_back(s / std::sqrt(q));
  }
  std::sort(v.begin(), v.end());
  double rows = static_cast<double>(matrix.records.size());
  size_t n = v.size();
  return {
      "     The mean of the cosine of the lower triangle is  :  " + Figure(sum / cells),
      "     but when the zeros are not included (cosine > 0) :  " + Figure(positive / positives),
      "     Pearson's r = 0 for  " + Figure(v[0] * v[1] / rows) + " < cosine < " +
          Figure(v[n - 1] * v[n - 2] / rows),
      "     (Doumar & Harvenik, JASIST, 2009.)",
  };
}

TEST(WholeRunInATerminal, IntroScreensThresholdAndTheSummaryThatStays) {
  if (!Tmux::Available()) GTEST_SKIP() << "tmux is not installed";
  ScratchDir dir;
  dir.Write("data.txt", ReadFile(std::string(BIB_SOURCE_DIR) + "/examples/data.txt"));
  Tmux tmux(dir.path());
  ASSERT_TRUE(tmux.WaitForRow(0, "$"));
  tmux.Type(std::string("clear; ") + BinaryPath() + "; echo exit=$?");
  tmux.Press("Enter");

  ASSERT_TRUE(tmux.WaitForRow(12, "Any key >"));  // the intro screen
  tmux.Type("x");
  ASSERT_TRUE(tmux.WaitForRow(16, "Any key >"));  // the import stage's intro
  EXPECT_EQ(tmux.Screen()[13],
            "The program uses a lot of diskspace which is given free thereafter.");
  tmux.Type("x");
  ASSERT_TRUE(tmux.WaitForRow(
      16, "          Specify threshold as a percentage level to be included           0.0"));
  // A digit after the point fills the field's last position, which ends the
  // input without Enter.
  tmux.Type("1.5");

  ASSERT_TRUE(tmux.WaitForRow(15, "exit=0"));
  std::vector<std::string> screen = tmux.Screen();
  std::vector<std::string> want = SummaryFromTables(dir.path());
  EXPECT_EQ(screen[10], want[0]);
  EXPECT_EQ(screen[11], want[1]);
  EXPECT_EQ(screen[12], "");
  EXPECT_EQ(screen[13], want[2]);
  EXPECT_EQ(screen[14], want[3]);
  for (int row = 0; row < 10; ++row) EXPECT_EQ(screen[row], "") << "row " << row;

  // 1.5 % of the example's 92 reference rows is 1.38: the 8 references cited
  // once go, 24 of the 32 distinct references stay.
  EXPECT_EQ(ReadWithStore(dir.path(), "matrix").records.size(), 24u);
}

}  // namespace
}  // namespace bib::testing
