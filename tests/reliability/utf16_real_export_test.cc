// A real export that begins with the byte-order mark, saved as UTF-16 in
// both byte orders, gives the files of the export itself.
#include <gtest/gtest.h>

#include "tests/reliability/child_run.h"
#include "tests/reliability/utf16_fixture.h"
#include "tests/support/exports.h"
#include "tests/support/files.h"

namespace bib::testing {
namespace {

TEST(Utf16RealExport, GivesTheFilesOfTheExportItself) {
  BIB_SKIP_WITHOUT_REAL_EXPORTS();
  ExpectUtf16GivesTheFilesOfUtf8(ReadFile((RealExportsDir() / "tr-1970s-physics-32.txt").string()));
}

}  // namespace
}  // namespace bib::testing
