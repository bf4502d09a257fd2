// Choosing the authors on the real exports in ../shared/wos-samples: the
// pairs form agrees with the matrix form under the options, by both keys,
// and on the 500-record export that ends at the author limit --min-records
// lets the matrix form run.
#include <gtest/gtest.h>

#include "tests/coupling/two_forms.h"
#include "tests/support/exports.h"

namespace bib::testing {
namespace {

TEST(AuthorChoiceRealExport, TheTwoFormsAgreeUnderTheOptions) {
  BIB_SKIP_WITHOUT_REAL_EXPORTS();
  for (const Export& e : RealExports()) {
    const std::string bytes = e.bytes();
    for (const char* key : {"surname", "initials"}) {
      for (std::vector<std::string> options : std::vector<std::vector<std::string>>{
               {"--min-records", "2", "--coauthored", "skip"}, {"--max-authors", "10"}}) {
        SCOPED_TRACE(e.name + " " + key + " " + options[0]);
        std::vector<std::string> args = {"--threshold", "0", "--author-key", key};
        args.insert(args.end(), options.begin(), options.end());
        ExpectTheFormsAgree(bytes, args);
      }
    }
  }
}

TEST(AuthorChoiceRealExport, MinRecordsLetsTheMatrixFormRunPastTheAuthorLimit) {
  BIB_SKIP_WITHOUT_REAL_EXPORTS();
  const std::filesystem::path file = RealExportsDir() / "tr-500-over-author-limit.txt";
  if (!std::filesystem::exists(file)) GTEST_SKIP() << file << " is absent";
  const std::string bytes = ReadFile(file.string());
  ScratchDir limit, chosen;
  limit.Write("data.txt", bytes);
  chosen.Write("data.txt", bytes);
  EXPECT_EQ(RunWithArgs(limit.path(), {"--threshold", "0"}).exit_code, 3);
  const BinaryRun run = RunWithArgs(chosen.path(), {"--threshold", "0", "--min-records", "2"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.out.find("; 392 surname columns; 392 of 1143 authors with at least 2 records\n"),
            std::string::npos)
      << run.out;
  EXPECT_TRUE(chosen.Exists("cosine.dat"));
}

}  // namespace
}  // namespace bib::testing
