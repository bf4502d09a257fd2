// Failures of the table store and what Retry, Default and Quit do.
#include <cerrno>

#include "support/faulty_file_system.h"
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
    other.CreateStructureTable("au.dbf");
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

TEST_F(FailureTest, CreateFailureRetryAndDefault) {
  faulty_.create_fault = [](const std::string& name, int) {
    return name == "matrix.dbf" ? EACCES : 0;
  };
  box_.answers = {Choice::kDefault};
  store_.CreateStructureTable("matrix");
  ASSERT_EQ(box_.shown.size(), 1u);
  EXPECT_EQ(box_.shown[0].description, "Create error");
  EXPECT_EQ(box_.shown[0].subject, "matrix.dbf");
  EXPECT_FALSE(store_.InUse());
  EXPECT_FALSE(Exists("matrix.dbf"));

  box_.answers = {Choice::kRetry};
  box_.on_ask = [&](const StoreError&) { faulty_.create_fault = nullptr; };  // the cause is gone
  store_.CreateStructureTable("matrix");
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
  store_.CreateStructureTable("stru");
  store_.AppendBlank();
  store_.Put("field_name", "cr");
  store_.Put("field_type", "c");
  store_.PutInt("field_len", 254);
  store_.CreateFrom("cr", "stru");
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

}  // namespace
}  // namespace bib
