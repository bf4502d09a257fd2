// Ordered indexes: walking in key order, seeking by key prefix, unique mode.
#include <map>
#include <random>

#include "tests/tablestore/store_fixture.h"

namespace bib {
namespace {

using OrderIndexTest = StoreTest;

TEST_F(OrderIndexTest, WalksByKeyThenRecordNumber) {
  Create("t", {{"au", "c", 80, 0}});
  Fill("au", {"K", "L", "K"});
  db_.IndexOn("t", "au");
  EXPECT_EQ(db_.RecNo(), 1);
  EXPECT_EQ(Walk(), (std::vector<long>{1, 3, 2}));
  db_.Skip(-1);
  EXPECT_EQ(db_.RecNo(), 2);  // from the end of table: the last of the order
  db_.ClearOrder();
  EXPECT_EQ(db_.RecNo(), 2);
  db_.Skip();
  EXPECT_EQ(db_.RecNo(), 3);  // record numbers again
}

TEST_F(OrderIndexTest, SeekFindsFirstKeyBeginningWithText) {
  struct Case {
    std::vector<std::string> values;
    std::string search;
    long recno;  // 0: not found
  } cases[] = {
      {{"ALPHABET, C", "ALPHA, B"}, "ALPHA", 2},
      {{"PSYCHOLOGY, APPLIED", "PSYCHOLOGY"}, "PSYCHOLOGY", 2},
      {{"ENGINEERING, CIVIL", "ENGINEERING, AEROSPACE"}, "ENGINEERING", 2},
      {{"BETA", "GAMMA"}, "ALPHA", 0},
      {{"n1", "n12", "n1"}, "n1      ", 1},  // a full-width key matches only itself
      {{"n12", "n1"}, "n1      ", 2},
      {{"AB\x10", "AB"}, "AB ", 2},  // a blank sorts above control bytes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.search);
    Create("t", {{"sc", "c", 60, 0}});
    Fill("sc", c.values);
    db_.IndexOn("sc", "sc");
    db_.Seek(c.search);
    EXPECT_EQ(db_.Found(), c.recno != 0);
    EXPECT_EQ(db_.RecNo(), c.recno ? c.recno : static_cast<long>(c.values.size()) + 1);
    EXPECT_EQ(db_.Eof(), c.recno == 0);
  }
}

TEST_F(OrderIndexTest, UpperKeyAndUniqueMode) {
  Create("t", {{"au", "c", 80, 0}});
  Fill("au", {"b", "A", "B", "a"});
  db_.IndexOn("u", "upper(au)");
  EXPECT_EQ(Walk(), (std::vector<long>{2, 4, 1, 3}));
  db_.Seek("B");
  EXPECT_EQ(db_.RecNo(), 1);
  db_.SetUnique(true);
  db_.IndexOn("v", "au");
  EXPECT_EQ(Walk(), (std::vector<long>{2, 3, 4, 1}));
  Create("w", {{"au", "c", 80, 0}});
  Fill("au", {"B", "A", "B", "A"});
  db_.IndexOn("w", "au");
  EXPECT_EQ(Walk(), (std::vector<long>{2, 1}));
}

TEST_F(OrderIndexTest, OrderKeyIsTheIndexKeyOfTheCurrentRecord) {
  Create("t", {{"au", "c", 10, 0}});
  Fill("au", {"b x", "A", "B x", "a"});
  EXPECT_EQ(db_.OrderKey(), "");  // no order
  db_.IndexOn("u", "upper(au)");
  std::vector<std::string> keys;
  for (db_.GoTop(); !db_.Eof(); db_.Skip()) keys.emplace_back(db_.OrderKey());
  EXPECT_EQ(keys, (std::vector<std::string>{"A", "A", "B X", "B X"}));
  EXPECT_EQ(db_.OrderKey(), "");  // end of table
  db_.GoTo(3);
  db_.Put("au", "c");  // a changed key is the key the walk goes on with
  EXPECT_EQ(db_.OrderKey(), "C");
  db_.GoTo(4);
  db_.Put("au", "A");
  db_.SetUnique(true);
  db_.IndexOn("v", "au");
  db_.GoTo(4);  // left out of the unique index: the key of its bytes
  EXPECT_EQ(db_.OrderKey(), "A");
}

TEST_F(OrderIndexTest, IndexFilesSurviveClosingAndReAdding) {
  Create("t", {{"nr", "c", 8, 0}, {"cr", "c", 20, 0}});
  for (const char* v : {"c", "a", "b"}) {
    db_.AppendBlank();
    db_.Put("cr", v);
    db_.Put("nr", std::string("n") + v);
  }
  db_.IndexOn("cr", "cr");
  db_.IndexOn("crnr", "nr");  // closes cr.ntx
  EXPECT_EQ(Walk(), (std::vector<long>{2, 3, 1}));
  db_.ClearOrder();
  db_.AddOrder("cr");
  EXPECT_EQ(db_.RecNo(), 2);
  EXPECT_EQ(Walk(), (std::vector<long>{2, 3, 1}));
  db_.Close();
  db_.Use("t");
  db_.AddOrder("cr.ntx");
  db_.Seek("b");
  EXPECT_EQ(db_.RecNo(), 3);
  box_.answers = {Choice::kDefault};
  db_.AddOrder("nothing");
  ASSERT_EQ(box_.shown.size(), 1u);
  EXPECT_EQ(box_.shown[0].description, "Open error");
}

// An index file that is not one this table's index could be is the
// corruption failure; Default leaves the table without an order.
TEST_F(OrderIndexTest, DamagedIndexFilesAreCorruption) {
  Create("t", {{"cr", "c", 20, 0}});
  Fill("cr", {"b", "a", "b"});
  db_.IndexOn("cr", "cr");
  db_.ClearOrder();
  // "BIBNTX2" 0x00, key length, unique flag, entry count, expression length
  // (offsets 0, 8, 12, 16, 20), the expression "cr", then the entries:
  // record number and key length (0xFFFF: the key before).
  const std::string good = ReadFile("cr.ntx");
  auto count_at = [](std::string b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[16 + i] = static_cast<char>(v >> (8 * i));
    return b;
  };
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"not an index", "this is text, not an index file at all"},
      {"entries cut short", good.substr(0, good.size() - 3)},
      {"four billion entries", count_at(good, 0xFFFFFFFF)},
      {"record number beyond the table",
       good.substr(0, 24) + std::string("\x09\0\0\0", 4) + good.substr(28)},
      {"key expression naming no column", good.substr(0, 22) + "xx" + good.substr(24)},
      {"repeat mark on the first entry", good.substr(0, 28) + "\xff\xff" + good.substr(30)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile("cr.ntx", c.bytes);
    box_.shown.clear();
    box_.answers = {Choice::kDefault};
    db_.AddOrder("cr");
    ASSERT_EQ(box_.shown.size(), 1u);
    EXPECT_EQ(box_.shown[0].MessageLine(), "Error DBFNTX/1012  Corruption detected: cr.ntx");
    EXPECT_FALSE(db_.Ordered());
  }
  WriteFile("cr.ntx", good);
  db_.AddOrder("cr");
  EXPECT_EQ(Walk(), (std::vector<long>{2, 1, 3}));
}

TEST_F(OrderIndexTest, EmptyTableAndPackRebuild) {
  Create("t", {{"a", "c", 4, 0}});
  db_.IndexOn("t", "a");
  EXPECT_TRUE(db_.Eof());
  db_.ClearOrder();
  Fill("a", {"d", "c", "b", "a"});
  db_.IndexOn("t", "a");
  db_.Seek("c");
  db_.Delete();
  db_.Pack();
  EXPECT_EQ(db_.RecNo(), 3);  // "a", now record 3, first in key order
  EXPECT_EQ(Walk(), (std::vector<long>{3, 2, 1}));
}

// The index agrees with a model (std::multimap over blank-padded keys) on
// random keys drawn from a small alphabet that includes blanks and bytes
// below the blank: in a narrow column, and in a wide one whose keys share
// long beginnings, so that they differ only past their first eight bytes.
// The index read back from its file agrees too.
TEST_F(OrderIndexTest, AgreesWithModelOnRandomKeys) {
  struct Case {
    int width;
    std::vector<std::string> stems;  // each key is a stem and a random tail
  } cases[] = {
      {6, {""}},
      {20, {"", "SMITH J", "SMITHSONIAN ", "SMITHSONIAN A", "SMITHSONIAN\x05"}},
  };
  const std::string alphabet = std::string("AB a\x05\xe9", 6);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    std::mt19937 rng(7);
    auto text = [&](size_t tail) {
      std::string t = c.stems[rng() % c.stems.size()];
      for (size_t i = rng() % (tail + 1); i > 0; --i)
        t.push_back(alphabet[rng() % alphabet.size()]);
      return t;
    };
    Create("t", {{"k", "c", c.width, 0}});
    std::multimap<std::string, long> model;
    for (long n = 1; n <= 600; ++n) {
      std::string key = text(6);
      db_.AppendBlank();
      db_.Put("k", key);
      model.emplace(PadCut(key, c.width), n);  // multimap keeps insertion order for equal keys
    }
    std::vector<long> expected;
    for (auto& [k, n] : model) expected.push_back(n);
    db_.IndexOn("t", "k");
    EXPECT_EQ(Walk(), expected);
    db_.ClearOrder();
    db_.AddOrder("t");
    EXPECT_EQ(Walk(), expected);
    for (int trial = 0; trial < 300; ++trial) {
      std::string s = text(3).substr(0, c.width);
      long want = 0;
      for (auto& [k, n] : model) {
        if (k.compare(0, s.size(), s) >= 0) {
          if (PrefixEq(k, s)) want = n;
          break;
        }
      }
      db_.Seek(s);
      EXPECT_EQ(db_.Found() ? db_.RecNo() : 0, want) << "seek [" << s << "]";
    }
  }
}

TEST_F(OrderIndexTest, SeekWithoutOrderIsAFailure) {
  Create("t", {{"a", "c", 4, 0}});
  box_.answers = {Choice::kDefault};
  db_.Seek("x");
  ASSERT_EQ(box_.shown.size(), 1u);
  EXPECT_EQ(box_.shown[0].kind, FailureKind::kNoOrder);
}

}  // namespace
}  // namespace bib
