/*
 * Compares the sums built from sparse rows with sums worked out cell by cell on small random
 * matrices, whose fixed seed lets a failing trial be repeated. A table of cases then checks the
 * cosine bounds taken from values and a row count.
 */
#include "coupling/coupling_sums.h"

#include <gtest/gtest.h>

#include <random>

namespace bib {
namespace {

// The co-occurrence of every pair of columns summed over every row, as
// defined, against the sums built from the non-zero cells of each row.
TEST(CouplingSums, SparseRowsGiveTheSumsOfTheDefinition) {
  std::mt19937 random(20240917);
  for (int trial = 0; trial < 200; ++trial) {
    int n = 1 + random() % 12;
    int rows = 1 + random() % 30;
    std::vector<std::vector<long long>> m(rows, std::vector<long long>(n));
    for (auto& row : m)
      for (long long& cell : row) cell = random() % 3 == 0 ? random() % 5 : 0;

    CouplingSums sums(n);
    for (const auto& row : m) {
      std::vector<Cell> cells;
      for (int c = 0; c < n; ++c)
        if (row[c] != 0) cells.push_back({c, row[c]});
      // AddRow gets the cells in no column order, so the sums must not rely on one; a row of zeros
      // arrives as an empty list.
      std::shuffle(cells.begin(), cells.end(), random);
      sums.AddRow(cells);
    }
    for (int i = 0; i < n; ++i) {
      long long sum = 0;
      for (const auto& row : m) sum += row[i];
      ASSERT_EQ(sums.Sum(i), sum) << "trial " << trial;
      for (int j = 0; j < n; ++j) {
        long long co = 0;
        for (const auto& row : m) co += row[i] * row[j];
        ASSERT_EQ(sums.CoOccurrence(i, j), co) << "trial " << trial << " cell " << i << "," << j;
      }
    }
  }
}

// Both products are divided by the rows: 1, 3, 2 over 10 rows give 1 * 2 / 10 = 0.2 and 3 * 2 / 10
// = 0.6. Equal values count separately, and fewer than two values give 0 for both bounds.
TEST(PearsonZeroBounds, ProductsOfTheTwoLargestAndTwoSmallestOverTheRows) {
  struct Case {
    std::vector<double> v;
    long rows;
    double lower, upper;
  } cases[] = {
      {{1.0, 3.0, 2.0}, 10, 0.2, 0.6},
      {{2.0, 1.0, 3.0, 0.5}, 10, 0.05, 0.6},
      {{4.0, 1.0, 1.0, 4.0}, 2, 0.5, 8.0},
      {{1.5, 2.5}, 5, 0.75, 0.75},
      {{3.0}, 1, 0.0, 0.0},
      {{}, 1, 0.0, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.v));
    CosineBounds b = PearsonZeroBounds(c.v, c.rows);
    EXPECT_DOUBLE_EQ(b.lower, c.lower);
    EXPECT_DOUBLE_EQ(b.upper, c.upper);
  }
}

}  // namespace
}  // namespace bib
