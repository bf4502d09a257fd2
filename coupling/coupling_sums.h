// The sums the stage COSINE draws from the author-reference matrix: per
// surname column the sum and the sum of squares of its counts, per pair of
// columns their co-occurrence (the sum over the reference rows of the
// product of their counts), and the bounds of the cosine for which Pearson's
// r is 0.
//
// Each reference row has few authors, so the sums are built from the
// non-zero cells of each row: a row with k such cells costs k * k additions,
// and the result equals the sum over every row for every pair of columns.
#ifndef BIBCOUPLE_COUPLING_COUPLING_SUMS_H_
#define BIBCOUPLE_COUPLING_COUPLING_SUMS_H_

#include <span>
#include <vector>

namespace bib {

// A cell of a reference row: its surname column (0-based) and its count.
struct Cell {
  int column = 0;
  long long count = 0;
};

class CouplingSums {
 public:
  explicit CouplingSums(int columns);

  // Adds one reference row, given by its cells with a count other than 0,
  // each column at most once.
  void AddRow(std::span<const Cell> cells);

  int columns() const { return n_; }
  long long Sum(int column) const { return sum_[column]; }
  long long SumOfSquares(int column) const { return CoOccurrence(column, column); }
  // Symmetric; on the diagonal the sum of squares.
  long long CoOccurrence(int i, int j) const {
    return i <= j ? co_[static_cast<size_t>(i) * n_ + j] : co_[static_cast<size_t>(j) * n_ + i];
  }

 private:
  int n_;
  std::vector<long long> sum_;
  std::vector<long long> co_;  // upper triangle of an n x n matrix, row-major
};

// The interval of cosine values for which Pearson's r between two columns
// is 0: with v the normalised column sums (sum / root of the sum of squares)
// in column order and R reference rows, the product of the two largest and
// of the two smallest v, each divided by R. The largest and smallest are
// kept as two running values each, starting from the first two columns (0
// when there are fewer), so one column gives 0 and 0.
struct CosineBounds {
  double lower = 0;
  double upper = 0;
};
CosineBounds PearsonZeroBounds(const std::vector<double>& normalised_sums, long rows);

}  // namespace bib

#endif  // BIBCOUPLE_COUPLING_COUPLING_SUMS_H_
