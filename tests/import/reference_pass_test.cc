// The reference pass: one cr row per reference row, with its DOI part, the
// journal guess, and the cited author and year of the second walk.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/import/pass_fixture.h"
#include "tests/support/tables.h"

namespace bib::testing {
namespace {

using Table = std::vector<std::vector<std::string>>;

class ReferencePassTest : public PassTest {
 protected:
  Table References() { return Rows("cr", {"nr", "cr", "rau", "rpy", "journalcr", "doi"}); }
  void Import(const std::vector<std::string>& lines) {
    StageLines(lines);
    RunCorePasses();
    ReferencePass(*ctx_);
  }
};

TEST_F(ReferencePassTest, EachReferenceRowGivesOneRow) {
  const std::string author = std::string(78, 'A') + " B";  // 80 characters
  const std::string long_reference = author + ", 2004, J LONG NAME, V1, DOI 10.9/long";
  struct Case {
    std::vector<std::string> rows;  // texts of the reference's rows; the test adds the tags
    std::vector<std::string> cr;    // nr, cr, rau, rpy, journalcr, doi
  };
  const std::vector<Case> cases = {
      {{"Aaa B, 1999, J INFORM SCI, V12, P34, DOI 10.1000/xyz123"},
       {"n1", "Aaa B, 1999, J INFORM SCI, V12, P34", "Aaa B", "1999", "J INFORM SCI",
        "DOI 10.1000/xyz123"}},
      {{"1999, J INFORM SCI, V12, P34"},
       {"n1", "1999, J INFORM SCI, V12, P34", "1999", "", "J INFORM SCI", ""}},
      {{"2005, NATURE"}, {"n1", "2005, NATURE", "2005", "", "NATURE", ""}},
      {{"Aaa B, 1999, 123, US"}, {"n1", "Aaa B, 1999, 123, US", "Aaa B", "1999", "PATENT", ""}},
      {{"Aaa B, 1999, P IEEE C 2001, P12"},
       {"n1", "Aaa B, 1999, P IEEE C 2001, P12", "Aaa B", "1999", "P IEEE C", ""}},
      {{"ANONYMOUS"}, {"n1", "ANONYMOUS", "", "", "", ""}},
      // The identifier on the next row is used up by the reference.
      {{"Bbb C, 2001, SCIENCE, V5, P6, DOI", " 10.1126/science.abc  "},
       {"n1", "Bbb C, 2001, SCIENCE, V5, P6", "Bbb C", "2001", "SCIENCE",
        "DOI 10.1126/science.abc"}},
      // Cut to 90; the guess and the DOI come from the whole text.
      {{long_reference},
       {"n1", author + ", 2004, J", author, "2004", "J LONG NAME", "DOI 10.9/long"}},
      // A run of three blanks ends the stored guess.
      {{"Eee F, 2003, J   X, V1"}, {"n1", "Eee F, 2003, J   X, V1", "Eee F", "2003", "J", ""}},
      // A reference split by a forced line break gives two rows.
      {{"Ddd E, 2002, J BROKEN|||", "NAME, V7"},
       {"n1", "Ddd E, 2002, J BROKEN|||", "Ddd E", "2002", "J BROKEN|||", ""}},
      {{}, {"n1", "NAME, V7", "NAME", "", "", ""}},
  };

  std::vector<std::string> lines = {"FN header", "CR Not a reference, 1999, X", "PT J"};
  Table expected;
  for (const Case& c : cases) {
    for (const std::string& row : c.rows) {
      lines.push_back((lines.back().starts_with("PT") ? "CR " : "   ") + row);
    }
    expected.push_back(c.cr);
  }
  lines.insert(lines.end(), {"NR 12", "   Not a reference, 2000, Y", "ER", "PT J", "TI No refs",
                             "ER", "PT J", "CR Zzz Y, 2010, LAST J", "   ANONYMOUS", "ER"});
  expected.push_back({"n3", "Zzz Y, 2010, LAST J", "Zzz Y", "2010", "LAST J", ""});
  expected.push_back({"n3", "ANONYMOUS", "", "", "", ""});

  Import(lines);
  Table got = References();
  ASSERT_EQ(got.size(), expected.size());
  for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], expected[i]) << "reference " << i + 1;
}

TEST_F(ReferencePassTest, DoiAnnouncedOnTheLastRowHasNoIdentifier) {
  Import({"PT J", "CR Aaa B, 1999, NATURE, DOI"});
  EXPECT_EQ(References(), (Table{{"n1", "Aaa B, 1999, NATURE", "Aaa B", "1999", "NATURE", "DOI"}}));
}

// The pass resolves its columns when it starts: a cr made without one of
// them ends the run with the box naming the column before any row is
// written, never a pass that quietly leaves that column blank.
TEST_F(ReferencePassTest, ACrWithoutAColumnOfThePassEndsTheRunNamingIt) {
  StageLines({"PT J", "CR Aaa B, 1999, NATURE", "ER"});
  RunCorePasses();
  std::vector<TestColumn> columns;
  for (const char* name : {"nr", "cr", "rau", "rpy", "doi"}) columns.push_back({name, "c", 90});
  MakeTable(*db_, "cr", columns);
  db_->CloseAll();

  EXPECT_THROW(ReferencePass(*ctx_), QuitRun);
  ASSERT_EQ(box_.shown.size(), 1u);
  EXPECT_EQ(box_.shown[0].MessageLine(), "Error DBFNTX/1003  Argument error: journalcr");
  db_->CloseAll();
  EXPECT_EQ(Rows("cr", {"nr", "cr"}), Table{});
}

}  // namespace
}  // namespace bib::testing
