#include "coupling/coupling_engine.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <stdexcept>

#include "tablestore/text_rules.h"

namespace bib {

void ReferenceCounts::AddRow(std::span<const Cell> cells) {
  for (const Cell& cell : cells) {
    if (cell.count == 0) continue;
    column_.push_back(static_cast<uint32_t>(cell.column));
    count_.push_back(cell.count);
  }
  column_.push_back(kRowEnd);
  count_.push_back(0);
  ++rows_;
  // The engine refers to a cell by a 32-bit position.
  if (column_.size() >= kRowEnd) throw std::length_error("too many cells for the coupling");
}

void ReferenceCounts::AddRecordPart(std::span<const Cell> cells) {
  int columns = 0;
  for (const Cell& cell : cells) columns += cell.count != 0 ? 1 : 0;
  if (columns < 2) return;
  for (const Cell& cell : cells) {
    if (cell.count == 0) continue;
    part_column_.push_back(static_cast<uint32_t>(cell.column));
    part_count_.push_back(cell.count);
  }
  part_column_.push_back(kRowEnd);
  part_count_.push_back(0);
  if (part_column_.size() >= kRowEnd) throw std::length_error("too many cells for the coupling");
}

// Indexes the cells of `column` (rows closed by kRowEnd) by column: the
// positions of column c's cells are by_column[start[c] .. start[c + 1]).
void CouplingEngine::IndexByColumn(const std::vector<uint32_t>& column, int columns,
                                   std::vector<size_t>& start, std::vector<uint32_t>& by_column) {
  start.assign(static_cast<size_t>(columns) + 1, 0);
  for (uint32_t c : column) {
    if (c != ReferenceCounts::kRowEnd) ++start[c + 1];
  }
  for (size_t c = 0; c + 1 < start.size(); ++c) start[c + 1] += start[c];
  by_column.resize(start.back());
  std::vector<size_t> next(start.begin(), start.end() - 1);
  for (size_t p = 0; p < column.size(); ++p) {
    if (column[p] != ReferenceCounts::kRowEnd)
      by_column[next[column[p]]++] = static_cast<uint32_t>(p);
  }
}

CouplingEngine::CouplingEngine(const ReferenceCounts& counts)
    : counts_(counts), sum_(counts.columns(), 0), squares_(counts.columns(), 0) {
  const std::vector<uint32_t>& column = counts.column_;
  const std::vector<Count>& count = counts.count_;
  for (size_t p = 0; p < column.size(); ++p) {
    const uint32_t c = column[p];
    if (c == ReferenceCounts::kRowEnd) continue;
    sum_[c] += count[p];
    squares_[c] += static_cast<WideCount>(count[p]) * count[p];
  }
  IndexByColumn(column, counts.columns(), column_start_, by_column_);
  if (!counts.part_column_.empty())
    IndexByColumn(counts.part_column_, counts.columns(), part_start_, part_by_column_);

  for (WideCount q : squares_) {
    narrow_ = narrow_ && (q >> 64) == 0;
    squares_double_.push_back(static_cast<double>(q));
  }
  if (narrow_)
    narrow_acc_.assign(sum_.size(), 0);
  else
    wide_acc_.assign(sum_.size(), 0);
}

std::vector<double> CouplingEngine::NormalisedSums() const {
  std::vector<double> v;
  v.reserve(sum_.size());
  for (size_t c = 0; c < sum_.size(); ++c) v.push_back(NormalisedSum(sum_[c], squares_[c]));
  return v;
}

// ---- ExactSum ---------------------------------------------------------------

double ExactSum::Value() const {
  // The sums per exponent placed in a copy of the fixed point.
  uint64_t limbs[4] = {limb_[0], limb_[1], limb_[2], limb_[3]};
  for (int g = 0; g < kGroups; ++g) {
    const WideCount sum = by_exponent_[g];
    if (sum == 0) continue;
    const int place = g + kGroupedFrom - 1075 + kFractionBits;
    AddAt(limbs, static_cast<uint64_t>(sum), place);
    AddAt(limbs, static_cast<uint64_t>(sum >> 64), place + 64);
  }
  int top = 3;
  while (top >= 0 && limbs[top] == 0) --top;
  if (top < 0) return 0;
  // The 64 bits from the highest one bit down, the bits below it folded
  // into the lowest as a sticky bit, so the conversion rounds once and
  // correctly.
  const int lead = __builtin_clzll(limbs[top]);
  uint64_t bits = limbs[top] << lead;
  bool sticky = false;
  if (top > 0) {
    if (lead > 0) bits |= limbs[top - 1] >> (64 - lead);
    sticky = (limbs[top - 1] << lead) != 0;
    for (int k = top - 2; k >= 0; --k) sticky = sticky || limbs[k] != 0;
  }
  const int exponent = top * 64 - lead - kFractionBits;  // of the lowest of the 64 bits
  return std::ldexp(static_cast<double>(bits | (sticky ? 1 : 0)), exponent);
}

// ---- Summary ---------------------------------------------------------------

CosineBounds PearsonZeroBounds(const std::vector<double>& normalised_sums, long rows) {
  double l1 = 0, l2 = 0, s1 = 0, s2 = 0;
  for (size_t c = 0; c < normalised_sums.size(); ++c) {
    double v = normalised_sums[c];
    if (c == 0) {
      l1 = s1 = v;
    } else if (c == 1) {
      l2 = s2 = v;
    } else {
      // The smaller of the two largest gives way (the first on a tie), and
      // the larger of the two smallest (the second on a tie).
      double& smaller = l2 < l1 ? l2 : l1;
      if (v > smaller) smaller = v;
      double& larger = s1 > s2 ? s1 : s2;
      if (v < larger) larger = v;
    }
  }
  CosineBounds bounds;
  if (rows != 0) {
    bounds.upper = l1 * l2 / rows;
    bounds.lower = s1 * s2 / rows;
  }
  return bounds;
}

CouplingSummary CosineTally::Summary(int columns, CosineBounds bounds) const {
  // Each unordered pair stands for two cells off the diagonal; doubling a
  // double is exact. The sum of the positive cosines is the sum of all.
  const double sum = 2 * sum_.Value();
  const Number n = Number::Int(columns);
  CouplingSummary s;
  // Only the values are kept, so the decimals of the quotients matter not.
  s.mean_cosine = Quotient(Number::Dec(sum, 6), n * Number::Int(columns - 1), 6).value;
  s.mean_positive =
      Quotient(Number::Dec(sum, 6), Number::Int(static_cast<double>(2 * positive_)), 6).value;
  s.bounds = bounds;
  return s;
}

CouplingSummary SummaryOf(CouplingEngine& engine) {
  CosineTally tally;
  for (int i = 0; i < engine.columns(); ++i)
    engine.PairsAfter(i, [&](int j, WideCount x) { tally.AddPair(engine.Cosine(i, j, x)); });
  return tally.Summary(engine.columns(), PearsonZeroBounds(engine.NormalisedSums(), engine.rows()));
}

}  // namespace bib
