// The bytes of table and memo files as other programs read them.
#include <cstdint>

#include "tests/tablestore/store_fixture.h"

namespace bib {
namespace {

// Reads four bytes, lowest first. Going through unsigned char keeps a byte of 0x80 or more from
// turning negative and spoiling the higher bits.
uint32_t U32(const std::string& b, size_t at) {
  auto u = [&](size_t i) { return uint32_t{static_cast<unsigned char>(b[at + i])}; };
  return u(0) | u(1) << 8 | u(2) << 16 | u(3) << 24;
}
uint32_t U16(const std::string& b, size_t at) {
  return static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8;
}

using TableFileTest = StoreTest;

TEST_F(TableFileTest, EmptyTableIsHeaderDescriptorsTerminatorAndEof) {
  Create("data", {{"data", "c", 210, 0}, {"fieldn", "c", 3, 0}});
  db_.Close();
  std::string b = ReadFile("data.dbf");
  ASSERT_EQ(b.size(), 34u + 32 * 2 + 1);
  EXPECT_EQ(b[0], 0x03);
  // The year is stored as its distance from 1900: 0x7c is 124, for 2024.
  EXPECT_EQ(b.substr(1, 3), std::string("\x7c\x05\x11", 3));  // 2024-05-17
  EXPECT_EQ(U32(b, 4), 0u);
  // Header length: 32 bytes, two descriptors of 32 and the two bytes 0d 00 make 98, which is also
  // where the first record would start.
  EXPECT_EQ(U16(b, 8), 98u);
  // One byte for the deletion flag, then 210 and 3 for the columns.
  EXPECT_EQ(U16(b, 10), 214u);
  EXPECT_EQ(b.substr(32, 11), std::string("DATA\0\0\0\0\0\0\0", 11));
  EXPECT_EQ(b[32 + 11], 'C');
  EXPECT_EQ(static_cast<unsigned char>(b[32 + 16]), 210);
  EXPECT_EQ(b.substr(64, 7), std::string("FIELDN\0", 7));
  EXPECT_EQ(b.substr(96), std::string("\x0d\x00\x1a", 3));
}

TEST_F(TableFileTest, RecordsFollowHeaderAndFileEndsWithOneEofByte) {
  Create("t", {{"name", "c", 5, 0}, {"n", "n", 6, 0}, {"x", "n", 10, 6}});
  db_.AppendBlank();
  db_.Put("name", "abc");
  db_.PutInt("n", 6);
  db_.Put("x", Number::Dec(0.5, 2));
  db_.AppendBlank();  // stays blank
  db_.AppendBlank();
  db_.Put("name", "abcdefghijkl");
  db_.Delete();
  EXPECT_EQ(db_.Str("name"), "abcde");
  db_.GoTo(1);
  EXPECT_EQ(db_.Str("name"), "abc  ");
  EXPECT_EQ(NumberText(db_.Num("x")), "  0.500000");
  db_.Close();
  std::string b = ReadFile("t.dbf");
  uint32_t header = U16(b, 8), reclen = U16(b, 10);
  EXPECT_EQ(reclen, 22u);
  // The count must agree with the file size: the header is 130 bytes, so (197 - 130 - 1) / 22
  // gives 3.
  EXPECT_EQ(U32(b, 4), (b.size() - header - 1) / reclen);
  // Each record is flag, name, n and x at full width, 1 + 5 + 6 + 10 bytes. The value given with 2
  // decimals is stored with the column's 6.
  EXPECT_EQ(b.substr(header), std::string(" abc       6  0.500000") + std::string(22, ' ') +
                                  "*abcde" + std::string(16, ' ') + "\x1a");
}

TEST_F(TableFileTest, NumberTooWideStoresAsterisksAndReportsDataWidth) {
  Create("t", {{"tc", "n", 6, 0}});
  db_.AppendBlank();
  box_.answers = {Choice::kDefault};
  // Seven digits do not fit six places. After Default the column is filled with asterisks, which
  // read back as 0.
  db_.PutInt("tc", 1234567);
  ASSERT_EQ(box_.shown.size(), 1u);
  EXPECT_EQ(box_.shown[0].description, "Data width error");
  EXPECT_EQ(box_.shown[0].subject, "TC");
  EXPECT_EQ(db_.Raw(db_.Col("tc")), "******");
  EXPECT_EQ(db_.Num("tc").value, 0);
}

TEST_F(TableFileTest, MemoValuesAppendAndNeverReuseBlocks) {
  Create("core", {{"nr", "c", 8, 0}, {"ab", "m", 0, 0}});
  EXPECT_EQ(ReadFile("core.dbt").size(), 512u);
  // The first four bytes of the memo file hold the next free block. Block 0 is the header, so a
  // new file says 1.
  EXPECT_EQ(U32(ReadFile("core.dbt"), 0), 1u);
  EXPECT_EQ(ReadFile("core.dbt").substr(8, 7), "Molvane");
  db_.AppendBlank();
  db_.Put("ab", std::string(100, 'a'));
  EXPECT_EQ(db_.Raw(db_.Col("ab")), "         1");
  // Replacing a value takes a new block, though the old one had room. Block 1 keeps its old text,
  // as the check at offset 512 shows.
  db_.Put("ab", std::string(150, 'b'));
  EXPECT_EQ(db_.Raw(db_.Col("ab")), "         2");
  EXPECT_EQ(db_.Str("ab"), std::string(150, 'b'));
  db_.Put("ab", "");
  EXPECT_EQ(db_.Raw(db_.Col("ab")), "          ");
  EXPECT_EQ(db_.Str("ab"), "");
  db_.Close();
  std::string m = ReadFile("core.dbt");
  EXPECT_EQ(ReadFile("core.dbf")[0], '\x83');
  // Blocks 1 and 2 were used. Emptying the column blanked its block number without giving a block
  // back.
  EXPECT_EQ(U32(m, 0), 3u);
  EXPECT_EQ(m.substr(512, 102), std::string(100, 'a') + "\x1a\x1a");
  EXPECT_EQ(m.substr(1024), std::string(150, 'b') + "\x1a\x1a");  // not padded to a block
}

TEST_F(TableFileTest, MemoOf511BytesLeavesSecondTerminatorOnNextBlock) {
  Create("core", {{"ab", "m", 0, 0}});
  db_.AppendBlank();
  db_.Put("ab", std::string(511, 'x'));
  db_.Close();
  std::string m = ReadFile("core.dbt");
  // 511 bytes and two terminators come to 513, one more than a block, so the second terminator
  // lands at offset 1024, the start of block 2.
  ASSERT_EQ(m.size(), 512u + 513);
  EXPECT_EQ(m[512 + 511], '\x1a');
  EXPECT_EQ(m[1024], '\x1a');
  // Block 2 still counts as free, so the next value is written over that stray terminator.
  EXPECT_EQ(U32(m, 0), 2u);
  db_.Use("core");
  db_.Put("ab", "yz");
  EXPECT_EQ(db_.Raw(db_.Col("ab")), "         2");
  db_.Close();
  m = ReadFile("core.dbt");
  EXPECT_EQ(m.substr(1024), "yz\x1a\x1a");
  db_.Use("core");
  EXPECT_EQ(db_.Str("ab"), "yz");
}

TEST_F(TableFileTest, HeaderDateChangesOnlyWhenRecordsWereAppended) {
  Create("t", {{"a", "c", 3, 0}});
  Fill("a", {"x", "y"});
  db_.Close();
  // Moves the date on after the table was first closed, so a later header rewrite can be told
  // apart by its year byte, 124 or 126.
  fs_.today = Date{2026, 12, 13};
  db_.Use("t");
  db_.Put("a", "z");  // changed in place only
  db_.Close();
  EXPECT_EQ(ReadFile("t.dbf")[1], 124);
  db_.Use("t");
  db_.AppendBlank();
  db_.Close();
  EXPECT_EQ(ReadFile("t.dbf")[1], 126);
  EXPECT_EQ(U32(ReadFile("t.dbf"), 4), 3u);
}

TEST_F(TableFileTest, OpeningSomethingThatIsNotATableIsCorruption) {
  WriteFile("bad.dbf", "this is not a table at all, it is text");
  // Begins with the right first byte, 0x03, but ends after two bytes, well before a full header.
  // The other file is long enough but holds text.
  WriteFile("short.dbf", "\x03\x01");
  for (const char* name : {"bad", "short"}) {
    box_.answers = {Choice::kDefault};
    db_.Use(name);
    ASSERT_FALSE(box_.shown.empty());
    EXPECT_EQ(box_.shown.back().description, "Corruption detected");
    EXPECT_FALSE(db_.InUse());
  }
}

}  // namespace
}  // namespace bib
