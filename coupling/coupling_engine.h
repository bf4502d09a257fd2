// The coupling engine: the author-reference matrix held sparsely, and what
// the analysis draws from it.
//
// The matrix has a reference row for every distinct cited reference and a
// surname column for every author surname; most of its cells are 0, so only
// the cells above 0 are held: per reference row its columns and counts. From
// them come, per surname column, the sum and the sum of the squares of its
// counts, and per pair of columns their co-occurrence (the sum over the
// reference rows of the product of their counts) and their cosine (the
// co-occurrence over the root of the product of the two sums of squares).
// Both forms of the analysis use it: the matrix form fills its n x n tables
// from it, the pairs form streams the pairs to its files.
//
// Co-authored records (Coauthored::kSkip): a reference cited by one record
// of which a and b are both authors does not couple a with b through that
// record. The co-occurrence of a and b then counts, for each reference, only
// the products of a's counts from one record with b's counts from another:
// the classic co-occurrence less, for every reference and every citing
// record, the product of the counts that record alone gives a and b (its
// record part). The sums and sums of squares stay those of the whole
// columns, so every cosine stays between 0 and 1 (the co-occurrence only
// shrinks). The counts hold the record parts beside the rows, and the
// engine takes them off as it gathers the pairs.
//
// Sums are whole numbers held exactly: counts in 64 bits, sums of squares
// and co-occurrences in 128 bits, which no count a file can produce
// overflows. Only the cosine and the figures of the summary are floating
// point, computed from the exact sums.
//
// The pairs of a column i are gathered one column at a time: for each
// reference row of i, each column j after i in that row adds the product of
// the two counts to a dense accumulator over the columns (the usual sparse
// product of the transposed matrix with itself). A row with k columns takes
// part in k (k - 1) / 2 pairs; memory stays proportional to the cells and
// the columns, never to the pairs.
#ifndef BIBCOUPLE_COUPLING_COUPLING_ENGINE_H_
#define BIBCOUPLE_COUPLING_COUPLING_ENGINE_H_

#include <bit>
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

namespace bib {

using Count = uint64_t;
using WideCount = unsigned __int128;

// A cell of a reference row: its surname column (0-based) and its count.
struct Cell {
  int column = 0;
  Count count = 0;
};

// The author-reference matrix, row by row, holding the cells above 0.
class ReferenceCounts {
 public:
  explicit ReferenceCounts(int columns = 0) : columns_(columns) {}

  // Appends a reference row, given by its cells in ascending column order,
  // each column at most once; cells with the count 0 are left out. A row
  // without cells stands for a reference that no counted author cites.
  void AddRow(std::span<const Cell> cells);

  // Appends a record part (Coauthored::kSkip): the counts one citing record
  // alone gives a reference row, in ascending column order, each at most
  // the row's count of its column. Only parts of two columns or more take
  // anything off; the rest are left out.
  void AddRecordPart(std::span<const Cell> cells);

  int columns() const { return columns_; }
  long rows() const { return rows_; }
  // The number of cells above 0.
  size_t cells() const { return column_.size() - static_cast<size_t>(rows_); }

 private:
  friend class CouplingEngine;
  static constexpr uint32_t kRowEnd = UINT32_MAX;

  int columns_;
  long rows_ = 0;
  // The cells of every row one after the other, each row closed by an
  // entry kRowEnd (count 0).
  std::vector<uint32_t> column_;
  std::vector<Count> count_;
  // The record parts, laid out as the rows.
  std::vector<uint32_t> part_column_;
  std::vector<Count> part_count_;
};

// The cosine of two columns with the co-occurrence x and the sums of
// squares qi and qj (as doubles): x divided by the root of the product of
// qi and qj, 0 when one of them is 0. Every cosine of the analysis comes
// from here, in both forms and in the export, so that they agree to the bit.
inline double CosineOf(WideCount x, double qi, double qj) {
  const double dx = (x >> 64) == 0 ? static_cast<double>(static_cast<uint64_t>(x))
                                   : static_cast<double>(x);  // the same value, rounded once
  return qi > 0 && qj > 0 ? dx / std::sqrt(qi * qj) : 0;
}

// A column's sum divided by the root of its sum of squares, 0 when that is
// 0: the normalised column sum of the bounds of Pearson's r.
inline double NormalisedSum(WideCount sum, WideCount squares) {
  const double q = static_cast<double>(squares);
  return q > 0 ? static_cast<double>(sum) / std::sqrt(q) : 0;
}

class CouplingEngine {
 public:
  // Indexes the cells by column. `counts` must outlive the engine.
  explicit CouplingEngine(const ReferenceCounts& counts);
  explicit CouplingEngine(ReferenceCounts&&) = delete;

