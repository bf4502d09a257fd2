// An export and the same export saved as UTF-16, run through the whole
// program: the files left must be the same byte for byte.
#ifndef BIBCOUPLE_TESTS_RELIABILITY_UTF16_FIXTURE_H_
#define BIBCOUPLE_TESTS_RELIABILITY_UTF16_FIXTURE_H_

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/run_binary.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/utf16.h"

namespace bib::testing {

// Whole runs with the threshold 0 on `utf8` (which begins with the
// byte-order mark) and on its UTF-16 forms in both byte orders: every file
// is the same, the analysis included, and data.txt is only read.
inline void ExpectUtf16GivesTheFilesOfUtf8(const std::string& utf8) {
  ASSERT_TRUE(utf8.starts_with("\xEF\xBB\xBF")) << "the export has no byte-order mark";
  ScratchDir reference;
  reference.Write("data.txt", utf8);
  const BinaryRun run = RunBinary(reference.path(), "");
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const std::vector<std::string> files = reference.Files();
  ASSERT_GT(files.size(), 15u);

  for (bool big_endian : {false, true}) {
    SCOPED_TRACE(big_endian ? "big-endian" : "little-endian");
    const std::string utf16 = ToUtf16(utf8, big_endian);
    ASSERT_EQ(utf16.substr(0, 2), big_endian ? "\xFE\xFF" : "\xFF\xFE");
    ScratchDir dir;
    dir.Write("data.txt", utf16);
    const BinaryRun utf16_run = RunBinary(dir.path(), "");
    EXPECT_EQ(utf16_run.exit_code, 0) << utf16_run.err;
    EXPECT_TRUE(utf16_run.out == run.out) << "the last screen differs";
    EXPECT_EQ(dir.Files(), files);
    for (const std::string& name : files) {
      if (name == "data.txt") continue;
      EXPECT_TRUE(dir.Read(name) == reference.Read(name)) << name << " differs";
    }
    EXPECT_TRUE(dir.Read("data.txt") == utf16) << "data.txt was changed";
  }
}

}  // namespace bib::testing

#endif  // BIBCOUPLE_TESTS_RELIABILITY_UTF16_FIXTURE_H_
