/*
 * Text is written to a grid of 25 rows by 80 columns and read back by row. The cursor links the
 * calls: writing and clearing move it, and LineOut starts on the row below it.
 */
#include "driver/console/virtual_screen.h"

#include <gtest/gtest.h>

#include <string>

namespace bib {
namespace {

std::string Trimmed(const VirtualScreen& s, int row) {
  std::string t = s.Row(row);
  // On a blank row the search gives npos, and npos + 1 wraps to 0, so the whole row is erased.
  return t.erase(t.find_last_not_of(' ') + 1);
}

TEST(VirtualScreen, WriteAtCutsAtTheRightEdgeAndLeavesTheCursorAfterTheText) {
  VirtualScreen s;
  s.WriteAt(3, 75, "abcdefgh");
  EXPECT_EQ(s.Row(3).substr(75), "abcde");
  EXPECT_EQ(s.Row(4), std::string(80, ' '));
  // Five characters fit from column 75, which leaves the cursor at 80, one past the last column.
  EXPECT_EQ(s.col(), 80);

  s.WriteAt(5, 10, "xyz");
  EXPECT_EQ(s.row(), 5);
  EXPECT_EQ(s.col(), 13);
}

TEST(VirtualScreen, ClearLinePartBlanksFromTheColumnToTheEdge) {
  VirtualScreen s;
  s.WriteAt(22, 0, std::string(80, 'x'));
  s.ClearLinePart(22, 10);
  EXPECT_EQ(Trimmed(s, 22), std::string(10, 'x'));
  EXPECT_EQ(s.row(), 22);
  EXPECT_EQ(s.col(), 10);
}

TEST(VirtualScreen, LineOutStartsOnTheNextRowAndScrollsAtTheBottom) {
  VirtualScreen s;
  s.WriteAt(0, 5, "top");
  s.LineOut("first");  // below the cursor's row, at column 0
  EXPECT_EQ(Trimmed(s, 1), "first");
  EXPECT_EQ(s.col(), 5);

  for (int i = 2; i <= 25; ++i) s.LineOut("line " + std::to_string(i));
  // 25 lines after row 0: the screen has scrolled up by one row.
  EXPECT_EQ(Trimmed(s, 0), "first");
  EXPECT_EQ(Trimmed(s, 23), "line 24");
  EXPECT_EQ(Trimmed(s, 24), "line 25");
  EXPECT_EQ(s.row(), 24);
}

TEST(VirtualScreen, LongLineOutWrapsOntoFurtherRowsScrollingAsNeeded) {
  VirtualScreen s;
  // The text needs three rows but only row 24 lies below, so two scrolls lift the a's from row 24
  // to 22.
  s.MoveTo(23, 0);
  std::string text = std::string(80, 'a') + std::string(80, 'b') + "cc";
  s.LineOut(text);
  EXPECT_EQ(Trimmed(s, 22), std::string(80, 'a'));
  EXPECT_EQ(Trimmed(s, 23), std::string(80, 'b'));
  EXPECT_EQ(Trimmed(s, 24), "cc");
  EXPECT_EQ(s.col(), 2);
}

TEST(VirtualScreen, DumpDropsTrailingBlanksAndEmptyRowsAndCanSanitize) {
  VirtualScreen s;
  EXPECT_EQ(s.Dump(), "");
  s.WriteAt(1, 2, "a\x1b[2Jb  ");
  s.WriteAt(3, 0, "\xe9");
  EXPECT_EQ(s.Dump(), "\n  a\x1b[2Jb\n\n\xe9\n");
  EXPECT_EQ(s.Dump(/*sanitize=*/true), "\n  a?[2Jb\n\n?\n");
}

TEST(VirtualScreen, RestorePutsBackTheSavedCellsAndCursor) {
  VirtualScreen s;
  s.WriteAt(9, 0, std::string(80, '.'));
  s.MoveTo(4, 7);
  // Columns 70 to 79 are kept, since 70 + 20 passes the edge. The cursor is saved too, and the
  // next WriteAt moves it.
  VirtualScreen::Patch under = s.Save(8, 70, 3, 20);  // cut at the right edge
  s.WriteAt(9, 70, "BOXBOXBOXB");
  s.Restore(under);
  EXPECT_EQ(s.Row(9), std::string(80, '.'));
  EXPECT_EQ(s.row(), 4);
  EXPECT_EQ(s.col(), 7);
}

}  // namespace
}  // namespace bib