  int columns() const { return counts_.columns(); }
  long rows() const { return counts_.rows(); }
  WideCount Sum(int column) const { return sum_[column]; }
  WideCount SumOfSquares(int column) const { return squares_[column]; }

  // Calls emit(j, co_occurrence) for every column j after column i whose
  // co-occurrence with i is above 0, in ascending j.
  template <typename Emit>
  void PairsAfter(int i, Emit&& emit) {
    if (narrow_)
      Gather(i, narrow_acc_, emit);
    else
      Gather(i, wide_acc_, emit);
  }

  // The cosine of columns i and j with the co-occurrence x (CosineOf).
  double Cosine(int i, int j, WideCount x) const {
    return CosineOf(x, squares_double_[i], squares_double_[j]);
  }

  // Per column its NormalisedSum, for the bounds of Pearson's r.
  std::vector<double> NormalisedSums() const;

 private:
  static void IndexByColumn(const std::vector<uint32_t>& column, int columns,
                            std::vector<size_t>& start, std::vector<uint32_t>& by_column);
  template <typename Acc, typename Emit>
  void Gather(int i, std::vector<Acc>& acc, Emit& emit);
  // Hands on the sum of column j when it is above 0, and clears it.
  template <typename Acc, typename Emit>
  static void Emit1(size_t j, Acc* sums, Emit& emit) {
    if (sums[j] == 0) return;
    const WideCount x = sums[j];
    sums[j] = 0;
    emit(static_cast<int>(j), x);
  }

  const ReferenceCounts& counts_;
  std::vector<WideCount> sum_;
  std::vector<WideCount> squares_;
  // Column c's cells: by_column_[column_start_[c] .. column_start_[c + 1])
  // hold their positions in the row-by-row cells; the same for the cells of
  // the record parts.
  std::vector<size_t> column_start_;
  std::vector<uint32_t> by_column_;
  std::vector<size_t> part_start_;
  std::vector<uint32_t> part_by_column_;
  // The sums of squares as doubles, for the cosines.
  std::vector<double> squares_double_;
  // The accumulator: 64 bits wide when every sum of squares fits 64 bits,
  // since no co-occurrence exceeds the larger sum of squares of its two
  // columns; 128 bits otherwise.
  bool narrow_ = true;
  std::vector<uint64_t> narrow_acc_;
  std::vector<WideCount> wide_acc_;
};

template <typename Acc, typename Emit>
void CouplingEngine::Gather(int i, std::vector<Acc>& acc, Emit& emit) {
  const uint32_t* column = counts_.column_.data();
  const Count* count = counts_.count_.data();
  Acc* sums = acc.data();
  for (size_t k = column_start_[i]; k < column_start_[i + 1]; ++k) {
    // Row columns ascend, so the columns after i are the rest of the row.
    const size_t at = by_column_[k];
    const Acc ci = count[at];
    for (size_t q = at + 1; column[q] != ReferenceCounts::kRowEnd; ++q)
      sums[column[q]] += ci * static_cast<Acc>(count[q]);
  }
  // The record parts come off. Unsigned sums wrap, but the result, at most
  // the classic co-occurrence, is exact.
  if (!part_by_column_.empty()) {
    const uint32_t* part_column = counts_.part_column_.data();
    const Count* part_count = counts_.part_count_.data();
    for (size_t k = part_start_[i]; k < part_start_[i + 1]; ++k) {
      const size_t at = part_by_column_[k];
      const Acc ci = part_count[at];
      for (size_t q = at + 1; part_column[q] != ReferenceCounts::kRowEnd; ++q)
        sums[part_column[q]] -= ci * static_cast<Acc>(part_count[q]);
    }
  }
  // The columns reached are those with a sum above 0; a scan of the rest of
  // the accumulator, eight at a time past the zeros, is cheaper than
  // marking them in the loop above.
  const size_t n = acc.size();
  size_t j = static_cast<size_t>(i) + 1;
  for (; j < n && j % 8 != 0; ++j) Emit1(j, sums, emit);
  for (; j + 8 <= n; j += 8) {
    Acc any = 0;
    for (size_t k = 0; k < 8; ++k) any |= sums[j + k];
    if (any == 0) continue;
    for (size_t k = 0; k < 8; ++k) Emit1(j + k, sums, emit);
  }
  for (; j < n; ++j) Emit1(j, sums, emit);
}

// The sum of non-negative doubles, held exactly in fixed point (bits from
// 2^63 down to 2^-192) and rounded once at the end, so that it does not
// depend on the order of the terms: both forms of the analysis add the same
// cosines in different orders and must show the same means. Every cosine of
// two columns is at least 2^-128, so no bit of it is lost.
class ExactSum {
 public:
  void Add(double v) {
    if (!(v > 0)) return;
    // v = mantissa * 2^(place - 192): the mantissa's lowest bit at `place`.
    const uint64_t bits = std::bit_cast<uint64_t>(v);
    const int biased = static_cast<int>(bits >> 52);
    uint64_t mantissa = bits & ((uint64_t{1} << 52) - 1);
    // From 2^-192 (its lowest bit) to below 2^64 the mantissas are summed
    // per exponent, placed as Value comes; an integer sum per exponent is
    // as exact as the fixed point.
    if (biased >= kGroupedFrom && biased < kGroupedFrom + kGroups) {
      by_exponent_[biased - kGroupedFrom] += mantissa | uint64_t{1} << 52;
      return;
    }
    if (biased != 0) mantissa |= uint64_t{1} << 52;
    int place = (biased > 0 ? biased : 1) - 1075 + kFractionBits;
    if (place < 0) {  // below 2^-192: dropped
      if (place <= -64) return;
      mantissa >>= -place;
      place = 0;
    }
    AddAt(limb_, mantissa, place);
  }
  // The sum rounded to the nearest double.
  double Value() const;

