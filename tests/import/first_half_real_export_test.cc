// The first half of the import on every real export in ../shared/wos-samples.
#include "tests/import/first_half_checks.h"

namespace bib::testing {
namespace {

INSTANTIATE_TEST_SUITE_P(RealExport, FirstHalfTest, ::testing::ValuesIn(RealExports()), ExportName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(FirstHalfTest);

TEST(FirstHalfRealExports, AreThere) {
  BIB_SKIP_WITHOUT_REAL_EXPORTS();
  EXPECT_FALSE(RealExports().empty()) << "no exports in " << RealExportsDir();
}

}  // namespace
}  // namespace bib::testing
