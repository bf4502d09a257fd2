// A merge whose output cannot be written (a full disk): nothing of it is
// left. The merge itself is tested through the program (driver/).
#include "import/merge_exports.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/faulty_file_system.h"
#include "tests/support/scratch_dir.h"

namespace bib {
namespace {

TEST(MergeExports, AnOutputThatCannotBeWrittenIsRemoved) {
  testing::ScratchDir dir;
  dir.Write("a.txt", "PT J\r\nUT WOS:1\r\nER\r\n\r\nEF\r\n");
  PosixFileSystem posix(dir.path());
  testing::FaultyFileSystem fs(posix);
  fs.write_fault =
      testing::FaultyFileSystem::After("out.txt", 0, ENOSPC);  // created, never written
  const MergeResult r = MergeExports(fs, {"a.txt", "a.txt"}, "out.txt");
  EXPECT_EQ(r.status, MergeResult::Status::kWriteFailed);
  EXPECT_EQ(r.message, "cannot write 'out.txt': " + std::string(std::strerror(ENOSPC)));
  EXPECT_EQ(dir.Files(), std::vector<std::string>{"a.txt"});
}

}  // namespace
}  // namespace bib
