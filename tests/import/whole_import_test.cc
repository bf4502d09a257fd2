// The whole import on the project's own exports.
#include "tests/import/whole_import_checks.h"

namespace bib::whole_import {
namespace {

INSTANTIATE_TEST_SUITE_P(OwnExport, WholeImportTest, ::testing::ValuesIn(testing::OwnExports()),
                         testing::ExportName);

}  // namespace
}  // namespace bib::whole_import
