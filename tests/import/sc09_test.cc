#include "import/sc09.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "import/passes.h"
#include "list_fixture.h"

namespace bib {
namespace {

using testing_support::ImportTablesTest;
using testing_support::Row;

TEST(Categories, InStrictlyAscendingByteOrder) {
  // Row order and index order of wc10 agree only so.
  EXPECT_TRUE(std::adjacent_find(kCategories.begin(), kCategories.end(),
                                 [](std::string_view a, std::string_view b) {
                                   return !TextLess(a, b);
                                 }) == kCategories.end());
  EXPECT_EQ(kCategories.front(), "ACOUSTICS");
  EXPECT_EQ(kCategories[21], "BUSINESS");
  EXPECT_EQ(kCategories[222], "WOMEN'S STUDIES");
  EXPECT_EQ(kCategories.back(), "ZOOLOGY");
}

TEST(BatchLine, FieldsOfOneRecord) {
  struct Case {
    BatchFields fields;
    std::string line;
  } cases[] = {
      {{"Journal of Aaa   ", "J AAA", "2009 ", "60  ", "348 ", "Aaa, BC   ", "n1      "},
       "journal of aaa|2009|60|348|aaa bc|n1|"},
      {{"Science & Society", "SCI SOC  ", "2001", "6", "1", "Bbb, Ccc, D", "n2"},
       "sci soc|2001|6|1|bbb ccc d|n2|"},
      {{"Journal of Aaa", "", "", "60", "348", "", "n7"}, "journal of aaa||60|348||n7|"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(BatchLine(c.fields), c.line);
  }
}

class SC09Test : public ImportTablesTest {
 protected:
  void SetUp() override {
    MakeImportTables();
    MakeTable("wc", {{"nr", "c", 8}, {"wc", "c", 60}, {"wcnr", "n", 4}});
  }

  // The bytes of wc10.vec for these counts, in category order.
  static std::string VectorFile(const std::vector<std::string>& counts) {
    std::string vec = "\r\n*Vertices 224";
    for (const std::string& c : counts) vec += "\r\n" + c;
    return vec + "\r\n\x1a";
  }
};

TEST_F(SC09Test, EmptyCategoryListGivesZeroCounts) {
  SC09(ctx);

  const std::vector<Row> rows = Read("wc10", {"sc", "number"});
  ASSERT_EQ(rows.size(), kCategories.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i], (Row{std::string(kCategories[i]), "0"}));
  }
  EXPECT_EQ(FileBytes("wc10.vec"), VectorFile(std::vector<std::string>(kCategories.size(), "0")));
  EXPECT_TRUE(FileThere("sc.ntx"));
}

TEST_F(SC09Test, CountsByTheBeginningOfACategoryName) {
  Fill("wc", {"nr", "wc"},
       {{"n1", "Information Science & Library Science"},
        {"n1", "ZOOLOGY"},
        {"n1", "Zoology"},  // the same category twice in one record
        {"n2", "Zoology"},
        {"n2", "CHEMISTRY"},  // only the beginning of listed names
        {"n2", "Business"},
        {"n3", "Underwater Basket Weaving"},
        {"n3", ""}});

  SC09(ctx);

  std::vector<std::string> want(kCategories.size(), "0");
  auto at = [](std::string_view name) {
    return std::find(kCategories.begin(), kCategories.end(), name) - kCategories.begin();
  };
  want[at("INFORMATION SCIENCE & LIBRARY SCIENCE")] = "1";
  want[at("ZOOLOGY")] = "3";
  want[at("CHEMISTRY, ANALYTICAL")] = "1";
  want[at("BUSINESS")] = "1";
  EXPECT_EQ(FileBytes("wc10.vec"), VectorFile(want));
  std::vector<std::string> stored;
  for (const Row& row : Read("wc10", {"number"})) stored.push_back(row[0]);
  EXPECT_EQ(stored, want);
}

TEST_F(SC09Test, BatchFileOneLinePerRecordWithItsFirstAuthor) {
  Fill("core", {"nr", "so", "j9", "py", "vl", "bp"},
       {{"n1", "Journal of Aaa", "J AAA", "2009", "60", "348"},
        {"n2", "Science & Society", "SCI SOC", "2001", "6", "1"},
        {"n7", "Journal of Aaa", "", "", "60", "348"}});
  // Rows of one record keep their append order under the record key.
  Fill("au", {"nr", "au", "aunr"},
       {{"n2", "Ddd, E", "1"},
        {"n1", "Aaa, BC", "1"},
        {"n2", "Fff, G", "2"},
        {"n1", "Ccc, D", "2"}});

  SC09(ctx);

  EXPECT_EQ(FileBytes("batch.txt"),
            "\r\njournal of aaa|2009|60|348|aaa bc|n1|"
            "\r\nsci soc|2001|6|1|ddd e|n2|"
            "\r\njournal of aaa||60|348||n7|\x1a");
}

}  // namespace
}  // namespace bib
