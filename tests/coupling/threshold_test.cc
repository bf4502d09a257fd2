#include "coupling/threshold.h"

#include <gtest/gtest.h>

namespace bib {
namespace {

Number Percent(double v) { return Number::Dec(v, 1); }

TEST(ReferenceCutOff, RemovesReferencesOccurringNoMoreOftenThanTheCutOff) {
  struct Case {
    long rows;
    double threshold;
    long occurrences;
    bool removed;
  } cases[] = {
      {200, 1.0, 1, true},   {200, 1.0, 2, true},    // cut-off 2: exactly as often goes
      {200, 1.0, 3, false},                          // once more stays
      {200, 0.0, 1, false},  {200, -5.0, 1, false},  // Enter and negative remove nothing
      {29, 100.0, 29, true}, {58, 50.0, 29, true},   // no binary rounding below the count
      {70, 90.0, 63, true},  {70, 90.0, 64, false}, {1000, 0.1, 1, true},
      {1000, 0.1, 2, false}, {0, 100.0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.rows << " rows, " << c.threshold << "%, " << c.occurrences << " occurrences");
    EXPECT_EQ(ReferenceCutOff(c.rows, Percent(c.threshold)).Removes(c.occurrences), c.removed);
  }
  EXPECT_FALSE(ReferenceCutOff(200, Percent(0.0)).Applies());
  EXPECT_FALSE(ReferenceCutOff(200, Percent(-1.0)).Applies());
  EXPECT_TRUE(ReferenceCutOff(200, Percent(0.1)).Applies());
}

}  // namespace
}  // namespace bib
