// A real export that begins with the byte-order mark, saved as UTF-16 in
// both byte orders, gives the files of the export itself.
#include <gtest/gtest.h>

#include "reliability/child_run.h"
#include "reliability/utf16_fixture.h"
#include "support/exports.h"

namespace bib::testing {
namespace {

TEST(Utf16RealExport, GivesTheFilesOfTheExportItself) {
  BIB_SKIP_WITHOUT_REAL_EXPORTS();
  ExpectUtf16GivesTheFilesOfUtf8(
      ReadWhole((RealExportsDir() / "tr-1970s-physics-32.txt").string()));
}

}  // namespace
}  // namespace bib::testing
