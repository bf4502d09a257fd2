// Records built by the table store and appended one by one or in blocks:
// the same files as records put column by column, the failures Put gives.
#include "tablestore/record_builder.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "tablestore/record_blocks.h"
#include "tests/support/faulty_file_system.h"
#include "tests/tablestore/store_fixture.h"

namespace bib {
namespace {

using RecordBuilderTest = StoreTest;

// Every kind of value, through the builder and through Put: the same table,
// byte for byte.
TEST_F(RecordBuilderTest, BuildsTheRecordsPutWouldMake) {
  const std::vector<Col> columns = {{"name", "c", 6, 0},  {"n", "n", 5, 1},
                                    {"count", "n", 8, 0}, {"cosine", "n", 10, 6},
                                    {"ab", "m", 10, 0},   {"flag", "l", 1, 0}};
  Create("by_put", columns);
  struct Row {
    const char* name;
    double n;
    long long count;
    double cosine;
    const char* ab;
  } rows[] = {{"Doe", 2.5, 17, 0.9486832980505138, "first abstract"},
              {"Longer than six", -0.25, 0, 1, ""},
              {"", 123.5, 99999999, 0.0000005, "third"}};
  for (const Row& r : rows) {
    db_.AppendBlank();
    db_.Put("name", r.name);
    db_.Put("n", Number::Dec(r.n, 1));
    db_.PutInt("count", r.count);
    db_.Put("cosine", Number::Dec(r.cosine, 6));
    db_.Put("ab", r.ab);
    db_.Put("flag", "T");
  }
  db_.Close();

  Create("by_builder", columns);
  RecordBuilder row = db_.NewRecord();
  const Column name = row.Col(" NAME"), n = row.Col("n"), count = row.Col("count"),
               cosine = row.Col("cosine"), ab = row.Col("ab"), flag = row.Col("flag");
  ASSERT_TRUE(name && n && count && cosine && ab && flag);
  EXPECT_FALSE(row.Col("nothing"));
  row.Text(flag, "T");  // kept from row to row
  for (const Row& r : rows) {
    row.Text(name, r.name);
    row.Number(n, r.n);
    row.Whole(count, static_cast<unsigned __int128>(r.count));
    row.Number(cosine, r.cosine);
    row.Text(ab, r.ab);
    db_.Append(row);
    EXPECT_EQ(db_.RecNo(), db_.RecCount());
  }
  EXPECT_EQ(row.Stored(count), "99999999");
  EXPECT_EQ(row.Stored(cosine), "  0.000001");
  db_.Close();
  EXPECT_EQ(ReadFile("by_builder.dbf"), ReadFile("by_put.dbf"));
  EXPECT_EQ(ReadFile("by_builder.dbt"), ReadFile("by_put.dbt"));
  EXPECT_TRUE(box_.shown.empty());
}

// Whole numbers keep every digit (counts held in 128 bits), with the
// column's decimals as zeros.
TEST_F(RecordBuilderTest, WholeNumbersKeepEveryDigit) {
  RecordBuilder row({{"A", ColumnType::kNumeric, 40, 0}, {"B", ColumnType::kNumeric, 6, 2}});
  const unsigned __int128 big = static_cast<unsigned __int128>(UINT64_MAX) * 1000 + 7;
  row.Whole(Column{1}, big);
  EXPECT_EQ(row.Stored(Column{1}), std::string(17, ' ') + "18446744073709551615007");
  row.Whole(Column{2}, 0);
  EXPECT_EQ(row.Stored(Column{2}), "  0.00");
  row.Whole(Column{2}, 999);
  EXPECT_EQ(row.Stored(Column{2}), "999.00");
  EXPECT_TRUE(row.failure().ok());
  row.Whole(Column{2}, 1000);
  EXPECT_EQ(row.Stored(Column{2}), "******");
  EXPECT_EQ(row.failure().kind(), FailureKind::kDataWidth);
}

// A value too wide, a text for a number, a builder of another table: the
// failures Put and AppendRecord give, shown as the record is appended.
TEST_F(RecordBuilderTest, FailuresAreShownAsTheRecordIsAppended) {
  Create("t", {{"a", "c", 3, 0}, {"n", "n", 3, 0}});
  RecordBuilder row = db_.NewRecord();
  box_.answers = {Choice::kDefault, Choice::kDefault};
  row.Number(row.Col("n"), 12345);
  row.Text(row.Col("n"), "x");  // the first failure is the one shown
  EXPECT_TRUE(box_.shown.empty());
  db_.Append(row);
  ASSERT_EQ(box_.shown.size(), 1u);
  EXPECT_EQ(box_.shown[0].MessageLine(), "Error DBFNTX/1021  Data width error: N");
  EXPECT_EQ(db_.Str("n"), "***");  // appended as built after Default
  db_.Append(row);
  EXPECT_EQ(box_.shown.size(), 1u);  // shown once

  row.Text(row.Col("n"), "x");
  std::unique_ptr<RecordBlocks> blocks = db_.AppendInBlocks();
  blocks->Append(row);
  ASSERT_EQ(box_.shown.size(), 2u);
  EXPECT_EQ(box_.shown[1].MessageLine(), "Error DBFNTX/1020  Data type error: N");
  blocks->Finish();
  EXPECT_EQ(db_.RecCount(), 3);

  RecordBuilder other({{"A", ColumnType::kCharacter, 4, 0}});
  EXPECT_THROW(db_.Append(other), QuitRun);
  EXPECT_EQ(box_.shown.back().MessageLine(), "Error DBFNTX/1003  Argument error: append");
}

// Records appended in blocks, through a builder or laid out in the block
// (every third record, the others through the builder): the table as the
// same records appended one by one leaves it, over many blocks; the table
// store finishes the blocks when the table is closed.
TEST_F(RecordBuilderTest, BlocksMakeTheTableRecordsOneByOneMake) {
  const std::vector<Col> columns = {{"a", "c", 30, 0}, {"x", "n", 12, 0}, {"c", "n", 10, 6}};
  constexpr int kRecords = 200000;  // 11 MB: blocks written behind
  enum Way { kOneByOne, kBlocks, kInPlace };
  const char* const names[] = {"one_by_one", "blocks", "in_place"};
  for (Way way : {kOneByOne, kBlocks, kInPlace}) {
    Create(names[way], columns);
    db_.AppendBlank();
    db_.Put("a", "first, as a current record");
    RecordBuilder row = db_.NewRecord();
    std::unique_ptr<RecordBlocks> blocks;
    if (way != kOneByOne) blocks = db_.AppendInBlocks();
    for (int i = 0; i < kRecords; ++i) {
      row.Text(Column{1}, "surname " + std::to_string(i % 977));
      row.Whole(Column{2}, static_cast<unsigned>(i) * 7919u);
      row.Number(Column{3}, 1.0 / (1 + i % 1000));
      if (way == kInPlace && i % 3 != 0) {
        char* record = blocks->Next();
        ASSERT_NE(record, nullptr);
        std::memcpy(record, row.data(), row.length());
      } else if (way != kOneByOne) {
        blocks->Append(row);
      } else {
        db_.Append(row);
      }
    }
    db_.Close();  // finishes the blocks
    if (blocks) {
      blocks->Append(row);  // after the end: taken by nothing
      EXPECT_EQ(blocks->Next(), nullptr);
    }
  }
  EXPECT_EQ(ReadFile("blocks.dbf"), ReadFile("one_by_one.dbf"));
  EXPECT_EQ(ReadFile("in_place.dbf"), ReadFile("one_by_one.dbf"));
  db_.Use("blocks");
  EXPECT_EQ(db_.RecCount(), kRecords + 1);
  db_.GoBottom();
  EXPECT_EQ(RTrim(db_.Str("a")), "surname " + std::to_string((kRecords - 1) % 977));
  EXPECT_TRUE(box_.shown.empty());
}

// Tables whose records blocks append one by one (memo values and index
// keys stored as each record comes), and no table at all.
TEST_F(RecordBuilderTest, BlocksOfTablesWithMemoValuesOrIndexes) {
  Create("memo", {{"a", "c", 3, 0}, {"ab", "m", 10, 0}});
  db_.IndexOn("memo_a", "a");
  RecordBuilder row = db_.NewRecord();
  std::unique_ptr<RecordBlocks> blocks = db_.AppendInBlocks();
  EXPECT_EQ(blocks->Next(), nullptr);  // appended through the builder only
  for (const char* a : {"c", "a", "b"}) {
    row.Text(Column{1}, a);
    row.Text(Column{2}, std::string("abstract ") + a);
    blocks->Append(row);
  }
  blocks->Finish();
  EXPECT_EQ(db_.RecCount(), 3);
  std::string seen;
  for (db_.GoTop(); !db_.Eof(); db_.Skip()) seen += db_.Str("ab") + ";";
  EXPECT_EQ(seen, "abstract a;abstract b;abstract c;");
  db_.Close();

  box_.answers = {Choice::kDefault};
  blocks = db_.AppendInBlocks();  // no table
  EXPECT_EQ(box_.shown.back().description, "Work area not in use");
  EXPECT_EQ(blocks->Next(), nullptr);
  blocks->Append(row);
  blocks->Finish();
  EXPECT_EQ(box_.shown.size(), 1u);
}

// The write failure of a block: shown once on the caller's thread, nothing
// written after it, and the table closed keeps the records wholly on disk.
TEST_F(RecordBuilderTest, AFailedBlockLeavesTheWholeRecords) {
  testing::FaultyFileSystem faulty(fs_);
  TableStore store(faulty, failures_);
  constexpr uint64_t kHeader = 32 + 2 * 32 + 2, kLength = 1 + 40 + 10;
  constexpr int kRecords = 100000;  // five blocks
  struct Case {
    const char* what;
    long long room;  // the bytes the disk takes after the empty table
    int fail_write;  // or this write of the file's records fails (from 1) before a byte
    uint32_t kept;
  } cases[] = {
      {"the disk fills inside record 30001", 30000 * kLength + 20, 0, 30000},
      {"the disk fills right after record 30000", 30000 * kLength, 0, 29999},
      {"the second block's write fails", -1, 2, 20560},
      {"the last block's write fails, as the blocks finish", -1, 5, 4 * 20560},
  };
  for (const Case& c : cases) {
    for (Choice answer : {Choice::kQuit, Choice::kDefault}) {
      SCOPED_TRACE(std::string(c.what) + (answer == Choice::kQuit ? ", Quit" : ", Default"));
      failures_.set_quitting(false);
      box_.shown.clear();
      box_.answers = {answer};
      faulty.room.clear();
      faulty.write_fault = nullptr;
      Create(store, "t", {{"text", "c", 40, 0}, {"nr", "n", 10, 0}});
      // The empty table ends with its end-of-file byte, which the first
      // record overwrites.
      if (c.room >= 0) faulty.room["t.dbf"] = c.room - 1;
      int writes = 0;
      if (c.fail_write > 0) {
        faulty.write_fault = [&, n = c.fail_write](const std::string& name, int) {
          return name == "t.dbf" && ++writes == n ? EIO : 0;
        };
      }
      try {
        RecordBuilder row = store.NewRecord();
        std::unique_ptr<RecordBlocks> blocks = store.AppendInBlocks();
        for (int i = 1; i <= kRecords; ++i) {
          row.Text(Column{1}, std::string(40, static_cast<char>('a' + i % 26)));
          row.Whole(Column{2}, static_cast<unsigned>(i));
          if (i % 2 == 0) {  // laid out in the block, after a failure too
            std::memcpy(blocks->Next(), row.data(), row.length());
          } else {
            blocks->Append(row);
          }
        }
        blocks->Finish();
        store.Close();
        ADD_FAILURE() << "no write failure";
      } catch (const QuitRun& quit) {
        EXPECT_EQ(quit.error.MessageLine(), "Error DBFNTX/1011  Write error: t.dbf");
      }
      store.CloseAll();  // as the run ends
      ASSERT_EQ(box_.shown.size(), 1u);
      const std::string dbf = ReadFile("t.dbf");
      const uint32_t count = static_cast<unsigned char>(dbf[4]) |
                             static_cast<unsigned char>(dbf[5]) << 8 |
                             static_cast<unsigned char>(dbf[6]) << 16;
      EXPECT_EQ(count, c.kept);
      ASSERT_EQ(dbf.size(), kHeader + count * kLength + 1);
      EXPECT_EQ(dbf.back(), '\x1a');
      for (uint32_t r = 0; r < count; r += 997)
        ASSERT_EQ(dbf.substr(kHeader + r * kLength + 41, 10), FormatNumber(r + 1, 10, 0));
      faulty.room.clear();
      faulty.write_fault = nullptr;
      store.Use("t");
      EXPECT_EQ(store.RecordsHeld(), c.kept);
      store.Close();
      EXPECT_EQ(box_.shown.size(), 1u);
    }
  }
}

}  // namespace
}  // namespace bib
