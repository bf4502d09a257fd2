// Failures of the table store and what Retry, Default and Quit do.
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/faulty_file_system.h"
#include "tests/tablestore/store_fixture.h"

namespace bib {
namespace {

class FailureTest : public StoreTest {
 protected:
  FailureTest() : faulty_(fs_), store_(faulty_, failures_) {}
  testing::FaultyFileSystem faulty_;
  TableStore store_;
};

TEST_F(FailureTest, OpenRetrySucceedsOnceTheFileIsThere) {
  box_.answers = {Choice::kRetry};
  box_.on_ask = [&](const StoreError&) {
    TableStore other(fs_, failures_);
    Create(other, "au", {{"nr", "c", 8, 0}});
  };
  store_.Use("au");
  ASSERT_EQ(box_.shown.size(), 1u);
  EXPECT_EQ(box_.shown[0].MessageLine(), "Error DBFNTX/1001  Open error: au.dbf");
  EXPECT_EQ(box_.shown[0].OsLine(), "(DOS Error 2)");
  EXPECT_TRUE(box_.offered[0].retry && box_.offered[0].use_default);
  EXPECT_TRUE(store_.InUse());
}

TEST_F(FailureTest, DefaultOnOpenLeavesSlotEmptyAndLaterUseFails) {
  box_.answers = {Choice::kDefault, Choice::kDefault, Choice::kDefault};
  store_.Use("missing");
  EXPECT_FALSE(store_.InUse());
  store_.AppendBlank();
  EXPECT_TRUE(store_.Eof());
  EXPECT_EQ(store_.Str(Column{1}), "");
  ASSERT_EQ(box_.shown.size(), 3u);
  EXPECT_EQ(box_.shown[1].description, "Work area not in use");
}

// A table made through the structure table: when either cannot be created
// and the box is answered Default, that one box, the slot left empty and no
// table.
TEST_F(FailureTest, CreateFailureRetryAndDefault) {
  const std::vector<ColumnInfo> columns = {{"doe", ColumnType::kNumeric, 6, 0}};
  for (const std::string failing : {"temp.dbf", "matrix.dbf"}) {
    SCOPED_TRACE(failing);
    faulty_.create_fault = [failing](const std::string& name, int) {
      return name == failing ? EACCES : 0;
    };
    box_.shown.clear();
    box_.answers = {Choice::kDefault};
    store_.CreateTable("matrix", "temp", columns, StructureSpelling::kLowerCase);
    ASSERT_EQ(box_.shown.size(), 1u);
    EXPECT_EQ(box_.shown[0].description, "Create error");
    EXPECT_EQ(box_.shown[0].subject, failing);
    EXPECT_FALSE(store_.InUse());
    EXPECT_FALSE(Exists("matrix.dbf"));
  }

  box_.answers = {Choice::kRetry};
  box_.on_ask = [&](const StoreError&) { faulty_.create_fault = nullptr; };  // the cause is gone
  store_.CreateTable("matrix", "temp", columns, StructureSpelling::kLowerCase);
  EXPECT_TRUE(store_.InUse());
  EXPECT_TRUE(Exists("matrix.dbf"));
}

// A record or memo value that cannot be read is the read failure, never
// blanks passed off as data: Retry reads again, Default goes on with blanks
// (the empty text for a memo value), Quit ends the run.
TEST_F(FailureTest, ReadFailureRetryDefaultQuit) {
  Create("core", {{"nr", "c", 8, 0}, {"ab", "m", 0, 0}});
  Fill("nr", {"n1"});
  db_.Put("ab", "an abstract");
  db_.Close();
  struct Case {
    std::string file;  // whose reads fail once it is open
    Choice answer;
    std::string nr, ab;  // what the record then reads
  } cases[] = {
      {"core.dbf", Choice::kRetry, "n1      ", "an abstract"},
      {"core.dbf", Choice::kDefault, "        ", ""},  // the memo column reads blank too
      {"core.dbt", Choice::kRetry, "n1      ", "an abstract"},
      {"core.dbt", Choice::kDefault, "n1      ", ""},
      {"core.dbf", Choice::kQuit, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // The header (and the descriptors) of the table, or the header of the
    // memo file, is read while opening; the reads after it fail.
    faulty_.read_fault =
        testing::FaultyFileSystem::After(c.file, c.file == "core.dbf" ? 2 : 1, EIO);
    box_.shown.clear();
    box_.answers = {c.answer};
    box_.on_ask = [&](const StoreError&) { faulty_.read_fault = nullptr; };  // the cause goes
    try {
      store_.Use("core");
      EXPECT_EQ(store_.Str("nr"), c.nr);
      EXPECT_EQ(store_.Str("ab"), c.ab);
      EXPECT_NE(c.answer, Choice::kQuit);
    } catch (const QuitRun& quit) {
      EXPECT_EQ(c.answer, Choice::kQuit);
      failures_.set_quitting(false);
    }
    ASSERT_EQ(box_.shown.size(), 1u);
    EXPECT_EQ(box_.shown[0].MessageLine(), "Error DBFNTX/1010  Read error: " + c.file);
    EXPECT_EQ(box_.shown[0].OsLine(), "(DOS Error 5)");
    store_.Close();
  }
}

TEST_F(FailureTest, WriteFailureQuitsWithTheActiveRoutines) {
  // The new table's header, nothing more.
  faulty_.write_fault = testing::FaultyFileSystem::After("cr.dbf", 1, ENOSPC);
  Create(store_, "cr", {{"cr", "c", 254, 0}});
  ActiveRoutine outer(failures_.trace(), "MAIN");
  try {
    ActiveRoutine inner(failures_.trace(), "IMPORT");
    for (int i = 0; i < 5000; ++i) store_.AppendBlank();
    store_.Close();
    FAIL() << "no write failure";
  } catch (const QuitRun& quit) {
    std::string text = quit.Text();
    EXPECT_EQ(
        text.rfind("\nError DBFNTX/1011  Write error: cr.dbf (DOS Error 28)\nCalled from IMPORT(",
                   0),
        0u)
        << text;
    EXPECT_NE(text.find(")  \nCalled from MAIN("), std::string::npos) << text;
  }
  EXPECT_TRUE(failures_.quitting());
}

// A table with a memo column written through the faulty file layer: record
// i holds its number, a wide text (so that a window of records is about a
// thousand of them) and the memo value "abstract i".
class FailedWriteTest : public FailureTest {
 protected:
  static constexpr int kRecords = 3000;
  static constexpr uint64_t kHeader = 32 + 3 * 32 + 2;
  static constexpr uint64_t kLength = 1 + 8 + 1000 + 10;  // 1029 records a window

  void CreateTable() {
    // A character column of 1000, which the structure table gives as 232
    // and 3 (1000 = 232 + 3 * 256).
    Create(store_, "t", {{"nr", "c", 8, 0}, {"text", "c", 1000, 0}, {"ab", "m", 10, 0}});
  }
  void AppendRecords() {
    for (int i = 1; i <= kRecords; ++i) {
      store_.AppendBlank();
      store_.Put("nr", std::to_string(i));
      store_.Put("text", std::string(1000, 'a' + i % 26));
      store_.Put("ab", "abstract " + std::to_string(i));
    }
  }

  // Empty when t.dbf counts `records`, ends right after the last of them
  // with the end-of-file byte and every record it counts was written, and
  // t.dbt ends within the blocks its header gives out, every kept record
  // referring to one of those; otherwise what is wrong.
  std::string Damage(uint32_t records) const {
    const std::string dbf = ReadFile("t.dbf"), dbt = ReadFile("t.dbt");
    if (dbf.size() < kHeader || dbt.size() < 512) return "shorter than a header";
    const uint32_t count = U32(dbf, 4), next_free = U32(dbt, 0);
    std::string damage;
    if (count != records) damage += "counts " + std::to_string(count) + " records; ";
    if (dbf.size() != kHeader + count * kLength + 1 || dbf.back() != '\x1a')
      damage += "t.dbf is " + std::to_string(dbf.size()) + " bytes; ";
    if (dbt.size() > uint64_t{next_free} * 512 + 1)
      damage += "t.dbt runs past block " + std::to_string(next_free) + "; ";
    for (uint32_t r = 0; r < count && kHeader + (r + 1) * kLength <= dbf.size(); ++r) {
      const size_t at = kHeader + r * kLength;
      if (dbf[at] != ' ') damage += "record " + std::to_string(r + 1) + " never written; ";
      if (std::stoul(dbf.substr(at + 1 + 8 + 1000, 10)) >= next_free)
        damage += "record " + std::to_string(r + 1) + " refers past the memo file; ";
      if (!damage.empty()) break;
    }
    return damage;
  }

  // The table opened again by the store, as the next stage would: every
  // record and its memo value as written.
  void ExpectReadBack(long records) {
    faulty_.room.clear();
    faulty_.write_fault = nullptr;
    failures_.set_quitting(false);
    box_.answers.clear();
    const size_t shown = box_.shown.size();
    store_.Use("t");
    ASSERT_TRUE(store_.InUse());
    EXPECT_EQ(store_.RecCount(), records);
    EXPECT_EQ(store_.RecordsHeld(), records);
    const Column ab = store_.Col("ab");
    for (store_.GoTop(); !store_.Eof(); store_.Skip()) {
      const std::string n = std::to_string(store_.RecNo());
      bool cut = true;
      ASSERT_EQ(store_.Str(ab, &cut), "abstract " + n);
      ASSERT_FALSE(cut);
      ASSERT_EQ(RTrim(store_.Str("nr")), n);
    }
    store_.Close();
    EXPECT_EQ(box_.shown.size(), shown);
  }

  static uint32_t U32(const std::string& b, size_t at) {
    auto u = [&](size_t i) { return uint32_t{static_cast<unsigned char>(b[at + i])}; };
    return u(0) | u(1) << 8 | u(2) << 16 | u(3) << 24;
  }
};

// A write that fails while records are appended or while the table is
// closed: the box once (Write error offers only Quit, so Default is taken
// as Quit), the tables closed after it without another box, and the table
// left counts the records wholly on disk, with the memo values they refer to.
TEST_F(FailedWriteTest, ATableClosedAfterAFailedWriteKeepsItsWholeRecords) {
  struct Case {
    const char* what;
    std::function<void(testing::FaultyFileSystem&)> fault;
    uint32_t kept;       // records in the table left
    uint32_t memo_next;  // the memo file's next free block; 0: not checked
  };
  const Case cases[] = {
      {"the disk fills inside record 1501, in the second window",
       [](auto& fs) { fs.room["t.dbf"] = kHeader + 1500 * kLength + kLength / 2; }, 1500, 0},
      {"the disk fills right after record 1500: no room for the end-of-file byte",
       [](auto& fs) { fs.room["t.dbf"] = kHeader + 1500 * kLength; }, 1499, 0},
      {"the disk fills inside record 2501, written as the table is closed",
       [](auto& fs) { fs.room["t.dbf"] = kHeader + 2500 * kLength + 7; }, 2500, 0},
      // The header, the first window, then the second window's write fails
      // once: written again as the table is closed, it keeps every record
      // appended before the failure.
      {"the second window fails once before a byte is written",
       [](auto& fs) {
         fs.write_fault = [calls = 0](const std::string& name, int) mutable {
           return name == "t.dbf" && ++calls == 3 ? EIO : 0;
         };
       },
       2058, 0},
      // Values 1..1500 fit; the records of the second window refer to
      // values after them and are never written.
      {"the memo file fills inside value 1501", [](auto& fs) { fs.room["t.dbt"] = 512 * 1501 + 5; },
       1029, 1501},
  };
  for (const Case& c : cases) {
    for (Choice answer : {Choice::kQuit, Choice::kDefault}) {
      SCOPED_TRACE(std::string(c.what) + (answer == Choice::kQuit ? ", Quit" : ", Default"));
      failures_.set_quitting(false);
      box_.shown.clear();
      box_.answers = {answer};
      c.fault(faulty_);
      try {
        CreateTable();
        AppendRecords();
        store_.Close();
        ADD_FAILURE() << "no write failure";
      } catch (const QuitRun& quit) {
        EXPECT_EQ(quit.error.description, "Write error") << quit.Text();
      }
      // As the run ends: every table closed, without questions.
      store_.CloseAll();
      ASSERT_EQ(box_.shown.size(), 1u);
      EXPECT_EQ(box_.shown[0].MessageLine(),
                "Error DBFNTX/1011  Write error: " + std::string(c.memo_next ? "t.dbt" : "t.dbf"));
      EXPECT_EQ(Damage(c.kept), "");
      if (c.memo_next) {
        EXPECT_EQ(U32(ReadFile("t.dbt"), 0), c.memo_next);
      }
      ExpectReadBack(c.kept);
      std::filesystem::remove(Path("t.dbf"));
      std::filesystem::remove(Path("t.dbt"));
    }
  }
}

// A new table whose header (or its memo file's header) cannot be written
// could not be created: Default goes on without it and leaves no file of
// it, Retry makes it whole once the cause has gone.
TEST_F(FailedWriteTest, ATableWhoseHeaderCannotBeWrittenIsNotLeft) {
  for (const char* file : {"t.dbf", "t.dbt"}) {
    for (Choice answer : {Choice::kDefault, Choice::kRetry}) {
      SCOPED_TRACE(std::string(file) + (answer == Choice::kRetry ? ", Retry" : ", Default"));
      box_.shown.clear();
      box_.answers = {answer};
      box_.on_ask = [&](const StoreError&) { faulty_.room.clear(); };
      faulty_.room[file] = 100;  // less than either header
      CreateTable();
      ASSERT_EQ(box_.shown.size(), 1u);
      EXPECT_EQ(box_.shown[0].MessageLine(),
                "Error DBFNTX/1004  Create error: " + std::string(file));
      EXPECT_EQ(box_.shown[0].os_code, ENOSPC);
      if (answer == Choice::kDefault) {
        EXPECT_FALSE(store_.InUse());
        EXPECT_FALSE(Exists("t.dbf"));
        EXPECT_FALSE(Exists("t.dbt"));
        continue;
      }
      ASSERT_TRUE(store_.InUse());
      AppendRecords();
      store_.Close();
      EXPECT_EQ(Damage(kRecords), "");
      ExpectReadBack(kRecords);
    }
  }
}

}  // namespace
}  // namespace bib
