// The bytes of table and memo files as other programs read them, and
// table files that are not what their header says.
#include <cstdint>
#include <filesystem>
#include <functional>

#include "tests/tablestore/store_fixture.h"

namespace bib {
namespace {

// Assembles a little-endian number. The unsigned char cast keeps bytes from 0x80 up from being
// sign-extended into the higher bytes.
uint32_t U32(const std::string& b, size_t at) {
  auto u = [&](size_t i) { return uint32_t{static_cast<unsigned char>(b[at + i])}; };
  return u(0) | u(1) << 8 | u(2) << 16 | u(3) << 24;
}
uint32_t U16(const std::string& b, size_t at) {
  return static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8;
}
// Stores the low byte first: 60000 is 0xEA60 and goes in as 60 EA. The value must fit 16 bits.
void PutU16(std::string& b, size_t at, uint32_t v) {
  b[at] = static_cast<char>(v & 0xFF);
  b[at + 1] = static_cast<char>(v >> 8);
}

using DbfTableTest = StoreTest;

TEST_F(DbfTableTest, EmptyTableIsHeaderDescriptorsTerminatorAndEof) {
  Create("data", {{"data", "c", 210, 0}, {"fieldn", "c", 3, 0}});
  db_.Close();
  std::string b = ReadFile("data.dbf");
  // A 32-byte header, two 32-byte descriptors, the terminator 0D 00 and the end byte 1A make 99
  // bytes.
  ASSERT_EQ(b.size(), 34u + 32 * 2 + 1);
  EXPECT_EQ(b[0], 0x03);
  EXPECT_EQ(b.substr(1, 3), std::string("\x7c\x05\x11", 3));  // 2024-05-17
  EXPECT_EQ(U32(b, 4), 0u);
  // The header length counts everything before the first record: 32 + 2 * 32 + 2 = 98.
  EXPECT_EQ(U16(b, 8), 98u);
  // A record is one deletion flag byte plus the column widths: 1 + 210 + 3 = 214.
  EXPECT_EQ(U16(b, 10), 214u);
  EXPECT_EQ(b.substr(32, 11), std::string("DATA\0\0\0\0\0\0\0", 11));
  EXPECT_EQ(b[32 + 11], 'C');
  EXPECT_EQ(static_cast<unsigned char>(b[32 + 16]), 210);
  EXPECT_EQ(b.substr(64, 7), std::string("FIELDN\0", 7));
  EXPECT_EQ(b.substr(96), std::string("\x0d\x00\x1a", 3));
}

TEST_F(DbfTableTest, RecordsFollowHeaderAndFileEndsWithOneEofByte) {
  Create("t", {{"name", "c", 5, 0}, {"n", "n", 6, 0}, {"x", "n", 10, 6}});
  db_.AppendBlank();
  db_.Put("name", "abc");
  db_.PutInt("n", 6);
  db_.Put("x", Number::Dec(0.5, 2));
  db_.AppendBlank();  // stays blank
  db_.AppendBlank();
  // Twelve characters go into a column of width 5, so only "abcde" is kept, without a failure.
  db_.Put("name", "abcdefghijkl");
  db_.Delete();
  EXPECT_EQ(db_.Str("name"), "abcde");
  db_.GoTo(1);
  EXPECT_EQ(db_.Str("name"), "abc  ");
  EXPECT_EQ(NumberText(db_.Num("x")), "  0.500000");
  db_.Close();
  std::string b = ReadFile("t.dbf");
  uint32_t header = U16(b, 8), reclen = U16(b, 10);
  // The deletion flag and the widths 5, 6 and 10 add up to 22.
  EXPECT_EQ(reclen, 22u);
  EXPECT_EQ(U32(b, 4), (b.size() - header - 1) / reclen);
  // The first record has a blank deletion flag, its text padded on the right and its numbers on
  // the left. The second is 22 blanks. The third starts with the "*" of a deleted record, and its
  // two unset numbers are 6 + 10 = 16 blanks.
  EXPECT_EQ(b.substr(header), std::string(" abc       6  0.500000") + std::string(22, ' ') +
                                  "*abcde" + std::string(16, ' ') + "\x1a");
}

TEST_F(DbfTableTest, NumberTooWideStoresAsterisksAndReportsDataWidth) {
  Create("t", {{"tc", "n", 6, 0}});
  db_.AppendBlank();
  // Seven digits do not fit a width of 6, so the store asks once. Default fills the column with
  // asterisks, which then read back as 0.
  box_.answers = {Choice::kDefault};
  db_.PutInt("tc", 1234567);
  ASSERT_EQ(box_.shown.size(), 1u);
  EXPECT_EQ(box_.shown[0].description, "Data width error");
  EXPECT_EQ(box_.shown[0].subject, "TC");
  EXPECT_EQ(db_.Raw(db_.Col("tc")), "******");
  EXPECT_EQ(db_.Num("tc").value, 0);
}

TEST_F(DbfTableTest, MemoValuesAppendAndNeverReuseBlocks) {
  Create("core", {{"nr", "c", 8, 0}, {"ab", "m", 0, 0}});
  EXPECT_EQ(ReadFile("core.dbt").size(), 512u);
  // The first four bytes of the memo file give the next free block. Block 0 is the header itself,
  // so a new file says 1.
  EXPECT_EQ(U32(ReadFile("core.dbt"), 0), 1u);
  EXPECT_EQ(ReadFile("core.dbt").substr(8, 7), "Molvane");
  db_.AppendBlank();
  db_.Put("ab", std::string(100, 'a'));
  // The table holds the memo's block number, right-aligned in ten characters.
  EXPECT_EQ(db_.Raw(db_.Col("ab")), "         1");
  db_.Put("ab", std::string(150, 'b'));
  // With its two terminators the new text would have fitted block 1, but a replaced memo still
  // goes to a fresh block.
  EXPECT_EQ(db_.Raw(db_.Col("ab")), "         2");
  EXPECT_EQ(db_.Str("ab"), std::string(150, 'b'));
  db_.Put("ab", "");
  // An empty memo is a blank block number and takes no block, which is why the next free block
  // below is 3 and not 4.
  EXPECT_EQ(db_.Raw(db_.Col("ab")), "          ");
  EXPECT_EQ(db_.Str("ab"), "");
  db_.Close();
  std::string m = ReadFile("core.dbt");
  // A table with a memo column has the high bit set in its version byte: 0x83 in place of 0x03.
  EXPECT_EQ(ReadFile("core.dbf")[0], '\x83');
  EXPECT_EQ(U32(m, 0), 3u);
  // Block n starts at byte n * 512, so the abandoned first text is still there at 512 and its
  // replacement is at 1024.
  EXPECT_EQ(m.substr(512, 102), std::string(100, 'a') + "\x1a\x1a");
  EXPECT_EQ(m.substr(1024), std::string(150, 'b') + "\x1a\x1a");  // not padded to a block
}

TEST_F(DbfTableTest, MemoOf511BytesLeavesSecondTerminatorOnNextBlock) {
  Create("core", {{"ab", "m", 0, 0}});
  db_.AppendBlank();
  db_.Put("ab", std::string(511, 'x'));
  db_.Close();
  std::string m = ReadFile("core.dbt");
  // 511 bytes of text and two terminators make 513, one more than a block. The first terminator is
  // the last byte of block 1, and the second falls on byte 1024, where block 2 begins.
  ASSERT_EQ(m.size(), 512u + 513);
  EXPECT_EQ(m[512 + 511], '\x1a');
  EXPECT_EQ(m[1024], '\x1a');
  // The spilled terminator does not claim block 2, so the next memo starts there and overwrites
  // it. The first text still ends at the terminator inside its own block.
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

TEST_F(DbfTableTest, HeaderDateChangesOnlyWhenRecordsWereAppended) {
  Create("t", {{"a", "c", 3, 0}});
  Fill("a", {"x", "y"});
  db_.Close();
  // Moving the clock shows which close stamps the date. The year byte counts from 1900, so it
  // stays 124 after a change in place and becomes 126 after an append.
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

TEST_F(DbfTableTest, OpeningSomethingThatIsNotATableIsCorruption) {
  WriteFile("bad.dbf", "this is not a table at all, it is text");
  // The version byte is right here, but the file ends long before a 32-byte header would.
  WriteFile("short.dbf", "\x03\x01");
  for (const char* name : {"bad", "short"}) {
    box_.answers = {Choice::kDefault};
    db_.Use(name);
    ASSERT_FALSE(box_.shown.empty());
    // Failures from both names pile up in the list, so the latest one is checked.
    EXPECT_EQ(box_.shown.back().description, "Corruption detected");
    EXPECT_FALSE(db_.InUse());
  }
}

// A table file whose header or column descriptors do not describe a table
// the file can hold is not read: the open is the corruption failure naming
// the file, and Default leaves the slot empty. Each case damages one thing
// of a table the store wrote.
TEST_F(DbfTableTest, DamagedTablesAreCorruptionAndNeverRead) {
  // core: NR C 8, AB M (10), N N 6; header length 130, record length 25.
  Create("core", {{"nr", "c", 8, 0}, {"ab", "m", 0, 0}, {"n", "n", 6, 0}});
  Fill("nr", {"n1", "n2"});
  // Fill leaves the store on the last record it added, so the abstract belongs to record 2, where
  // the end of this test looks for it.
  db_.Put("ab", "an abstract");
  db_.Close();
  Create("cr", {{"nr", "c", 8, 0}, {"cr", "c", 254, 0}});
  Fill("cr", {"SMITH J, 2001, NATURE"});
  db_.Close();
  const std::string core = ReadFile("core.dbf"), memo = ReadFile("core.dbt"),
                    cr = ReadFile("cr.dbf");
  const size_t nr = 32, ab = 64, n = 96;  // descriptor offsets

  struct Case {
    const char* name;
    std::function<void(std::string& dbf, std::string& dbt)> damage;
    std::string file;     // the table opened
    std::string subject;  // the file the failure names
    std::string description = "Corruption detected";
  } cases[] = {
      {"memo column of width 4",  // the record length agrees with it
       [&](std::string& b, std::string&) {
         // Byte 16 of a descriptor is the column width. Taking the memo column from 10 to 4 also
         // takes the record length from 25 to 19, so the width is the only thing wrong.
         b[ab + 16] = 4;
         PutU16(b, 10, 25 - 6);
       },
       "core", "core.dbf"},
      {"record length larger than the file",
       [&](std::string& b, std::string&) {
         PutU16(b, nr + 16, 60000);  // NR C 60000, low and high byte of the width
         // The sum, 60017, still fits the 16-bit field and agrees with the columns, but the whole
         // file is only 130 + 2 * 25 + 1 = 181 bytes.
         PutU16(b, 10, 1 + 60000 + 10 + 6);
       },
       "core", "core.dbf"},
      {"unknown type letter", [&](std::string& b, std::string&) { b[32 + 32 + 11] = 'X'; }, "cr",
       "cr.dbf"},
      {"more records than the file holds", [&](std::string& b, std::string&) { PutU16(b, 4, 9); },
       "cr", "cr.dbf"},
      {"numeric column of width 0",
       [&](std::string& b, std::string&) {
         // The record length drops by the column's 6 bytes too, so a check of the sum alone would
         // not catch the zero width.
         b[n + 16] = 0;
         PutU16(b, 10, 25 - 6);
       },
       "core", "core.dbf"},
      {"record length other than the columns'", [&](std::string& b, std::string&) { b[10] = 30; },
       "core", "core.dbf"},
      {"header length past the end of the file",
       [&](std::string& b, std::string&) { PutU16(b, 8, 60000); }, "cr", "cr.dbf"},
      {"descriptors running past the header length",
       [&](std::string& b, std::string&) { PutU16(b, 8, 100); }, "core", "core.dbf"},
      {"no column", [&](std::string& b, std::string&) { b[32] = '\x0d'; }, "cr", "cr.dbf"},
      {"foreign version byte", [&](std::string& b, std::string&) { b[0] = '\x30'; }, "cr",
       "cr.dbf"},
      {"memo file shorter than its header block",
       [&](std::string&, std::string& m) { m.resize(100); }, "core", "core.dbt"},
      {"memo file giving a next free block far past its end",
       [&](std::string&, std::string& m) { m.replace(0, 4, "\xff\xff\xff\x7f"); }, "core",
       "core.dbt"},
      {"memo file missing", [&](std::string&, std::string& m) { m.clear(); }, "core", "core.dbt",
       "Open error"},
  };
  // Every case damages fresh copies, so none inherits another's damage. For example, a header
  // length of 100 cuts into core's three descriptors, which end at 32 + 3 * 32 = 128.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string dbf = c.file == "core" ? core : cr;
    std::string dbt = memo;
    c.damage(dbf, dbt);
    WriteFile(c.file + ".dbf", dbf);
    // The memo file of the previous case must go first, because an emptied dbt stands for a
    // missing file and is not written.
    std::filesystem::remove(Path("core.dbt"));
    if (!dbt.empty()) WriteFile("core.dbt", dbt);
    box_.shown.clear();
    box_.answers = {Choice::kDefault};
    db_.Use(c.file);
    // Exactly one failure is expected, and stopping here otherwise keeps the [0] lookups below
    // within range.
    ASSERT_EQ(box_.shown.size(), 1u);
    EXPECT_EQ(box_.shown[0].description, c.description);
    EXPECT_EQ(box_.shown[0].subject, c.subject);
    EXPECT_TRUE(box_.offered[0].retry && box_.offered[0].use_default);
    EXPECT_FALSE(db_.InUse());
  }
  // The tables as written open as they are.
  WriteFile("core.dbf", core);
  WriteFile("core.dbt", memo);
  box_.shown.clear();
  // The same bytes without damage open with no failure shown, so the failures above come from the
  // damage and not from the way the files were copied.
  db_.Use("core");
  db_.GoTo(2);
  EXPECT_EQ(db_.Str("ab"), "an abstract");
  EXPECT_TRUE(box_.shown.empty());
}

}  // namespace
}  // namespace bib
