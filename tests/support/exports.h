// The exports whole-run tests are instantiated with: a name, a way to make
// the export's bytes when the test runs, and the keys of the run.
// - The project's own, which every clone has: examples/data.txt, exports
//   written by bench/gen-wos, and the example reshaped the ways real exports
//   come (no header, no blank lines, no "EF", LF line ends, no cited
//   references).
// - The real exports in ../shared/wos-samples (BIB_SHARED_DIR under ctest),
//   which only the project's CI has. A test on them starts with
//   BIB_SKIP_WITHOUT_REAL_EXPORTS(), so a clone skips it with one line.
#ifndef BIBCOUPLE_TESTS_SUPPORT_EXPORTS_H_
#define BIBCOUPLE_TESTS_SUPPORT_EXPORTS_H_

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace bib::testing {

struct Export {
  std::string name;                    // for the test name: letters, digits and _
  std::function<std::string()> bytes;  // the export, written as data.txt
  std::string keys;                    // standard input of the run
};

inline void PrintTo(const Export& e, std::ostream* os) { *os << e.name; }

inline std::string ExportName(const ::testing::TestParamInfo<Export>& info) {
  return info.param.name;
}

// examples/data.txt as it is.
std::string ExampleExport();

// The output of bench/gen-wos with these options (run with python3).
std::string GeneratedExport(const std::string& options);

// Writes to `path` an export of one record (PT J, AU Smith, J) whose
// abstract is "word word ..." of at least `bytes`, followed by the lines
// `after` (CR LF ended): the export of the out-of-memory cases, in which a
// field is held whole. Written a piece at a time, never held whole here.
void WriteLongAbstractExport(const std::filesystem::path& path, size_t bytes,
                             std::string_view after);

// The project's own exports, a clone's stand-ins for the real ones; one run
// each with the threshold 0.
std::vector<Export> OwnExports();

// ../shared/wos-samples, or BIB_SHARED_DIR/wos-samples when that is set.
std::filesystem::path RealExportsDir();

// The real exports (*.txt) in that folder, in the order of their names;
// none when the folder is absent.
std::vector<std::filesystem::path> RealExportFiles();

// The same exports, named for a test, one run each with the threshold 0.
std::vector<Export> RealExports();

// The one line a test on real exports is skipped with where the folder is
// absent.
std::string NoRealExportsReason();

}  // namespace bib::testing

#define BIB_SKIP_WITHOUT_REAL_EXPORTS()                                 \
  if (!std::filesystem::is_directory(::bib::testing::RealExportsDir())) \
  GTEST_SKIP() << ::bib::testing::NoRealExportsReason()

#endif  // BIBCOUPLE_TESTS_SUPPORT_EXPORTS_H_
