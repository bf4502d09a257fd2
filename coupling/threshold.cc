#include "coupling/threshold.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace bib {

ReferenceCutOff::ReferenceCutOff(long rows, const Number& threshold) {
  long long scale = 1;
  int decimals = std::clamp(threshold.decimals, 0, 6);
  for (int i = 0; i < decimals; ++i) scale *= 10;
  const long long scaled = std::llround(threshold.value * static_cast<double>(scale));
  applies_ = rows > 0 && scaled > 0;
  if (!applies_) return;
  // occurrences <= rows / 100 * threshold, multiplied out: the largest such
  // count is the whole part of rows * scaled / (100 * scale).
  const __int128 cut = static_cast<__int128>(rows) * scaled / (static_cast<__int128>(100) * scale);
  occurrences_ = cut > LONG_MAX ? LONG_MAX : static_cast<long>(cut);
}

ReferenceCutOff::ReferenceCutOff(long rows, const ReferenceThreshold& rule)
    : ReferenceCutOff(rows, rule.percent) {
  if (rule.min_citations > 0) {
    occurrences_ = rule.min_citations - 1;
    applies_ = rows > 0 && occurrences_ > 0;
  }
}

}  // namespace bib
