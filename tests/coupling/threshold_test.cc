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

// The cut-off in occurrences, for the account of a run; a least number of
// citations k removes what occurs k - 1 times or less.
TEST(ReferenceCutOff, CutOffInOccurrencesForAPercentageOrALeastNumberOfCitations) {
  struct Case {
    long rows;
    ReferenceThreshold rule;
    long cut_off;
    bool applies;
  } cases[] = {
      {200, Percent(1.0), 2, true},
      {201, Percent(1.0), 2, true},
      {199, Percent(1.0), 1, true},
      {200, Percent(0.1), 0, true},  // goes on, removes none
      {200, Percent(-1.0), 0, false},
      {29, Percent(100.0), 29, true},
      {200, ReferenceThreshold::AtLeast(3), 2, true},
      {200, ReferenceThreshold::AtLeast(1), 0, false},
      {0, ReferenceThreshold::AtLeast(3), 2, false},
  };
  for (const Case& c : cases) {
    ReferenceCutOff cut(c.rows, c.rule);
    SCOPED_TRACE(::testing::Message() << c.rows << " rows, " << c.rule.percent.value
                                      << "%, at least " << c.rule.min_citations);
    EXPECT_EQ(cut.Occurrences(), c.cut_off);
    EXPECT_EQ(cut.Applies(), c.applies);
    if (c.cut_off > 0) {
      EXPECT_EQ(cut.Removes(c.cut_off), c.applies);
    }
    EXPECT_FALSE(cut.Removes(c.cut_off + 1));
  }
}

}  // namespace
}  // namespace bib
