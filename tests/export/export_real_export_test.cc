// The results of every real export in ../shared/wos-samples (a whole run
// each, threshold 0) exported as a SQLite database and as CSV files.
#include <gtest/gtest.h>

#include "tests/export/export_fixture.h"

namespace bib::testing {
namespace {

TEST(ExportRealExport, DatabaseAndCsvHoldTheTables) {
  std::vector<Export> exports = RealExports();
  if (exports.empty()) GTEST_SKIP() << "no real exports in $BIB_SHARED_DIR/wos-samples";
  for (const Export& e : exports) {
    SCOPED_TRACE(e.name);
    ExportAndCheck(ReadFile(e.path), e.keys);
  }
}

}  // namespace
}  // namespace bib::testing
