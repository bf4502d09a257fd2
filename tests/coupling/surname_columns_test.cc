/*
 * Checks the order of surnames and the column names made from them. Names are cut to ten
 * characters, and one already taken gets a number from 2 upwards until it is free. The result
 * depends on the order of the list, since an earlier surname keeps the name that a later one has
 * to give up.
 */
#include "coupling/surname_columns.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace bib {
namespace {

TEST(SurnameBefore, FollowsTheBlankPaddedOrderOfTheWordList) {
  // The last surname starts with a byte above 0x7F, which must compare as unsigned to come after
  // Z.
  std::vector<std::string> surnames = {"SMITHSON",  "SMITH&CO", "SMITH", "DOE",
                                       "SMITH\x01", "Z",        "\xe9T"};
  std::sort(surnames.begin(), surnames.end(), SurnameBefore);
  // A control byte sorts before the padding blank, '&' after it.
  EXPECT_EQ(surnames, (std::vector<std::string>{"DOE", "SMITH\x01", "SMITH", "SMITH&CO", "SMITHSON",
                                                "Z", "\xe9T"}));
  // std::sort needs a strict order, so a surname must not come before itself.
  EXPECT_FALSE(SurnameBefore("DOE", "DOE"));
}

// A number takes the place of the last character only when the name is full: MARTINEZLO becomes
// MARTINEZL2, but NULL becomes NULL2. Generated names count as taken too: AAAAAAAAA0Y gets
// AAAAAAAAA2, so the real AAAAAAAAA2 after it moves on to AAAAAAAAA3. An empty name is not used,
// which leaves the bare number.
TEST(SurnameColumnNames, CutsToTenAndNumbersTheClashes) {
  struct Case {
    const char* what;
    std::vector<std::string> surnames, names;
  } cases[] = {
      {"short and long names", {"DOE", "DESOLLAPRICE", "SMITH"}, {"DOE", "DESOLLAPRI", "SMITH"}},
      {"three sharing ten characters",
       {"MARTINEZLOPEZ", "MARTINEZLORENTE", "MARTINEZLOZANO"},
       {"MARTINEZLO", "MARTINEZL2", "MARTINEZL3"}},
      {"a ten-character name and a longer one",
       {"ABCDEFGHIJ", "ABCDEFGHIJK"},
       {"ABCDEFGHIJ", "ABCDEFGHI2"}},
      {"a generated name met later by a real one",
       {"AAAAAAAAA0X", "AAAAAAAAA0Y", "AAAAAAAAA2"},
       {"AAAAAAAAA0", "AAAAAAAAA2", "AAAAAAAAA3"}},
      {"a real name in the way of a generated one",
       {"KOWALSKIA2", "KOWALSKIAA", "KOWALSKIAAB"},
       {"KOWALSKIA2", "KOWALSKIAA", "KOWALSKIA3"}},
      {"clashes are counted per beginning",
       {"PPPPPPPPPPA", "PPPPPPPPPPB", "QQQQQQQQQQA", "QQQQQQQQQQB"},
       {"PPPPPPPPPP", "PPPPPPPPP2", "QQQQQQQQQQ", "QQQQQQQQQ2"}},
      // A column name is stored ended by a NUL: no control byte is kept in
      // it, and the names so made are the ones kept apart.
      {"control bytes left out",
       {"\x01\x1f"
        "DOE",
        "NU\tLL"},
       {"DOE", "NULL"}},
      {"a NUL inside, names distinct once it is out",
       {std::string("NU\0LL", 5), std::string("NU\0LX", 5)},
       {"NULL", "NULX"}},
      {"a NUL inside, the same name once it is out",
       {std::string("\0NULL", 5), std::string("N\0ULL", 5), "NULL"},
       {"NULL", "NULL2", "NULL3"}},
      {"ten characters counted after the control bytes",
       {std::string("DESOLLA\0PRICE", 13)},
       {"DESOLLAPRI"}},
      {"nothing but control bytes",
       {std::string("\0", 1), std::string("\0\x01", 2), "DOE"},
       {"2", "3", "DOE"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(SurnameColumnNames(c.surnames), c.names);
  }
}

TEST(SurnameColumnNames, TwoDigitNumbersReplaceTwoCharacters) {
  std::vector<std::string> surnames;
  // Twelve surnames, A to L, share their first ten characters, so the one at index k > 0 gets the
  // number k + 1. Index 9 is the first with two digits and keeps eight letters, MARTINEZ10, to
  // stay within ten characters.
  for (char c = 'A'; c <= 'L'; ++c) surnames.push_back(std::string("MARTINEZLO") + c);
  std::vector<std::string> names = SurnameColumnNames(surnames);
  EXPECT_EQ(names[0], "MARTINEZLO");
  EXPECT_EQ(names[8], "MARTINEZL9");
  EXPECT_EQ(names[9], "MARTINEZ10");
  EXPECT_EQ(names[11], "MARTINEZ12");
}

}  // namespace
}  // namespace bib
