// Failures of the table store and what Retry, Default and Quit do.
#include <cerrno>

#include "tests/tablestore/store_fixture.h"

namespace bib {
namespace {

// Refuses to create files whose name contains `refuse`, and fails writes
// to files whose name contains `full` once `writes_left` writes have passed.
class FaultyFs : public FileSystemWrapper {
 public:
  using FileSystemWrapper::FileSystemWrapper;
  int Create(const std::string& name, std::unique_ptr<File>* out) override {
    if (!refuse.empty() && name.find(refuse) != std::string::npos) return EACCES;
    int err = base_.Create(name, out);
    if (err == 0 && !full.empty() && name.find(full) != std::string::npos)
      *out = std::make_unique<FullFile>(std::move(*out), this);
    return err;
  }
  Date Today() override { return Date{2024, 5, 17}; }
  std::string refuse, full;
  int writes_left = 0;

 private:
  class FullFile : public File {
   public:
    FullFile(std::unique_ptr<File> f, FaultyFs* fs) : f_(std::move(f)), fs_(fs) {}
    int ReadAt(uint64_t o, void* b, size_t n, size_t* g) override { return f_->ReadAt(o, b, n, g); }
    int WriteAt(uint64_t o, const void* b, size_t n) override {
      if (fs_->writes_left-- <= 0) return ENOSPC;
      return f_->WriteAt(o, b, n);
    }
    int Truncate(uint64_t s) override { return f_->Truncate(s); }
    int Size(uint64_t* s) override { return f_->Size(s); }

   private:
    std::unique_ptr<File> f_;
    FaultyFs* fs_;
  };
};

class StoreFailureTest : public StoreTest {
 protected:
  StoreFailureTest() : faulty_(fs_), store_(faulty_, failures_) {}
  FaultyFs faulty_;
  TableStore store_;
};

TEST_F(StoreFailureTest, OpenRetrySucceedsOnceTheFileIsThere) {
  struct RetryBox : FailureBox {
    StoreTest* test;
    int asked = 0;
    Choice Ask(const StoreError& e, Choices allowed) override {
      ++asked;
      EXPECT_EQ(e.MessageLine(), "Error DBFNTX/1001  Open error: au.dbf");
      EXPECT_EQ(e.OsLine(), "(DOS Error 2)");
      EXPECT_TRUE(allowed.retry && allowed.use_default);
      Create();
      return Choice::kRetry;
    }
    std::function<void()> Create;
  } retry;
  retry.Create = [&] {
    TableStore other(fs_, failures_);
    other.CreateStructureTable("au.dbf");
  };
  failures_.set_box(&retry);
  store_.Use("au");
  EXPECT_EQ(retry.asked, 1);
  EXPECT_TRUE(store_.InUse());
}

TEST_F(StoreFailureTest, DefaultOnOpenLeavesSlotEmptyAndLaterUseFails) {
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
  faulty_.refuse = "matrix";
  box_.answers = {Choice::kDefault};
  store_.CreateStructureTable("matrix");
  ASSERT_EQ(box_.shown.size(), 1u);
  EXPECT_EQ(box_.shown[0].description, "Create error");
  EXPECT_EQ(box_.shown[0].subject, "matrix.dbf");
  EXPECT_FALSE(store_.InUse());
  EXPECT_FALSE(Exists("matrix.dbf"));

  struct Box : FailureBox {
    FaultyFs* fs;
    Choice Ask(const StoreError&, Choices) override {
      fs->refuse.clear();  // the cause is gone
      return Choice::kRetry;
    }
  } box;
  box.fs = &faulty_;
  failures_.set_box(&box);
  store_.CreateStructureTable("matrix");
  EXPECT_TRUE(store_.InUse());
  EXPECT_TRUE(Exists("matrix.dbf"));
}

TEST_F(StoreFailureTest, WriteFailureQuitsWithTheActiveRoutines) {
  faulty_.full = "cr.dbf";
  faulty_.writes_left = 1;  // the new table's header, nothing more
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
