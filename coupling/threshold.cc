#include "coupling/threshold.h"

#include <algorithm>
#include <cmath>

namespace bib {

ReferenceCutOff::ReferenceCutOff(long rows, const Number& threshold) : rows_(rows), scale_(1) {
  int decimals = std::clamp(threshold.decimals, 0, 6);
  for (int i = 0; i < decimals; ++i) scale_ *= 10;
  scaled_ = std::llround(threshold.value * static_cast<double>(scale_));
}

bool ReferenceCutOff::Removes(long occurrences) const {
  if (!Applies()) return false;
  // occurrences <= rows / 100 * threshold, multiplied out.
  __int128 left = static_cast<__int128>(occurrences) * 100 * scale_;
  __int128 right = static_cast<__int128>(rows_) * scaled_;
  return left <= right;
}

}  // namespace bib
