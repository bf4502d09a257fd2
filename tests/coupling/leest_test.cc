#include "coupling/leest.h"

#include <gtest/gtest.h>

namespace bib {
namespace {

TEST(CleanAuthorName, RemovesPunctuationBlanksAndWhatPrecedesTheLastDiaeresis) {
  struct Case {
    std::string name, cleaned, surname;
  } cases[] = {
      {"VAN DER BERG-SMITH, J. P.", "VANDERBERGSMITH,JP", "VANDERBERGSMITH"},
      {"O'NEIL, A", "ONEIL,A", "ONEIL"},
      {"DE SOLLA PRICE, D", "DESOLLAPRICE,D", "DESOLLAPRICE"},
      // Column padding in, no padding out.
      {"DOE, A" + std::string(74, ' '), "DOE,A", "DOE"},
      {"M\xa8LLER, K", "LLER,K", "LLER"},
      {"A\xa8"
       "B\xa8"
       "C, D",
       "C,D", "C"},
      // A 0xA8 after the comma takes the comma with it.
      {"SMITH, J\xa8K", "K", ""},
      {"-;:.'\")(!?/\\\t+ X, Y", "X,Y", "X"},
      // Nothing but removed characters before the comma.
      {"-- , A", ",A", ""},
      // Commas and other bytes stay.
      {"AT&T, B,C #1", "AT&T,B,C#1", "AT&T"},
      {"\xe9TIENNE, R", "\xe9TIENNE,R", "\xe9TIENNE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string cleaned = CleanAuthorName(c.name);
    EXPECT_EQ(cleaned, c.cleaned);
    EXPECT_EQ(SurnameOf(cleaned), c.surname);
  }
}

}  // namespace
}  // namespace bib
