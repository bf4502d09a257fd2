// An export saved as UTF-16 gives the same tables and files as the same
// export saved as UTF-8, and data.txt is left as it was.
#include <gtest/gtest.h>

#include <string>

#include "import/import.h"
#include "reliability/child_run.h"
#include "support/run_fixture.h"
#include "support/utf16.h"

namespace bib {
namespace {

using testing::RunHarness;
using testing::ToUtf16;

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
