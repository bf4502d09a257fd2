// The exports that whole-run tests are instantiated with: a name, the export and
// the keys of the run; and the real exports in ../shared/wos-samples.
#ifndef BIBCOUPLE_TESTS_SUPPORT_EXPORTS_H_
#define BIBCOUPLE_TESTS_SUPPORT_EXPORTS_H_

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace bib::testing {

struct Export {
  std::string name;  // for the test name: letters, digits and _
  std::string path;  // the export, copied to data.txt
  std::string keys;  // standard input of the run
};

inline void PrintTo(const Export& e, std::ostream* os) { *os << e.path; }

inline std::string ExportName(const ::testing::TestParamInfo<Export>& info) {
  return info.param.name;
}

// The real exports in ../shared/wos-samples (BIB_SHARED_DIR), one run each
// with the threshold 0.
inline std::vector<Export> RealExports() {
  std::vector<Export> exports;
  const char* shared = std::getenv("BIB_SHARED_DIR");
  std::filesystem::path folder =
      std::filesystem::path(shared ? shared : BIB_SOURCE_DIR "/../shared") / "wos-samples";
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    if (entry.path().extension() != ".txt") continue;
    std::string name = entry.path().stem().string();
    for (char& c : name)
      if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    exports.push_back({name, entry.path().string(), ""});
  }
  std::sort(exports.begin(), exports.end(),
            [](const Export& a, const Export& b) { return a.name < b.name; });
  return exports;
}

}  // namespace bib::testing

#endif  // BIBCOUPLE_TESTS_SUPPORT_EXPORTS_H_
