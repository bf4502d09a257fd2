// Failures of the table store and what Retry, Default and Quit do.
#include <cerrno>

#include "support/faulty_file_system.h"
#include "tests/tablestore/store_fixture.h"

namespace bib {
namespace {

// Members are built in declaration order, so faulty_ must stay above store_, which is built on it.
// Faults reach store_ alone: a store made directly on fs_ bypasses them.
class StoreFailureTest : public StoreTest {
 protected:
  StoreFailureTest() : faulty_(fs_), store_(faulty_, failures_) {}
  testing::FaultyFileSystem faulty_;
  TableStore store_;
};

TEST_F(StoreFailureTest, OpenRetrySucceedsOnceTheFileIsThere) {
  box_.answers = {Choice::kRetry};
  // Runs while the box is up, before Retry is acted on, so the second attempt finds the file that
  // this other store made.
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

TEST_F(StoreFailureTest, DefaultOnOpenLeavesSlotEmptyAndLaterUseFails) {
  // One answer per box: the failed open, then two from the calls after it, which work on an empty
  // slot.
  box_.answers = {Choice::kDefault, Choice::kDefault, Choice::kDefault};
  store_.Use("missing");
  EXPECT_FALSE(store_.InUse());
  store_.AppendBlank();
  EXPECT_TRUE(store_.Eof());
  EXPECT_EQ(store_.Str(Column{1}), "");
  ASSERT_EQ(box_.shown.size(), 3u);
  EXPECT_EQ(box_.shown[1].description, "Work area not in use");
}

TEST_F(StoreFailureTest, CreateFailureRetryAndDefault) {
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
  // Clearing the fault while the box is shown lets the retried create succeed.
  box_.on_ask = [&](const StoreError&) { faulty_.create_fault = nullptr; };  // the cause is gone
  store_.CreateStructureTable("matrix");
  EXPECT_TRUE(store_.InUse());
  EXPECT_TRUE(Exists("matrix.dbf"));
}

TEST_F(StoreFailureTest, WriteFailureQuitsWithTheActiveRoutines) {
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
    // Each record takes 255 bytes, the deletion flag plus 254, so 5000 make about 1.2 MB. The
    // failure may surface in an append or in Close, so both sit inside the try.
    for (int i = 0; i < 5000; ++i) store_.AppendBlank();
    store_.Close();
    FAIL() << "no write failure";
  } catch (const QuitRun& quit) {
    std::string text = quit.Text();
    // rfind with position 0 matches only at the start of the text. The expected text stops at the
    // parenthesis, leaving what follows it unchecked.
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
