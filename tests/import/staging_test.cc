// GENERATE's empty tables and the staging load of data2.txt into data.dbf.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/import/pass_fixture.h"

namespace bib::testing {
namespace {

using Rows2 = std::vector<std::vector<std::string>>;

class GenerateTest : public PassTest {
 protected:
  // Record length, at offset 10 of the table header.
  int RecordLength(const std::string& table) {
    std::string bytes = ReadFile(table + ".dbf");
    if (bytes.size() < 12) return -1;
    return static_cast<uint8_t>(bytes[10]) | static_cast<uint8_t>(bytes[11]) << 8;
  }
  std::string Describe(const std::string& table) {
    db_->Select(1);
    db_->Use(table);
    std::string text = std::to_string(db_->RecCount()) + ":";
    for (const ColumnInfo& c : db_->Columns()) {
      text += " " + c.name + " " + static_cast<char>(c.type) + std::to_string(c.width);
    }
    db_->Close();
    return text;
  }
};

TEST_F(GenerateTest, CreatesEveryImportTableEmpty) {
  const std::string list = "0: NR C8 AU C80 AUNR N4";
  struct Expected {
    const char* table;
    int record_length;
    std::string columns;
  };
  const std::vector<Expected> tables = {
      {"data", 214, "0: DATA C210 FIELDN C3"},
      {"au", 93, list},
      {"af", 93, list},
      {"em", 93, list},
      {"cs", 349, "0: NR C8 CSNR N6 CS C254 COUNTRY C80"},
      {"cr", 652, "0: NR C8 CR C254 RAU C254 RPY N5 JOURNALCR C40 DOI C90"},
      {"core", 2653,
       "0: NR C8 TI C254 SO C154 SE C154 LA C10 DT C50 AB M10 SN C15 PU C50 TC N6 BP C10"
       " EP C10 PG C3 J9 C40 PY C10 PD C10 VL C10 IS C5 UT C30 PM C30 RP C254 DE C254"
       " NREF N5 WC C254 SC C254 ID C254 FU C254 FX C254"},
      {"csau", 21, "0: NR C8 AFNR N6 CSNR N6"},
  };

  // Old rows of an earlier run, and an old memo file, do not survive.
  StageLines({"PT J", "AB An abstract", "ER"});
  RunCorePasses();
  ASSERT_GT(ReadFile("core.dbt").size(), 512u);

  GENERATE(*ctx_);
  for (const Expected& t : tables) {
    EXPECT_EQ(RecordLength(t.table), t.record_length) << t.table;
    EXPECT_EQ(Describe(t.table), t.columns) << t.table;
  }
  EXPECT_EQ(ReadFile("core.dbt").size(), 512u);
  EXPECT_FALSE(db_->FileExists("temp.dbf"));
}

class StagingLoadTest : public PassTest {
 protected:
  Rows2 Staging() { return Rows("data", {"fieldn", "data"}, /*keep_blanks=*/true); }
  static std::vector<std::string> Row(const std::string& tag, const std::string& text) {
    return {tag, text + std::string(210 - text.size(), ' ')};
  }
};

TEST_F(StagingLoadTest, SplitsEveryLineIntoTagAndText) {
  const std::string x = std::string(191, 'x');
  struct Case {
    const char* name;
    std::string input;
    Rows2 rows;
  };
  const std::vector<Case> cases = {
      {"five lines",
       "PT J\r\nAU Smith, J\r\nER\r\n\r\nEF\r\n",
       {Row("PT ", "J"), Row("AU ", "Smith, J"), Row("ER ", ""), Row("   ", ""), Row("EF ", "")}},
      {"empty input", "", {Row("   ", std::string(97, ' ') + "|||")}},
      {"a long line broken once",
       "PT A\r\nAB " + std::string(250, 'x') + "\r\nER\r\n",
       {Row("PT ", "A"), Row("AB ", x + "|||"), Row("   ", std::string(59, 'x')), Row("ER ", "")}},
      {"CR at the 100th byte gives an extra empty continuation row",
       std::string(99, 'y') + "\r\nER\r\n",
       {Row("yyy", std::string(96, 'y') + "|||"), Row("   ", ""), Row("ER ", "")}},
      {"0x1A at the very end is ignored", "PT A\r\nER\r\n\x1A", {Row("PT ", "A"), Row("ER ", "")}},
      {"0x1A inside a line is text", "PT \x1A\r\nER", {Row("PT ", "\x1A"), Row("ER ", "")}},
      {"two empty lines",
       "PT A\r\n\r\n\r\nER",
       {Row("PT ", "A"), Row("   ", ""), Row("   ", ""), Row("ER ", "")}},
      {"a line shorter than a tag", "PT A\r\nE\r\n", {Row("PT ", "A"), Row("E  ", "")}},
  };
  for (const Case& c : cases) {
    console_.ClearScreen();
    Stage(c.input);
    EXPECT_EQ(Staging(), c.rows) << c.name;
    EXPECT_EQ(console_.Shown(), (std::map<int, std::string>{{13, " Processing. Please wait."}}));
  }

  // A line longer than data (never prepared, but a data2.txt can hold one):
  // data takes its first 210 bytes, which then give the tag and the text.
  StageLines({"AB " + std::string(207, 'x') + "zzz", "ER"});
  EXPECT_EQ(Staging(), (Rows2{Row("AB ", std::string(207, 'x')), Row("ER ", "")}));
}

}  // namespace
}  // namespace bib::testing
