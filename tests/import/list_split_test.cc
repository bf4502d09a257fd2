#include <gtest/gtest.h>

#include "import/list_rules.h"
#include "import/passes.h"
#include "tests/import/list_fixture.h"

namespace bib {
namespace {

using testing_support::ImportTablesTest;
using testing_support::Row;

TEST(SplitList, ElementsOfAStoredValue) {
  struct Case {
    std::string value;
    std::vector<std::string_view> elements;
  } cases[] = {
      {"Aaa; Bbb ccc; Ddd" + std::string(20, ' '), {"Aaa", "Bbb ccc", "Ddd"}},
      {"Aaa   ", {"Aaa"}},
      {"      ", {}},
      {"", {}},
      {" Aaa; Bbb", {}},                   // a value that begins with a blank
      {"Aaa; Bbb; ", {"Aaa", "Bbb"}},      // nothing after the last separator
      {"Aaa; ; Bbb", {"Aaa", "", "Bbb"}},  // an empty element keeps its number
      {"Aaa;  Bbb; Ccc", {"Aaa", " Bbb", "Ccc"}},
      {"Aaa;  Bbb", {"Aaa"}},  // a last element that begins with a blank
      {"Aaa;Bbb", {"Aaa", "bb"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(SplitList(c.value), c.elements);
  }
}

class ListSplitTest : public ImportTablesTest {
 protected:
  void SetUp() override { MakeImportTables(); }
};

TEST_F(ListSplitTest, KeywordsAndCategoriesOnePerRow) {
  const std::string long_keyword(85, 'k');
  const std::string long_category(65, 'C');
  Fill("core", {"nr", "de", "id", "wc"},
       {{"n1", "Aaa; Bbb ccc; Ddd", "Plus one", "Ecology; Zoology"},
        {"n2", "", "", ""},
        {"n3", "Eee; " + long_keyword + "; ", "X; Y", long_category},
        {"n4", "Fff; ; Ggg", "", ""}});  // an empty keyword keeps its row and number
  // Index files of earlier passes go; a table named sc goes too.
  Fill("au", {"nr"}, {{"n1"}});
  db.Select(1);
  db.Use("au");
  db.IndexOn("au", "au");
  db.CloseAll();
  MakeTable("sc", {{"x", "c", 1}});

  ListSplit(ctx);

  EXPECT_EQ(Read("de", {"nr", "au", "aunr"}),
            (std::vector<Row>{{"n1", "Aaa", "1"},
                              {"n1", "Bbb ccc", "2"},
                              {"n1", "Ddd", "3"},
                              {"n3", "Eee", "1"},
                              {"n3", long_keyword.substr(0, 80), "2"},
                              {"n4", "Fff", "1"},
                              {"n4", "", "2"},
                              {"n4", "Ggg", "3"}}));
  EXPECT_EQ(Read("id", {"nr", "au", "aunr"}),
            (std::vector<Row>{{"n1", "Plus one", "1"}, {"n3", "X", "1"}, {"n3", "Y", "2"}}));
  EXPECT_EQ(Read("wc", {"nr", "wc", "wcnr"}),
            (std::vector<Row>{{"n1", "Ecology", "1"},
                              {"n1", "Zoology", "2"},
                              {"n3", long_category.substr(0, 60), "1"}}));

  db.Use("wc");
  std::vector<std::string> layout;
  for (const ColumnInfo& c : db.Columns())
    layout.push_back(c.name + " " + static_cast<char>(c.type) + " " + std::to_string(c.width));
  db.CloseAll();
  EXPECT_EQ(layout, (std::vector<std::string>{"NR C 8", "WC C 60", "WCNR N 4"}));
  EXPECT_TRUE(FileThere("temp.dbf"));
  EXPECT_FALSE(FileThere("au.ntx"));
  EXPECT_FALSE(FileThere("sc.dbf"));
}

TEST_F(ListSplitTest, AbstractsFileIsTheCaptureWithoutItsFirstLineBreak) {
  Fill("core", {"nr", "ab"}, {{"n12", "First abstract.  "}, {"n13", ""}, {"n14", "Second."}});

  AbstractsExport(ctx);

  EXPECT_EQ(FileBytes("temp.txt"), "\r\nn12     | First abstract.\r\nn14     | Second.");
  EXPECT_EQ(FileBytes("abstract.txt"), "n12     | First abstract.\r\nn14     | Second.");
}

TEST_F(ListSplitTest, AbstractsCopiedAcrossABlockBoundary) {
  // One line of 598 bytes after the capture's CR LF: 600 bytes in all,
  // with a blank at byte 512 of the capture.
  std::string abstract(588, 'a');
  abstract[499] = ' ';
  Fill("core", {"nr", "ab"}, {{"n1", abstract}});

  AbstractsExport(ctx);

  const std::string capture = FileBytes("temp.txt");
  ASSERT_EQ(capture.size(), 600u);
  ASSERT_EQ(capture[511], ' ');
  EXPECT_EQ(FileBytes("abstract.txt"), capture.substr(2));
}

TEST_F(ListSplitTest, AbstractsCopiedWholeAroundTheCopysMegabyte) {
  // One abstract making a capture of the given size: the copy's reads of a
  // megabyte end exactly at the capture's end, one byte short of it, or in
  // a block of 512 bytes past it.
  for (size_t size : {size_t{1} << 20, (size_t{1} << 20) - 1, (size_t{1} << 20) + 513}) {
    std::string abstract(size - 12, 'a');  // after CR LF and "n1      | "
    abstract[abstract.size() - 2] = ' ';
    db.Select(1);
    db.Use("core");
    db.Empty();
    Fill("core", {"nr", "ab"}, {{"n1", abstract}});

    AbstractsExport(ctx);

    const std::string capture = FileBytes("temp.txt");
    ASSERT_EQ(capture.size(), size);
    EXPECT_TRUE(FileBytes("abstract.txt") == capture.substr(2)) << "capture of " << size;
  }
}

TEST_F(ListSplitTest, NoAbstractGivesEmptyFiles) {
  Fill("core", {"nr", "ab"}, {{"n1", ""}, {"n2", "   "}});
  AbstractsExport(ctx);
  EXPECT_TRUE(FileThere("temp.txt"));
  EXPECT_EQ(FileBytes("temp.txt"), "");
  EXPECT_TRUE(FileThere("abstract.txt"));
  EXPECT_EQ(FileBytes("abstract.txt"), "");
}

}  // namespace
}  // namespace bib
