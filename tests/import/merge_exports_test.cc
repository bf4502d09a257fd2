// A merge whose output cannot be written (a full disk) says so with the
// reason; the merge command removes what was written (tested through the
// program in driver/, as the merge itself).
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

TEST(MergeExports, AnOutputThatCannotBeWrittenFails) {
  testing::ScratchDir dir;
  dir.Write("a.txt", "PT J\r\nUT WOS:1\r\nER\r\n\r\nEF\r\n");
  PosixFileSystem posix(dir.path());
  testing::FaultyFileSystem fs(posix);
  fs.write_fault =
      testing::FaultyFileSystem::After("out.txt", 0, ENOSPC);  // created, never written
  std::unique_ptr<File> out;
  ASSERT_TRUE(fs.CreateNew("out.txt", &out).ok());
  const MergeResult r = MergeExports(fs, {"a.txt", "a.txt"}, *out);
  EXPECT_EQ(r.outcome, MergeResult::Outcome::kWriteFailed);
  EXPECT_EQ(r.message, std::string(std::strerror(ENOSPC)));
  EXPECT_EQ(r.os_error, ENOSPC);
}

}  // namespace
}  // namespace bib
