// An export saved as UTF-16 gives the same tables and files as the same
// export saved as UTF-8, and data.txt is left as it was.
#include <gtest/gtest.h>

#include <string>

#include "import/import.h"
#include "reliability/child_run.h"
#include "support/run_fixture.h"

namespace bib {
namespace {

using testing::RunHarness;

// UTF-8 text as UTF-16 with its byte-order mark (the text is valid UTF-8).
std::string ToUtf16(const std::string& utf8, bool big_endian) {
  std::string out = big_endian ? "\xFE\xFF" : "\xFF\xFE";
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

TEST(Utf16Export, GivesTheTablesOfTheSameExportInUtf8) {
  // The example export (one accented name) and a record with a character
  // outside the 16-bit range, in a title and a cited reference.
  const std::string utf8 = testing::ReadWhole(BIB_SOURCE_DIR "/examples/data.txt") +
                           "PT J\r\nAU Smith, J\r\nTI Clef \xF0\x9D\x84\x9E of music\r\n"
                           "CR Gr\xC3\xBC"
                           "n A, 1999, \xF0\x9D\x84\x9E J, V1, P2\r\nER\r\n\r\nEF\r\n";
  RunHarness reference;
  reference.dir.Write("data.txt", utf8);
  IMPORT(reference.ctx);
  const std::vector<std::string> files = reference.dir.Files();
  ASSERT_GT(files.size(), 15u);

  for (bool big_endian : {false, true}) {
    SCOPED_TRACE(big_endian ? "big-endian" : "little-endian");
    const std::string utf16 = ToUtf16(utf8, big_endian);
    RunHarness run;
    run.dir.Write("data.txt", utf16);
    IMPORT(run.ctx);
    EXPECT_EQ(run.dir.Files(), files);
    for (const std::string& name : files) {
      if (name == "data.txt") continue;
      EXPECT_TRUE(run.dir.Read(name) == reference.dir.Read(name)) << name << " differs";
    }
    EXPECT_TRUE(run.dir.Read("data.txt") == utf16) << "data.txt was changed";
  }
}

}  // namespace
}  // namespace bib