 private:
  static constexpr int kFractionBits = 192;  // the lowest bit of limb_[0] is 2^-192
  // The biased exponents whose mantissas lie whole in the fixed point.
  static constexpr int kGroupedFrom = 1075 - kFractionBits;
  static constexpr int kGroups = 256;
  // Adds v * 2^place to the fixed point, modulo 2^256.
  static void AddAt(uint64_t* limbs, uint64_t v, int place) {
    const int limb = place / 64;
    if (limb >= 4) return;  // 2^64 and more: not a sum of cosines
    WideCount add = static_cast<WideCount>(v) << (place % 64);
    for (int k = limb; k < 4 && add != 0; ++k) {
      const WideCount s = static_cast<WideCount>(limbs[k]) + static_cast<uint64_t>(add);
      limbs[k] = static_cast<uint64_t>(s);
      add = (add >> 64) + (s >> 64);
    }
  }

  uint64_t limb_[4] = {0, 0, 0, 0};  // limb_[3] holds the whole part
  WideCount by_exponent_[kGroups] = {};
};

// The interval of cosine values for which Pearson's r between two columns
// is 0: with v the normalised column sums in column order and R reference
// rows, the product of the two largest and of the two smallest v, each
// divided by R. The largest and smallest are kept as two running values
// each, starting from the first two columns (0 when there are fewer), so
// one column gives 0 and 0.
struct CosineBounds {
  double lower = 0;
  double upper = 0;
};
CosineBounds PearsonZeroBounds(const std::vector<double>& normalised_sums, long rows);

// The four figures of the summary screen.
struct CouplingSummary {
  double mean_cosine = 0;    // over the n (n - 1) ordered pairs of distinct columns
  double mean_positive = 0;  // over the ordered pairs with a cosine above 0
  CosineBounds bounds;
};

// The cosines of the pairs of distinct columns, each unordered pair once,
// gathered for the means.
class CosineTally {
 public:
  void AddPair(double cosine) {
    if (cosine > 0) {
      sum_.Add(cosine);
      ++positive_;
    }
  }
  // The means over the n (n - 1) ordered pairs (each unordered pair counts
  // twice); a division by 0 gives 0.
  CouplingSummary Summary(int columns, CosineBounds bounds) const;

 private:
  ExactSum sum_;
  long long positive_ = 0;
};

// The four figures of the summary over every column of the engine, as the
// matrix form works them out from the same counts.
CouplingSummary SummaryOf(CouplingEngine& engine);

}  // namespace bib

#endif  // BIBCOUPLE_COUPLING_COUPLING_ENGINE_H_
