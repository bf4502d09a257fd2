// The core passes: one core row per record, its single-row and joined
// fields, and the au, af and em lists.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/import/pass_fixture.h"

namespace bib::testing {
namespace {

using Table = std::vector<std::vector<std::string>>;

std::string Padded(const std::string& text, size_t width = 210) {
  return text + std::string(width - text.size(), ' ');
}

class CorePassesTest : public PassTest {};

TEST_F(CorePassesTest, SingleRowFieldsAndRecordKeys) {
  StageLines({
      "FN Clarivate Analytics Web of Science",  // header rows belong to no record
      "VR 1.0",
      "TC 99",
      "PT J",
      "TI First",
      "TC 12",
      "NR  35",
      "LA English",
      "   continued",  // pass 1 reads tag rows only
      "DE kw1; kw2",
      "   kw3",
      "RP Reprint part one|||",
      "   and two",
      "PY 2001",
      "PY 2002",  // the last tag row wins
      "ER",
      "PT J",  // no fields at all
      "ER",
      "PT B",
      "TI Third",
      "TC abc",
      "ER",
  });
  RunCorePasses();
  EXPECT_EQ(Rows("core", {"nr", "ti", "tc", "nref", "la", "de", "rp", "py"}),
            (Table{
                {"n1", "First", "12", "35", "English", "kw1; kw2", "Reprint part one", "2002"},
                {"n2", "", "0", "0", "", "", "", ""},
                {"n3", "Third", "0", "0", "", "", "", ""},
            }));
}

TEST_F(CorePassesTest, TagHoldingPtElsewhereStartsTheFirstRecord) {
  // Both passes start after " PT", so the title of each record stays in its row.
  StageLines({"FN x", " PT odd", "TI A", "PT J", "TI B", "ER"});
  RunCorePasses();
  EXPECT_EQ(Rows("core", {"nr", "ti"}), (Table{{"n1", "A"}, {"n2", "B"}}));
}

TEST_F(CorePassesTest, MultiRowFieldsAreJoinedInStepWithCore) {
  const std::string s100(100, 'S'), t69(69, 'T'), a150(150, 'a'), b150(150, 'b');
  StageLines({
      "PT J",
      "TI A title of two",
      "   export lines",
      "SO SOURCE ONE|||",
      "   PART TWO",
      "AB First abstract piece|||",
      "   second piece",
      "SC Area one",
      "   Area two",
      "WC Cat|||",
      "   egory",
      "C1 An address",
      "   not joined to anything",
      "ER",
      "PT J",
      "PT J",  // two adjacent PT rows: an empty record
      "TI Broken tit|||",
      "   le here",
      "AB One row abstract",
      "ER",
      "PT J",
      "SO " + s100,
      "   " + t69,
      "TI " + a150,
      "   " + b150,
      "AB Ends in an empty row",
      "",
      "ER",
  });
  RunCorePasses();
  EXPECT_EQ(
      Rows("core", {"nr", "ti", "so", "sc", "wc"}),
      (Table{
          {"n1", "A title of two export lines", "SOURCE ONE||| PART TWO", "Area one Area two",
           "Cat||| egory"},
          {"n2", "", "", "", ""},
          {"n3", "Broken title here", "", "", ""},
          {"n4", (a150 + " " + b150).substr(0, 254), (s100 + " " + t69).substr(0, 154), "", ""},
      }));
  // The abstract keeps its markers and the blanks that pad its last row.
  EXPECT_EQ(Rows("core", {"ab"}, /*keep_blanks=*/true),
            (Table{
                {"First abstract piece||| " + Padded("second piece")},
                {""},
                {Padded("One row abstract")},
                {"Ends in an empty row" + std::string(211, ' ')},
            }));
  EXPECT_EQ(console_.Shown(), (std::map<int, std::string>{{14, " Processing. Please wait."}}));
}

TEST_F(CorePassesTest, NameListsNumberTheRowsOfEachField) {
  const std::string long_mail = "a@b.c; " + std::string(90, 'd');
  StageLines({
      "FN header",
      "AU Header, H",  // before the first record: no list row
      "PT J",
      "AU Smith, J",
      "   Jones, K",
      "   Brown, L",
      "AF Smith, John",
      "TI Title",
      "AU Again, A",  // a second AU field restarts at 1
      "EM " + long_mail,
      "ER",
      "PT J",
      "AU Next, N",
      "AU",
      "ER",
  });
  RunCorePasses();
  EXPECT_EQ(Rows("au", {"nr", "au", "aunr"}), (Table{
                                                  {"n1", "Smith, J", "1"},
                                                  {"n1", "Jones, K", "2"},
                                                  {"n1", "Brown, L", "3"},
                                                  {"n1", "Again, A", "1"},
                                                  {"n2", "Next, N", "1"},
                                                  {"n2", "", "1"},
                                              }));
  EXPECT_EQ(Rows("af", {"nr", "au", "aunr"}), (Table{{"n1", "Smith, John", "1"}}));
  EXPECT_EQ(Rows("em", {"nr", "au", "aunr"}), (Table{{"n1", long_mail.substr(0, 80), "1"}}));
  EXPECT_TRUE(db_->FileExists("au.ntx"));
}

TEST_F(CorePassesTest, WithoutAnyPtRowCoreAndListsStayEmpty) {
  StageLines({"FN x", "AU Smith, J", "TI T", "ER"});
  RunCorePasses();
  EXPECT_TRUE(Rows("core", {"nr"}).empty());
  EXPECT_TRUE(Rows("au", {"nr"}).empty());
}

}  // namespace
}  // namespace bib::testing
