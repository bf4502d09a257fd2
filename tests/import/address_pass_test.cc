/*
 * Checks how the address lines of an export become rows of cs, and how the authors named in
 * brackets before an address become links in csau. The string rules are first tried alone on
 * single texts: dropping the reprint author, finding the country and the city, shortening a name.
 * The table-driven cases then run the whole pass: staged lines and author rows go in, AddressPass
 * works on the shared ctx, and both result tables are read back and compared row by row, in order.
 * A last test runs the pass twice.
 */
#include <gtest/gtest.h>

#include "import/address_rules.h"
#include "import/passes.h"
#include "tests/import/list_fixture.h"

namespace bib {
namespace {

using testing_support::ImportTablesTest;
using testing_support::Row;

// The text up to the author mark goes, then one of two equal last elements: "Natl Univ, Dept Math,
// Singapore, Singapore" ends in a single Singapore. Luxembourg is the exception and keeps both.
// The odd results are fixed here too: a comma at the very end turns into a blank, and a text of
// nothing but the author gives one blank.
TEST(AddressRules, ReprintAddressDropsAuthorAndDoubledCountry) {
  struct Case {
    std::string joined, want;
  } cases[] = {
      {"Aaa, B (reprint author), Univ X, City, Country.", "Univ X, City, Country."},
      {"Aaa, B (corresponding author), Natl Univ, Dept Math, Singapore, Singapore",
       "Natl Univ, Dept Math, Singapore"},
      {"Univ Lux, Luxembourg, Luxembourg", "Univ Lux, Luxembourg, Luxembourg"},
      // The doubled element must stand right before the last comma.
      {"Univ X, Paris, France", "Univ X, Paris, France"},
      // Without a comma the whole text counts as doubled: a blank goes first.
      {"Univ X Somewhere", " Univ X Somewhere"},
      {"Univ Luxembourg", "Univ Luxembourg"},
      {"Univ X, Oslo,", "Univ X, Oslo "},
      {"Aaa, B (reprint author)", " "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.joined);
    EXPECT_EQ(ReprintAddress(c.joined), c.want);
  }
}

// The country is what follows the last comma, without its leading blank and final full stop; a
// text without a comma is returned whole, and nothing after the comma gives an empty country. An
// ending such as "MA 02115 USA" or a bare "MA 02115" gives USA, while "London WC1E 6BT, UK" stays
// UK because only the last element counts.
TEST(AddressRules, CountryOfAnAddress) {
  struct Case {
    std::string address, country;
  } cases[] = {
      {"Univ X, Dept Y, Amsterdam, Netherlands.", "Netherlands"},
      {"Univ X, Dept Y, Boston, MA 02115 USA.", "USA"},
      {"UNIV X, DEPT Y, BOSTON, MA 02115", "USA"},
      {"Univ X, London WC1E 6BT, UK", "UK"},
      {"Univ X, Oslo, NO 0316", "USA"},  // reads as a state and ZIP code
      {"Somewhere Only.", "Somewhere Only"},
      {"Univ X,", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(CountryOf(c.address), c.country);
  }
}

TEST(AddressRules, CityElementAndShortNameKey) {
  // The city is the element before the last comma, and its leading blank is kept. With one comma
  // it is the start of the text, and with none it is empty.
  EXPECT_EQ(CityElement("Univ X, Dept Y, 1098 Amsterdam, Netherlands"), " 1098 Amsterdam");
  EXPECT_EQ(CityElement("Amsterdam, Netherlands"), "Amsterdam");
  EXPECT_EQ(CityElement("Netherlands"), "");
  // The key is in capitals and ends one letter after the comma and blank, so "Aaa, Bbb Ccc" gives
  // "AAA, B". Without the blank after the comma, no initial is left.
  EXPECT_EQ(ShortNameKey("Aaa, Bbb Ccc  "), "AAA, B");
  EXPECT_EQ(ShortNameKey("Aaa,Bbb"), "AAA");
  EXPECT_EQ(ShortNameKey("Aa"), "AA");
}

// One export, the full and short author lists, and the cs and csau rows
// the address pass leaves.
struct AddressCase {
  const char* name;
  // Each PT line begins the next record, n1, n2 and so on; an FN line before it does not count. A
  // line that begins with three blanks continues the field above it.
  std::vector<std::string> lines;
  // Names in brackets are looked up in af first; au serves as the fallback, by the short key.
  std::vector<Row> af, au;  // nr, au, aunr
  // A row from an RP line has csnr 999. The others count from 1, and start again at 1 with a
  // further C1 line, so nr and csnr together need not be unique.
  std::vector<Row> cs;      // nr, csnr, cs, country
  // afnr is the aunr of the author found, whether in af or in au.
  std::vector<Row> csau;    // nr, afnr, csnr
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of its raw
// bytes, so it has to stay in the namespace of AddressCase.
void PrintTo(const AddressCase& c, std::ostream* os) { *os << c.name; }

class AddressPassTest : public ImportTablesTest,
                        public ::testing::WithParamInterface<AddressCase> {};

TEST_P(AddressPassTest, AddressesAndLinks) {
  const AddressCase& c = GetParam();
  MakeImportTables();
  Staging(c.lines);
  Fill("af", {"nr", "au", "aunr"}, c.af);
  Fill("au", {"nr", "au", "aunr"}, c.au);

  // The pass needs the staged lines and both author lists in place, as it writes addresses and
  // links in one go.
  AddressPass(ctx);

  EXPECT_EQ(Read("cs", {"nr", "csnr", "cs", "country"}), c.cs);
  EXPECT_EQ(Read("csau", {"nr", "afnr", "csnr"}), c.csau);
}

// "Aaa, B" begins the af name "Aaa, Bbb" and so counts as found: it gets no link, and au is not
// tried either. "Hhh, Iii" stays unlinked because its key "HHH, I" differs from the stored "Hhh,
// I". Text after "|||" is joined on without a blank; outside brackets only one such join is made,
// so "Lo", "ng", "er Names" gives "Long" and a separate row. A reprint row is dropped only if a
// numbered address of its record came earlier with the same city and country.
const AddressCase kAddressCases[] = {
    {"BracketListBothAuthorsFound",
     {"FN x", "PT J", "AU Aaa, B",
      "C1 [Aaa, Bbb; Ccc, Ddd] Univ X, Dept Y, Amsterdam, Netherlands.", "ER", "PT J",
      "C1 [Aaa, Bbb] Univ Z, Paris, France."},
     {{"n1", "Aaa, Bbb", "1"}, {"n1", "Ccc, Ddd", "2"}, {"n2", "Aaa, Bbb", "1"}},
     {},
     {{"n1", "1", "Univ X, Dept Y, Amsterdam, Netherlands", "Netherlands"},
      {"n2", "1", "Univ Z, Paris, France", "France"}},
     {{"n1", "1", "1"}, {"n1", "2", "1"}, {"n2", "1", "1"}}},
    {"NameBeginningALongerFullNameCountsAsFound",
     {"PT J", "C1 [Aaa, B] Univ X, Oslo, Norway."},
     {{"n1", "Aaa, Bbb", "1"}},
     {{"n1", "AAA, B", "1"}},
     {{"n1", "1", "Univ X, Oslo, Norway", "Norway"}},
     {}},
    {"MissingNameDoesNotStopTheNext",
     {"PT J", "C1 [Zzz, Q; Ccc, Ddd] Univ X, Oslo, Norway."},
     {{"n1", "Aaa, Bbb", "1"}, {"n1", "Ccc, Ddd", "2"}},
     {},
     {{"n1", "1", "Univ X, Oslo, Norway", "Norway"}},
     {{"n1", "2", "1"}}},
    {"FallbackToShortNameInCapitalsWithOneInitial",
     {"PT J", "C1 [Eee, Fff Ggg] Univ X, Oslo, Norway.", "PT J",
      "C1 [Eee, Fff Ggg; Hhh, Iii] Univ Y, Rome, Italy."},
     {},
     {{"n1", "EEE, F", "3"}, {"n2", "EEE, F", "2"}, {"n2", "Hhh, I", "1"}},
     {{"n1", "1", "Univ X, Oslo, Norway", "Norway"}, {"n2", "1", "Univ Y, Rome, Italy", "Italy"}},
     // The second record's author is linked as well, though the first
     // record holds the same short name.
     {{"n1", "3", "1"}, {"n2", "2", "1"}}},
    {"ForcedBreaksJoinedInBracketedAddresses",
     {"PT J", "C1 [Aaa, Bbb] Univ X, Dept of Lo|||", "   ng Names, Amste|||",
      "   rdam, Netherlands.", "   Univ Y, Utrecht, Netherlands.",
      "C1 Univ Z, Leiden, Netherlands."},
     {{"n1", "Aaa, Bbb", "1"}},
     {},
     {{"n1", "1", "Univ X, Dept of Long Names, Amsterdam, Netherlands", "Netherlands"},
      {"n1", "2", "Univ Y, Utrecht, Netherlands", "Netherlands"},
      {"n1", "1", "Univ Z, Leiden, Netherlands", "Netherlands"}},
     {{"n1", "1", "1"}}},
    {"ForcedBreakWithoutBracketsJoinsOneRow",
     {"PT J", "C1 Univ X, Lo|||", "   ng|||", "   er Names, Oslo, Norway."},
     {},
     {},
     {{"n1", "1", "Univ X, Long", "Long"}, {"n1", "2", "er Names, Oslo, Norway", "Norway"}},
     {}},
    {"BracketWithoutCloseKeepsWholeText",
     {"PT J", "C1 [Aaa, Bbb Univ X, Oslo, Norway."},
     {{"n1", "Aaa, Bbb", "1"}},
     {},
     {{"n1", "1", "[Aaa, Bbb Univ X, Oslo, Norway", "Norway"}},
     {}},
    {"ReprintAuthorDropped",
     {"PT J", "RP Aaa, B (reprint author), Univ X, City, Country.", "EM a@b"},
     {},
     {},
     {{"n1", "999", "Univ X, City, Country", "Country"}},
     {}},
    {"ReprintContinuationJoinedWithBlank",
     {"PT J", "RP Aaa, B (reprint author), Univ X, Dept", "   Y, Pisa, Italy.", "   "},
     {},
     {},
     {{"n1", "999", "Univ X, Dept Y, Pisa, Italy", "Italy"}},
     {}},
    {"ReprintWithoutCommaGivesNoRowUnlessLuxembourg",
     {"PT J", "RP Univ X Somewhere", "PT J", "RP Univ Luxembourg"},
     {},
     {},
     {{"n2", "999", "Univ Luxembourg", "Univ Luxembourg"}},
     {}},
    {"SingaporeSingapore",
     {"PT J", "RP Aaa, B (reprint author), Natl Univ, Dept Math, Singapore, Singapore"},
     {},
     {},
     {{"n1", "999", "Natl Univ, Dept Math, Singapore", "Singapore"}},
     {}},
    {"UnitedStatesAddresses",
     {"PT J", "C1 Univ X, Dept Y, Boston, MA 02115 USA.", "   UNIV Z, DEPT W, AUSTIN, TX 78712",
      "   Univ V, London WC1E 6BT, UK."},
     {},
     {},
     {{"n1", "1", "Univ X, Dept Y, Boston, MA 02115 USA", "USA"},
      {"n1", "2", "UNIV Z, DEPT W, AUSTIN, TX 78712", "USA"},
      {"n1", "3", "Univ V, London WC1E 6BT, UK", "UK"}},
     {}},
    {"RepeatedReprintRemovedOnlyWithSameCityAndCountry",
     {"PT J", "C1 Univ X, Dept Y, 1098 Amsterdam, Netherlands.",
      "RP Aaa, B (reprint author), Univ X, 1098 Amsterdam, Netherlands.", "PT J",
      "C1 Univ X, Dept Y, 1098 Amsterdam, Netherlands.",
      "RP Aaa, B (reprint author), Univ X, Utrecht, Netherlands.", "PT J",
      "C1 Univ X, Dept Y, 1098 Amsterdam, Netherlands.",
      "RP Aaa, B (reprint author), Univ X, 1098 Amsterdam, Belgium.",
      // A reprint that comes before the numbered addresses is kept.
      "PT J", "RP Aaa, B (reprint author), Univ X, 1098 Amsterdam, Netherlands.",
      "C1 Univ X, Dept Y, 1098 Amsterdam, Netherlands."},
     {},
     {},
     {{"n1", "1", "Univ X, Dept Y, 1098 Amsterdam, Netherlands", "Netherlands"},
      {"n2", "1", "Univ X, Dept Y, 1098 Amsterdam, Netherlands", "Netherlands"},
      {"n2", "999", "Univ X, Utrecht, Netherlands", "Netherlands"},
      {"n3", "1", "Univ X, Dept Y, 1098 Amsterdam, Netherlands", "Netherlands"},
      {"n3", "999", "Univ X, 1098 Amsterdam, Belgium", "Belgium"},
      {"n4", "999", "Univ X, 1098 Amsterdam, Netherlands", "Netherlands"},
      {"n4", "1", "Univ X, Dept Y, 1098 Amsterdam, Netherlands", "Netherlands"}},
     {}},
};

// The case name becomes part of the test name, so it must be unique and hold only letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, AddressPassTest, ::testing::ValuesIn(kAddressCases),
                         [](const auto& info) { return std::string(info.param.name); });

class AddressPassRunTest : public ImportTablesTest {};

TEST_F(AddressPassRunTest, RunningAgainGivesTheSameRows) {
  MakeImportTables();
  Staging({"PT J", "C1 [Aaa, Bbb] Univ X, Oslo, Norway."});
  Fill("af", {"nr", "au", "aunr"}, {{"n1", "Aaa, Bbb", "1"}});
  AddressPass(ctx);
  // The second run meets the rows of the first and must still leave one address and one link, not
  // two of each.
  AddressPass(ctx);
  EXPECT_EQ(Read("cs", {"nr", "csnr"}), (std::vector<Row>{{"n1", "1"}}));
  EXPECT_EQ(Read("csau", {"nr", "afnr", "csnr"}), (std::vector<Row>{{"n1", "1", "1"}}));
}

}  // namespace
}  // namespace bib
