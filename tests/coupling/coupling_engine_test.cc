#include "coupling/coupling_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

namespace bib {
namespace {

using Matrix = std::vector<std::vector<Count>>;  // reference rows by columns

ReferenceCounts Sparse(const Matrix& m, int columns) {
  ReferenceCounts counts(columns);
  for (const auto& row : m) {
    std::vector<Cell> cells;
    for (int c = 0; c < columns; ++c) cells.push_back({c, row[c]});  // zeros are left out
    counts.AddRow(cells);
  }
  return counts;
}

// The engine against the definition, computed cell by cell over the whole
// matrix: sums, sums of squares, the pairs with their co-occurrences (every
// pair above 0, in order, nothing else), the cosines and the summary.
TEST(CouplingEngine, RandomMatricesGiveTheSumsOfTheDefinition) {
  std::mt19937_64 random(20240917);
  for (int trial = 0; trial < 300; ++trial) {
    SCOPED_TRACE(trial);
    const int n = 1 + random() % 150;  // beyond 64 columns: several words of marks
    const int rows = random() % 40;
    // Mostly small counts; in some trials counts near 2^32 and 2^40, whose
    // sums of squares need the 128-bit sums.
    const int kind = trial % 5;
    Matrix m(rows, std::vector<Count>(n, 0));
    for (auto& row : m) {
      for (Count& cell : row) {
        if (random() % 4 != 0) continue;
        cell = kind == 3   ? (uint64_t{1} << 32) - random() % 3
               : kind == 4 ? (uint64_t{1} << 40) + random() % 1000
                           : 1 + random() % 5;
      }
    }
    ReferenceCounts counts = Sparse(m, n);
    CouplingEngine engine(counts);
    ASSERT_EQ(engine.columns(), n);
    ASSERT_EQ(engine.rows(), rows);

    CosineTally tally;
    double definition_sum = 0;
    long long definition_positive = 0;
    std::vector<double> normalised;
    for (int i = 0; i < n; ++i) {
      WideCount sum = 0, squares = 0;
      for (const auto& row : m) {
        sum += row[i];
        squares += static_cast<WideCount>(row[i]) * row[i];
      }
      ASSERT_TRUE(engine.Sum(i) == sum) << "column " << i;
      ASSERT_TRUE(engine.SumOfSquares(i) == squares) << "column " << i;
      normalised.push_back(
          squares > 0 ? static_cast<double>(sum) / std::sqrt(static_cast<double>(squares)) : 0);

      std::vector<std::pair<int, WideCount>> expected, got;
      for (int j = i + 1; j < n; ++j) {
        WideCount co = 0;
        for (const auto& row : m) co += static_cast<WideCount>(row[i]) * row[j];
        if (co != 0) expected.emplace_back(j, co);
      }
      engine.PairsAfter(i, [&](int j, WideCount x) {
        got.emplace_back(j, x);
        const double cosine = engine.Cosine(i, j, x);
        tally.AddPair(cosine);
      });
      ASSERT_TRUE(got == expected) << "column " << i;
      for (int j = 0; j < n; ++j) {
        if (j == i) continue;
        WideCount co = 0, qj = 0;
        for (const auto& row : m) {
          co += static_cast<WideCount>(row[i]) * row[j];
          qj += static_cast<WideCount>(row[j]) * row[j];
        }
        const double q = static_cast<double>(squares) * static_cast<double>(qj);
        const double cosine = q > 0 ? static_cast<double>(co) / std::sqrt(q) : 0;
        ASSERT_EQ(engine.Cosine(i, j, co), cosine);
        definition_sum += cosine;
        definition_positive += cosine > 0;
      }
    }
    EXPECT_EQ(engine.NormalisedSums(), normalised);
    CouplingSummary s = tally.Summary(n, PearsonZeroBounds(normalised, rows));
    const double cells = static_cast<double>(n) * (n - 1);
    EXPECT_NEAR(s.mean_cosine, cells > 0 ? definition_sum / cells : 0, 1e-12);
    EXPECT_NEAR(s.mean_positive, definition_positive > 0 ? definition_sum / definition_positive : 0,
                1e-12);
  }
}

// Co-authored records left out (Coauthored::kSkip), against the definition
// on random citations: per reference, the co-occurrence counts only the
// products of a's counts from one record with b's from another record; the
// sums and sums of squares are those of the whole columns. Counts near 2^40
// make the accumulator wrap on its way to the exact result.
TEST(CouplingEngine, RecordPartsLeaveOutTheCouplingOfCoauthors) {
  std::mt19937_64 random(20250101);
  for (int trial = 0; trial < 200; ++trial) {
    SCOPED_TRACE(trial);
    const int n = 1 + random() % 70, references = random() % 20, records = 1 + random() % 12;
    const Count scale = trial % 4 == 3 ? (uint64_t{1} << 40) : 1;
    // part[r][p][c]: what record p alone gives column c in reference r.
    std::vector<std::vector<std::vector<Count>>> part(
        references, std::vector<std::vector<Count>>(records, std::vector<Count>(n, 0)));
    ReferenceCounts counts(n);
    for (auto& reference : part) {
      std::vector<Count> row(n, 0);
      for (auto& record : reference) {
        if (random() % 3 != 0) continue;
        for (Count& c : record) c = random() % 5 == 0 ? (1 + random() % 3) * scale : 0;
        for (int c = 0; c < n; ++c) row[c] += record[c];
      }
      std::vector<Cell> cells;
      for (int c = 0; c < n; ++c) cells.push_back({c, row[c]});
      counts.AddRow(cells);
      for (const auto& record : reference) {
        cells.clear();
        for (int c = 0; c < n; ++c) cells.push_back({c, record[c]});
        counts.AddRecordPart(cells);
      }
    }
    CouplingEngine engine(counts);
    for (int i = 0; i < n; ++i) {
      WideCount squares = 0;
      for (const auto& reference : part) {
        WideCount x = 0;
        for (const auto& record : reference) x += record[i];
        squares += x * x;
      }
      ASSERT_TRUE(engine.SumOfSquares(i) == squares);
      std::vector<std::pair<int, WideCount>> expected, got;
      for (int j = i + 1; j < n; ++j) {
        WideCount co = 0;
        for (const auto& reference : part) {
          for (int p = 0; p < records; ++p) {
            for (int q = 0; q < records; ++q) {
              if (p != q) co += static_cast<WideCount>(reference[p][i]) * reference[q][j];
            }
          }
        }
        if (co != 0) expected.emplace_back(j, co);
      }
      engine.PairsAfter(i, [&](int j, WideCount x) { got.emplace_back(j, x); });
      ASSERT_TRUE(got == expected) << "column " << i;
    }
  }
}

// A reference without any counted author still is a reference row; cells
// with the count 0 are not held.
TEST(CouplingEngine, EmptyRowsCountAsRowsAndZeroCellsAreLeftOut) {
  ReferenceCounts counts(3);
  const std::vector<Cell> row1 = {{0, 2}, {1, 0}, {2, 1}};
  counts.AddRow(row1);
  counts.AddRow({});
  EXPECT_EQ(counts.rows(), 2);
  EXPECT_EQ(counts.cells(), 2u);
  CouplingEngine engine(counts);
  std::vector<int> partners;
  engine.PairsAfter(0, [&](int j, WideCount x) {
    partners.push_back(j);
    EXPECT_TRUE(x == 2);
  });
  EXPECT_EQ(partners, std::vector<int>{2});
  engine.PairsAfter(1, [&](int, WideCount) { ADD_FAILURE() << "column 1 has no count"; });
  EXPECT_EQ(engine.Cosine(0, 1, 0), 0.0);
}

// The worked example: DOE 1, 1 and SMITH 2, 1 over the rows X and Y.
TEST(CouplingEngine, WorkedExample) {
  ReferenceCounts counts = Sparse({{1, 2}, {1, 1}}, 2);
  CouplingEngine engine(counts);
  WideCount co = 0;
  engine.PairsAfter(0, [&](int, WideCount x) { co = x; });
  EXPECT_TRUE(co == 3);
  EXPECT_TRUE(engine.SumOfSquares(0) == 2 && engine.SumOfSquares(1) == 5);
  EXPECT_DOUBLE_EQ(engine.Cosine(0, 1, co), 3 / std::sqrt(10.0));
  CosineTally tally;
  tally.AddPair(engine.Cosine(0, 1, co));
  CouplingSummary s = tally.Summary(2, PearsonZeroBounds(engine.NormalisedSums(), 2));
  EXPECT_DOUBLE_EQ(s.mean_cosine, 3 / std::sqrt(10.0));
  EXPECT_DOUBLE_EQ(s.mean_positive, 3 / std::sqrt(10.0));
  EXPECT_DOUBLE_EQ(s.bounds.lower, 2 / std::sqrt(2.0) * 3 / std::sqrt(5.0) / 2);
}

// The sum is the exact sum rounded once: the same whatever the order of
// the terms, and right where adding up in doubles is not.
TEST(ExactSum, SumsExactlyInAnyOrder) {
  struct Case {
    std::vector<double> terms;
    double sum;
  } cases[] = {
      {{}, 0},
      {std::vector<double>(10, 0.1), 1.0000000000000000},  // in doubles 0.9999999999999999
      {{1.0, 0x1p-53, 0x1p-53}, 1 + 0x1p-52},              // in doubles 1
      {{1.0, 0x1p-53}, 1.0},                               // a tie rounds to even
      {{1.0, 0x1p-53, 0x1p-180}, 1 + 0x1p-52},             // just above the tie
      {{0x1p-128, 0x1p-128}, 0x1p-127},
      {{3e9, 0.5, 0.25}, 3000000000.75},
  };
  std::mt19937 random(7);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.terms));
    std::vector<double> terms = c.terms;
    for (int order = 0; order < 5; ++order) {
      ExactSum sum;
      for (double t : terms) sum.Add(t);
      EXPECT_EQ(sum.Value(), c.sum);
      std::shuffle(terms.begin(), terms.end(), random);
    }
  }

  // A million random cosines in two orders.
  std::vector<double> terms;
  std::uniform_real_distribution<double> unit(0, 1);
  for (int i = 0; i < 1000000; ++i) terms.push_back(unit(random) * std::pow(10.0, -(i % 9)));
  ExactSum forward, backward;
  for (double t : terms) forward.Add(t);
  for (auto it = terms.rbegin(); it != terms.rend(); ++it) backward.Add(*it);
  EXPECT_EQ(forward.Value(), backward.Value());
  long double reference = 0;
  for (double t : terms) reference += t;
  EXPECT_NEAR(forward.Value(), static_cast<double>(reference), 1e-7);
}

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
