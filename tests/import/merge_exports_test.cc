// A merge whose output cannot be written (a full disk): nothing of it is
// left. The merge itself is tested through the program (driver/).
#include "import/merge_exports.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "support/scratch_dir.h"

namespace bib {
namespace {

// The output is created, then no write completes.
class FullDisk : public FileSystemWrapper {
 public:
  using FileSystemWrapper::FileSystemWrapper;
  int CreateNew(const std::string& name, std::unique_ptr<File>* out) override {
    struct NoRoom : File {
      explicit NoRoom(std::unique_ptr<File> file) : file(std::move(file)) {}
      int ReadAt(uint64_t at, void* buf, size_t n, size_t* got) override {
        return file->ReadAt(at, buf, n, got);
      }
      int WriteAt(uint64_t, const void*, size_t) override { return ENOSPC; }
      int Truncate(uint64_t size) override { return file->Truncate(size); }
      int Size(uint64_t* size) override { return file->Size(size); }
      std::unique_ptr<File> file;
    };
    std::unique_ptr<File> file;
    if (int err = base_.CreateNew(name, &file)) return err;
    *out = std::make_unique<NoRoom>(std::move(file));
    return 0;
  }
};

TEST(MergeExports, AnOutputThatCannotBeWrittenIsRemoved) {
  testing::ScratchDir dir;
  dir.Write("a.txt", "PT J\r\nUT WOS:1\r\nER\r\n\r\nEF\r\n");
  PosixFileSystem posix(dir.path());
  FullDisk fs(posix);
  const MergeResult r = MergeExports(fs, {"a.txt", "a.txt"}, "out.txt");
  EXPECT_EQ(r.status, MergeResult::Status::kWriteFailed);
  EXPECT_EQ(r.message, "cannot write 'out.txt': " + std::string(std::strerror(ENOSPC)));
  EXPECT_EQ(dir.Files(), std::vector<std::string>{"a.txt"});
}

}  // namespace
}  // namespace bib
