// The whole import on every real export in ../shared/wos-samples.
#include "tests/import/whole_import_checks.h"

namespace bib::whole_import {
namespace {

using testing::ExportName;
using testing::RealExports;
using testing::RealExportsDir;

INSTANTIATE_TEST_SUITE_P(RealExport, WholeImportTest, ::testing::ValuesIn(RealExports()),
                         ExportName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(WholeImportTest);

TEST(WholeImportRealExports, AreThere) {
  BIB_SKIP_WITHOUT_REAL_EXPORTS();
  EXPECT_FALSE(RealExports().empty()) << "no exports in " << RealExportsDir();
}

}  // namespace
}  // namespace bib::whole_import
