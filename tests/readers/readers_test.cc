// The example export read back by other programs after whole runs: with
// the threshold 0 (every result file), and with the threshold 100, which
// removes every cited reference and ends at the no-reference stop with the
// work table au1 full of records marked deleted.
#include "tests/readers/readers_fixture.h"

namespace bib::testing {
namespace {

const std::string kExample = std::string(BIB_SOURCE_DIR) + "/examples/data.txt";

INSTANTIATE_TEST_SUITE_P(Example, ReadersTest,
                         ::testing::Values(Export{"threshold_0", kExample, ""},
                                           Export{"threshold_100", kExample, "xx100\r"}),
                         ExportName);

}  // namespace
}  // namespace bib::testing
