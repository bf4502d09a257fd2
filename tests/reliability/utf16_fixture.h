// An export and the same export saved as UTF-16, run through the whole
// program: the files left must be the same byte for byte.
#ifndef BIBCOUPLE_TESTS_RELIABILITY_UTF16_FIXTURE_H_
#define BIBCOUPLE_TESTS_RELIABILITY_UTF16_FIXTURE_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/run_binary.h"
#include "support/scratch_dir.h"

namespace bib::testing {

// Valid UTF-8 text as UTF-16 code units, little- or big-endian, one
// character after the other. Nothing is added: a text that begins with the
// byte-order mark (EF BB BF) begins with FF FE or FE FF, as an editor saves it.
inline std::string ToUtf16(const std::string& utf8, bool big_endian) {
  std::string out;
  auto unit = [&](uint32_t u) {
    char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
    out += big_endian ? std::string{hi, lo} : std::string{lo, hi};
  };
  for (size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    const int extra = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
    uint32_t cp = extra == 0 ? b : b & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k)
      cp = cp << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    i += 1 + extra;
    if (cp >= 0x10000) {
      unit(0xD800 + ((cp - 0x10000) >> 10));
      unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      unit(cp);
    }
  }
  return out;
}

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
