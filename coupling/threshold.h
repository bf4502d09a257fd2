// The cited-reference threshold: a percentage of all cited-reference rows.
// A reference stays only when it occurs more often than the cut-off
// (rows / 100 * threshold); a threshold of 0 or less removes nothing.
#ifndef BIBCOUPLE_COUPLING_THRESHOLD_H_
#define BIBCOUPLE_COUPLING_THRESHOLD_H_

#include "tablestore/text_rules.h"

namespace bib {

class ReferenceCutOff {
 public:
  // `rows`: the number of cited-reference rows; `threshold` in percent, taken
  // at its own decimals (one, as typed in).
  ReferenceCutOff(long rows, const Number& threshold);

  // Whether the cut-off is above 0, so that references can go at all.
  bool Applies() const { return rows_ > 0 && scaled_ > 0; }
  // Whether a reference occurring `occurrences` times is removed. Worked in
  // whole numbers, so a count equal to the cut-off is always recognised
  // (29 rows at 100 percent: a cut-off of exactly 29, not 28.999...).
  bool Removes(long occurrences) const;

 private:
  long rows_;
  long long scaled_;  // threshold * 10^decimals, rounded
  long long scale_;   // 10^decimals
};

}  // namespace bib

#endif  // BIBCOUPLE_COUPLING_THRESHOLD_H_
