// bibcouple merge on the real exports in wos-samples, the first given twice:
// a run on the merged export has one core row per distinct UT.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/readers/store_view.h"
#include "tests/support/exports.h"
#include "tests/support/files.h"
#include "tests/support/run_binary.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/shell.h"

namespace bib {
namespace {

// The values of the UT lines of an export, without the blanks and line end
// after them.
std::vector<std::string> Uts(const std::string& text) {
  std::vector<std::string> uts;
  for (size_t at = 0; (at = text.find("UT ", at)) != std::string::npos; at += 3) {
    if (at > 0 && text[at - 1] != '\n' && text[at - 1] != '\r') continue;
    size_t end = text.find_first_of("\r\n", at);
    std::string value = text.substr(at + 3, end == std::string::npos ? end : end - at - 3);
    while (!value.empty() && value.back() == ' ') value.pop_back();
    uts.push_back(value);
  }
  return uts;
}

TEST(MergeRealExports, TheMergedRunHasOneCoreRowPerDistinctUt) {
  BIB_SKIP_WITHOUT_REAL_EXPORTS();
  const std::vector<std::filesystem::path> exports = testing::RealExportFiles();
  ASSERT_FALSE(exports.empty()) << "no exports in " << testing::RealExportsDir();
  std::vector<std::string> args = {"merge", "-o", "data.txt"};
  std::set<std::string> distinct;
  size_t records = 0;
  for (const std::filesystem::path& e : exports) {
    args.push_back(e.string());
    const std::vector<std::string> uts = Uts(testing::ReadFile(e.string()));
    records += uts.size();
    distinct.insert(uts.begin(), uts.end());
  }
  args.push_back(exports.front().string());
  records += Uts(testing::ReadFile(exports.front().string())).size();

  testing::ScratchDir dir;
  testing::BinaryRun merge = testing::RunWithArgs(dir.path(), args);
  ASSERT_EQ(merge.exit_code, 0) << merge.err;
  EXPECT_EQ(merge.out, std::to_string(exports.size() + 1) + " files merged into data.txt: " +
                           std::to_string(records) + " records read, " +
                           std::to_string(records - distinct.size()) + " duplicates dropped, " +
                           std::to_string(distinct.size()) + " written\n");

  // The import is whole however the analysis ends: at its end (0) or at the
  // author limit (3), which a merged study of several hundred records
  // reaches by surname.
  testing::BinaryRun run = testing::RunWithArgs(dir.path(), {"--threshold", "0"});
  EXPECT_TRUE(run.exit_code == 0 || run.exit_code == 3) << run.exit_code << " " << run.err;
  const testing::StoreTable core = testing::ReadWithStore(dir.path(), "core");
  const int ut = core.Column("UT");
  ASSERT_GE(ut, 0);
  std::multiset<std::string> rows;
  for (const testing::StoreRecord* r : core.Live()) {
    std::string u = r->raw[ut];
    while (!u.empty() && u.back() == ' ') u.pop_back();
    rows.insert(u);
  }
  EXPECT_EQ(rows, std::multiset<std::string>(distinct.begin(), distinct.end()));
}

}  // namespace
}  // namespace bib
