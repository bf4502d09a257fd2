// The cited-reference threshold: a percentage of all cited-reference rows.
// A reference stays only when it occurs more often than the cut-off
// (rows / 100 * threshold); a threshold of 0 or less removes nothing.
// A least number of citations k is the cut-off k - 1, applied the same way.
#ifndef BIBCOUPLE_COUPLING_THRESHOLD_H_
#define BIBCOUPLE_COUPLING_THRESHOLD_H_

#include "stage/run_settings.h"
#include "tablestore/text_rules.h"

namespace bib {

class ReferenceCutOff {
 public:
  // `rows`: the number of cited-reference rows; `threshold` in percent, taken
  // at its own decimals (one, as typed in).
  ReferenceCutOff(long rows, const Number& threshold);
  // The percentage, or the least number of citations when the rule has one.
  ReferenceCutOff(long rows, const ReferenceThreshold& rule);

  // Whether the cut-off is above 0, so that references can go at all.
  bool Applies() const { return applies_; }
  // Whether a reference occurring `occurrences` times is removed. Worked in
  // whole numbers, so a count equal to the cut-off is always recognised
  // (29 rows at 100 percent: a cut-off of exactly 29, not 28.999...).
  bool Removes(long occurrences) const { return applies_ && occurrences <= occurrences_; }
  // The cut-off in occurrences: the most a removed reference occurs; 0 when
  // none can go.
  long Occurrences() const { return occurrences_; }

 private:
  bool applies_ = false;
  long occurrences_ = 0;
};

}  // namespace bib

#endif  // BIBCOUPLE_COUPLING_THRESHOLD_H_
