#include "coupling/coupling_sums.h"

#include <algorithm>

namespace bib {

CouplingSums::CouplingSums(int columns)
    : n_(columns), sum_(columns, 0), co_(static_cast<size_t>(columns) * columns, 0) {}

void CouplingSums::AddRow(std::span<const Cell> cells) {
  // Each unordered pair once (and each cell with itself), into the upper
  // triangle.
  for (size_t i = 0; i < cells.size(); ++i) {
    const Cell& a = cells[i];
    sum_[a.column] += a.count;
    for (size_t j = i; j < cells.size(); ++j) {
      const Cell& b = cells[j];
      size_t lo = std::min(a.column, b.column), hi = std::max(a.column, b.column);
      co_[lo * n_ + hi] += a.count * b.count;
    }
  }
}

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

}  // namespace bib
