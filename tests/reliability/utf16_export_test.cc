// An export saved as UTF-16 gives the same tables and files as the same
// export saved as UTF-8 with its byte-order mark, and data.txt is left as
// it was.
#include <gtest/gtest.h>

#include <string>

#include "tests/reliability/utf16_fixture.h"
#include "tests/support/exports.h"

namespace bib::testing {
namespace {

TEST(Utf16Export, GivesTheTablesOfTheSameExportInUtf8) {
  // The example export (one accented name) with the byte-order mark, and a
  // record with a character outside the 16-bit range, in a title and a
  // cited reference.
  ExpectUtf16GivesTheFilesOfUtf8("\xEF\xBB\xBF" + ExampleExport() +
                                 "PT J\r\nAU Smith, J\r\nTI Clef \xF0\x9D\x84\x9E of music\r\n"
                                 "CR Gr\xC3\xBC"
                                 "n A, 1999, \xF0\x9D\x84\x9E J, V1, P2\r\nER\r\n\r\nEF\r\n");
}

}  // namespace
}  // namespace bib::testing
