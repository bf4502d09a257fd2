// Smaller faults of the subcommands and options, one case each, through the
// built program in a folder holding the example's results: an export into
// "DIR/", what an export killed outright left, a merge from a pipe, of a
// UTF-16 file without its byte-order mark, to standard output and into a
// folder that does not exist, and a count with too many digits.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/reliability/child_run.h"
#include "tests/support/exports.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/utf16.h"

namespace bib {
namespace {

using testing::ChildRun;
using testing::ScratchDir;

// The example's results, made once and copied into `dir`.
void CopyExampleResults(const ScratchDir& dir) {
  static ScratchDir results;
  static const bool made = [] {
    results.Write("data.txt", testing::ExampleExport());
    return testing::RunChildWith(results.path(), {"--threshold", "0"}).exit_code == 0;
  }();
  ASSERT_TRUE(made);
  for (const std::string& f : results.Files()) dir.Write(f, results.Read(f));
}

TEST(SubcommandCases, EachOnce) {
  // The example without its byte-order mark, as merge writes it back.
  std::string plain = testing::ExampleExport();
  if (plain.starts_with("\xEF\xBB\xBF")) plain.erase(0, 3);
  struct Case {
    const char* what;
    std::function<void(ScratchDir&)> prepare;
    std::string command;  // for /bin/sh in the folder; $BIBCOUPLE is the program
    int exit_code;
    std::string err;  // standard error holds this
    std::function<void(ScratchDir&, const ChildRun&)> check;
  } cases[] = {
      {"an export into a folder named with a trailing slash", nullptr,
       "exec $BIBCOUPLE export --csv out/", 0, "",
       [](ScratchDir& d, const ChildRun&) { EXPECT_TRUE(d.Exists("out/core.csv")); }},
      {"the leftovers of exports killed outright are removed by the next export",
       [](ScratchDir& d) {
         d.Write(".old.sqlite.partial-Ab12Cd", "half a database");
         std::filesystem::create_directory(d.PathOf(".csv.partial-Xy34Zw"));
         d.Write(".csv.partial-Xy34Zw/core.csv", "nr,ti\r\n");
         d.Write(".notes.partial-ours", "a file of the user's, not of the form");
       },
       "exec $BIBCOUPLE export --sqlite r.db", 0, "",
       [](ScratchDir& d, const ChildRun&) {
         EXPECT_TRUE(d.Exists("r.db"));
         EXPECT_FALSE(d.Exists(".old.sqlite.partial-Ab12Cd"));
         EXPECT_FALSE(d.Exists(".csv.partial-Xy34Zw"));
         EXPECT_TRUE(d.Exists(".notes.partial-ours"));
       }},
      {"merge reads a pipe (bash's process substitution)", nullptr,
       "exec bash -c '$BIBCOUPLE merge -o all.txt <(cat data.txt)'", 0, "",
       [&](ScratchDir& d, const ChildRun&) { EXPECT_EQ(d.Read("all.txt"), d.Read("data.txt")); }},
      {"merge reads a UTF-16 file without a byte-order mark",
       [&](ScratchDir& d) {
         std::string u16 = testing::ToUtf16(plain, /*big_endian=*/false);
         if (u16.starts_with("\xFF\xFE")) u16.erase(0, 2);  // no byte-order mark
         d.Write("u16.txt", u16);
       },
       "exec $BIBCOUPLE merge -o all.txt u16.txt", 0, "",
       [&](ScratchDir& d, const ChildRun&) { EXPECT_EQ(d.Read("all.txt"), plain); }},
      {"merge -o - writes to standard output, not a file named -", nullptr,
       "exec $BIBCOUPLE merge -o - data.txt", 0,
       "1 file merged into standard output: 12 records read",
       [](ScratchDir& d, const ChildRun& run) {
         EXPECT_EQ(run.out, d.Read("data.txt"));
         EXPECT_FALSE(d.Exists("-"));
       }},
      {"merge into a folder that does not exist: the output cannot be made", nullptr,
       "exec $BIBCOUPLE merge -o no/all.txt data.txt", 1,
       "bibcouple: merge: cannot create 'no/all.txt': No such file or directory\n", nullptr},
      {"a count with more digits than the options take", nullptr,
       "exec $BIBCOUPLE --min-citations 1000000000", 2,
       "bibcouple: --min-citations takes at most nine digits (1 to 999999999), not "
       "'1000000000'\n",
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    CopyExampleResults(dir);
    if (c.prepare) c.prepare(dir);
    ChildRun run = testing::RunChildShell(dir.path(), c.command);
    EXPECT_EQ(run.exit_code, c.exit_code) << run.err;
    EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
    if (c.check) c.check(dir, run);
  }
}

}  // namespace
}  // namespace bib
