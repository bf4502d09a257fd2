/*
 * Scripted key bytes drive the console's prompts, entry fields and failure box, and the cells
 * these leave on the screen are compared with literal text. Keys are queued before the call that
 * reads them; afterwards the tests look at the answer, the rows and what is still unread. The
 * on_read hook sees the screen while a call is waiting. An empty key queue is an ordinary case
 * that ends a call with a fixed outcome.
 */
#include "driver/console/screen_console.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/scripted_console.h"

namespace bib {
namespace {

using testing::ScriptedConsole;

TEST(ScriptKey, MapsEnterEscAndBackspaceBytes) {
  EXPECT_EQ(ScriptKey('\r'), kKeyEnter);
  EXPECT_EQ(ScriptKey('\n'), kKeyEnter);
  EXPECT_EQ(ScriptKey(0x1b), kKeyEsc);
  EXPECT_EQ(ScriptKey(0x08), kKeyBackspace);
  EXPECT_EQ(ScriptKey(0x7f), kKeyBackspace);
  EXPECT_EQ(ScriptKey('n'), 'n');
  EXPECT_EQ(ScriptKey(0xe9), 0xe9);
}

TEST(WaitKey, PromptsOnTheNextRowAndEchoesOnlyCharacterKeys) {
  struct Case {
    const char* prompt;
    std::string keys;
    std::string row;
  } cases[] = {
      {"", "x", "Press any key to continue...x"},
      {"Any key >", "\xe9", "Any key >\xe9"},
      {"Any key >", "\r", "Any key >"},
      {"Any key >", "\x1b", "Any key >"},
      {"Any key >", "", "Any key >"},  // no keys left: goes on
  };
  for (const Case& c : cases) {
    ScriptedConsole console;
    console.keys().Push(c.keys);
    // Leaves the cursor on row 22, so the prompt is due on row 23.
    console.ClearLinePart(22, 10);
    console.WaitKey(c.prompt);
    EXPECT_EQ(console.Row(23), c.row) << c.prompt;
    EXPECT_TRUE(console.keys().empty());
  }
}

TEST(CharField, OneCharacterAnswersAtOnceEnterTakesTheFieldEscKeeps) {
  // Backspace blanks the field and Enter then takes the blank; the control byte 0x01 is passed
  // over, so z is the answer.
  struct Case {
    std::string keys;
    std::string answer;
    bool out_of_keys;
  } cases[] = {
      {"y", "y", false},      {"N", "N", false},     {"\r", "a", false}, {"\x1b", "a", false},
      {"\x7f\r", " ", false}, {"\x01z", "z", false}, {"", "a", true},
  };
  for (const Case& c : cases) {
    ScriptedConsole console;
    // A key after the answer must stay unread.
    if (!c.out_of_keys) console.keys().Push(c.keys + "!");
    std::string value = "a";
    console.MoveTo(11, 25);
    console.CharField(value);
    EXPECT_EQ(value, c.answer) << c.keys;
    EXPECT_EQ(console.TextAt(11, 25, 1), c.answer);
    EXPECT_EQ(console.OutOfKeys(), c.out_of_keys);
    // The extra ! must still be queued. It is not pushed in the case without keys, where it would
    // itself become the answer.
    EXPECT_EQ(console.keys().empty(), c.out_of_keys);
  }
}

// What the 12 positions show while a value is typed, key by key.
TEST(NumericField, ShowsTheOldValueThenTheEntry) {
  ScriptedConsole console;
  std::vector<std::string> shown;
  // Runs before a key is taken, so the eight keys give eight snapshots, each showing the effect of
  // the keys before it.
  console.keys().on_read = [&] { shown.push_back(console.TextAt(16, 66, 12)); };
  console.keys().Push("-2.");
  // Pushed apart from the 3 because a hex escape takes in all hex digits that follow: \x7f3 would
  // be one escape.
  console.keys().Push("\x7f\x7f");
  console.keys().Push("3.5");
  Number value = Number::FromColumn(7.5, 12, 1);
  console.MoveTo(16, 66);
  console.NumericField(value);
  EXPECT_EQ(shown, (std::vector<std::string>{
                       "         7.5",  // before the first key
                       "-           ",
                       "-2          ",
                       "        -2. ",  // the point: the decimal position
                       "-2          ",  // Backspace leaves the decimal position
                       "-           ",
                       "-3          ",
                       "        -3. ",
                   }));
  // The 5 fills the single decimal place and ends the entry without Enter; its effect shows only
  // here, since no further key is read.
  EXPECT_EQ(value.value, -3.5);
  EXPECT_EQ(console.TextAt(16, 66, 12), "        -3.5");
}

TEST(NumericField, EscAndRunningOutOfKeysKeepTheOldValue) {
  for (std::string keys : {"12\x1b", "12"}) {
    ScriptedConsole console;
    console.keys().Push(keys);
    Number value = Number::FromColumn(2.5, 12, 1);
    // The typed 12 is dropped and the old value is drawn again where the field began, at row 0 and
    // column 0.
    console.NumericField(value);
    EXPECT_EQ(value.value, 2.5) << keys;
    EXPECT_EQ(console.TextAt(0, 0, 12), "         2.5");
  }
}

TEST(FailureBox, ShowsTheFailureAndPutsTheScreenBackAfterTheAnswer) {
  ScriptedConsole console;
  for (int r = 0; r < 25; ++r) console.WriteAt(r, 0, std::string(80, '.'));
  console.MoveTo(3, 4);
  const std::string before = console.Dump();
  std::vector<std::string> box;
  console.keys().on_read = [&] {
    // Rows the box has changed differ from 80 dots, so box[0] is its top row.
    for (int r = 0; r < 25; ++r)
      if (console.Row(r) != std::string(80, '.')) box.push_back(console.Row(r));
  };
  console.keys().Push("d");
  Choice c = console.Ask(StoreError::Of(FailureKind::kOpen, "data2.txt", 2), Choices{true, true});
  EXPECT_EQ(c, Choice::kDefault);
  ASSERT_EQ(box.size(), 6u);
  EXPECT_NE(box[1].find("| Error DBFNTX/1001  Open error: data2.txt |"), std::string::npos);
  EXPECT_NE(box[2].find("| (DOS Error 2)"), std::string::npos);
  EXPECT_NE(box[4].find("Quit   Retry   Default"), std::string::npos);
  EXPECT_EQ(console.Dump(), before);
  EXPECT_EQ(console.screen().row(), 3);
  EXPECT_EQ(console.screen().col(), 4);
}

TEST(FailureBox, TakesOnlyTheOfferedChoicesAndQuitsWhenKeysRunOut) {
  struct Case {
    std::string keys;
    // The two flags are retry and default, in that order; Quit needs none. Letters count in either
    // case and one not on offer is skipped, so xD gives Default.
    Choices allowed;
    Choice answer;
  } cases[] = {
      {"r", {true, true}, Choice::kRetry},     {"R", {true, true}, Choice::kRetry},
      {"xD", {true, true}, Choice::kDefault},  {"q", {true, true}, Choice::kQuit},
      {"rdQ", {false, false}, Choice::kQuit},  // a write error offers Quit only
      {"rd", {false, false}, Choice::kQuit},   // ... and no keys are left
      {"rd", {false, true}, Choice::kDefault}, {"", {true, true}, Choice::kQuit},
  };
  for (const Case& c : cases) {
    ScriptedConsole console;
    console.keys().Push(c.keys);
    EXPECT_EQ(console.Ask(StoreError::Of(FailureKind::kWrite, "core.dbf"), c.allowed), c.answer)
        << c.keys;
  }
}

}  // namespace
}  // namespace bib
