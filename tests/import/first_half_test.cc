// The first half of the import on the project's own exports.
#include "tests/import/first_half_checks.h"

namespace bib::testing {
namespace {

INSTANTIATE_TEST_SUITE_P(OwnExport, FirstHalfTest, ::testing::ValuesIn(OwnExports()), ExportName);

}  // namespace
}  // namespace bib::testing
