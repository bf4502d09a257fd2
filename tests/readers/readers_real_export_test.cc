// Every real export in ../shared/wos-samples read back by other programs
// after a whole run with the threshold 0.
#include "tests/readers/readers_fixture.h"

namespace bib::testing {
namespace {

INSTANTIATE_TEST_SUITE_P(RealExport, ReadersTest, ::testing::ValuesIn(RealExports()), ExportName);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(ReadersTest);

TEST(RealExports, AreThere) {
  BIB_SKIP_WITHOUT_REAL_EXPORTS();
  EXPECT_FALSE(RealExports().empty()) << "no exports in " << RealExportsDir();
}

}  // namespace
}  // namespace bib::testing
