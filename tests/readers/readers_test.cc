// The project's own exports read back by other programs after whole runs:
// the example with the threshold 0 (every result file), and with the
// threshold 100, which removes every cited reference and ends at the
// no-reference stop with the work table au1 full of records marked deleted;
// the other own exports with the threshold 0.
#include "tests/readers/readers_fixture.h"

namespace bib::testing {
namespace {

INSTANTIATE_TEST_SUITE_P(Example, ReadersTest,
                         ::testing::Values(Export{"threshold_0", ExampleExport, ""},
                                           Export{"threshold_100", ExampleExport, "xx100\r"}),
                         ExportName);

std::vector<Export> OwnExportsBesidesTheExample() {
  std::vector<Export> exports = OwnExports();
  std::erase_if(exports, [](const Export& e) { return e.name == "example"; });
  return exports;
}

INSTANTIATE_TEST_SUITE_P(OwnExport, ReadersTest, ::testing::ValuesIn(OwnExportsBesidesTheExample()),
                         ExportName);

}  // namespace
}  // namespace bib::testing
