// The results of every real export in ../shared/wos-samples (a whole run
// each, threshold 0) exported as a SQLite database and as CSV files.
#include <gtest/gtest.h>

#include "tests/export/export_fixture.h"

namespace bib::testing {
namespace {

TEST(ExportRealExport, DatabaseAndCsvHoldTheTables) {
  BIB_SKIP_WITHOUT_REAL_EXPORTS();
  std::vector<Export> exports = RealExports();
  EXPECT_FALSE(exports.empty()) << "no exports in " << RealExportsDir();
  for (const Export& e : exports) {
    SCOPED_TRACE(e.name);
    ExportAndCheck(e.bytes(), e.keys);
  }
}

}  // namespace
}  // namespace bib::testing
