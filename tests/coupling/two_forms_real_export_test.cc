// The pairs form against the matrix form on every real export in
// ../shared/wos-samples (those without references end at the no-reference
// stop in both forms).
#include <gtest/gtest.h>

#include "tests/coupling/two_forms.h"
#include "tests/support/exports.h"

namespace bib::testing {
namespace {

TEST(TwoFormsRealExport, Agree) {
  BIB_SKIP_WITHOUT_REAL_EXPORTS();
  const std::vector<Export> exports = RealExports();
  ASSERT_FALSE(exports.empty()) << "no exports in " << RealExportsDir();
  for (const Export& e : exports) {
    const std::string bytes = e.bytes();
    for (const char* threshold : {"0", "0.3"}) {
      SCOPED_TRACE(e.name + " threshold " + threshold);
      ExpectTheFormsAgree(bytes, {"--threshold", threshold});
    }
  }
}

}  // namespace
}  // namespace bib::testing
