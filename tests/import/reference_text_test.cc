/*
 * Takes cited references apart as plain strings, with no table or pass involved. Two tables of
 * cases cover the journal guess and the split at the DOI. The last test feeds blank-padded text of
 * fixed width, 40 for a guess and 254 for a reference.
 */
#include "import/reference_text.h"

#include <gtest/gtest.h>

#include <vector>

namespace bib {
namespace {

TEST(JournalGuess, TakesTheSourceElementOfEachForm) {
  struct Case {
    const char* reference;
    const char* guess;
  };
  const std::vector<Case> cases = {
      {"Aaa B, 1999, J INFORM SCI, V12, P34", "J INFORM SCI"},
      {"1999, J INFORM SCI, V12, P34", "J INFORM SCI"},  // year-first: second element
      {"2005, NATURE", "NATURE"},
      {"Aaa B, 1999, 123, US", "PATENT"},               // a number as source
      {"Aaa B, 1999, P IEEE C 2001, P12", "P IEEE C"},  // trailing year dropped
      {"Aaa B, 1999, SCIENCE", "SCIENCE"},              // last element, no comma after
      {"Aaa B, 1999", ""},                              // a single blank, trimmed
      {"ANONYMOUS", ""},
      {"Aaa B,", ""},
      {"1999, ", ""},                       // year-first, nothing after
      {"1998, 2001", "PATENT"},             // year-first, number as source
      {"Aaa B, 1999, J   X, V1", "J   X"},  // inner blanks kept here
      {"Aaa B, 1999, AB 12", "AB 12"},      // last four "B 12" read 0
  };
  for (const Case& c : cases) {
    EXPECT_EQ(JournalGuess(c.reference), c.guess) << c.reference;
  }
}

TEST(SplitDoi, DropsTheCommaBeforeTheFirstDoiWord) {
  struct Case {
    const char* reference;
    const char* text;
    const char* doi;
    bool identifier_on_next_row;
  };
  // A reference without a DOI gives a single blank, not an empty text. The word is found by its
  // letters alone, so DOIT splits as well.
  const std::vector<Case> cases = {
      {"Aaa B, 1999, J INFORM SCI, V12, P34, DOI 10.1000/xyz123",
       "Aaa B, 1999, J INFORM SCI, V12, P34", "DOI 10.1000/xyz123", false},
      {"Aaa B, 1999, NATURE", "Aaa B, 1999, NATURE", " ", false},
      {"Aaa B, 1999, NATURE, DOI", "Aaa B, 1999, NATURE", "DOI", true},
      {"A, 2000, X, DOI 10.1/a, DOI", "A, 2000, X", "DOI 10.1/a, DOI", true},
      {"A, 2000, X, DOI 10.1/a, DOI 10.2/b", "A, 2000, X", "DOI 10.1/a, DOI 10.2/b", false},
      {"A, 2000, DOIT", "A, 2000", "DOIT", false},
  };
  for (const Case& c : cases) {
    DoiSplit split = SplitDoi(c.reference);
    EXPECT_EQ(split.text, c.text) << c.reference;
    EXPECT_EQ(split.doi, c.doi) << c.reference;
    // The end of the reference decides here: a closing DOI counts even when an earlier one has its
    // identifier.
    EXPECT_EQ(DoiIdentifierOnNextRow(c.reference), c.identifier_on_next_row) << c.reference;
  }
}

TEST(StoredReference, ShortensTheGuessAndReadsAuthorAndYear) {
  const std::string padded = PadCut("J INFORM SCI", 40);
  // The cut falls after the first blank of a run of three, so 13 of the 40 characters stay.
  EXPECT_EQ(ShortenJournal(padded), "J INFORM SCI ");
  EXPECT_EQ(ShortenJournal("ABC   DEF" + std::string(31, ' ')), "ABC ");
  // Only two blanks follow the 38 letters, too few for a run, so nothing is cut.
  EXPECT_EQ(ShortenJournal(PadCut(std::string(38, 'J'), 40)), PadCut(std::string(38, 'J'), 40));

  auto ay = ReadCitedAuthorYear(PadCut("Aaa B, 1999, J INFORM SCI", 254));
  ASSERT_TRUE(ay.has_value());
  EXPECT_EQ(ay->author, "Aaa B");
  ASSERT_TRUE(ay->year.has_value());
  EXPECT_EQ(ay->year->value, 1999);

  // The year is read from the four characters after the first comma and blank. When they are no
  // number, the author is still given.
  ay = ReadCitedAuthorYear(PadCut("1999, J INFORM SCI, V12", 254));
  ASSERT_TRUE(ay.has_value());
  EXPECT_EQ(ay->author, "1999");
  EXPECT_FALSE(ay->year.has_value());  // "J IN"

  // Without a comma there is no result at all, not even an author.
  EXPECT_FALSE(ReadCitedAuthorYear(PadCut("ANONYMOUS", 254)).has_value());
}

}  // namespace
}  // namespace bib
