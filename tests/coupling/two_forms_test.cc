// The pairs form against the matrix form on the example and on exports
// made by bench/gen-wos, with several thresholds and both author keys.
#include "tests/coupling/two_forms.h"

#include <gtest/gtest.h>

#include "tests/support/exports.h"
#include "tests/support/shell.h"

namespace bib {
namespace {

TEST(TwoForms, AgreeOnTheExample) {
  const std::string example = testing::ExampleExport();
  struct Case {
    std::vector<std::string> args;
    long pairs;
  } cases[] = {
      {{"--threshold", "0"}, 95},
      {{"--min-citations", "3"}, 95},
      {{"--threshold", "100"}, 0},  // the no-reference stop in both
      {{"--threshold", "0", "--author-key", "initials"}, 110},
      {{"--min-citations", "3", "--author-key", "initials"}, 110},
      {{"--threshold", "100", "--author-key", "initials"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1] + (c.args.size() > 2 ? " initials" : ""));
    EXPECT_EQ(testing::ExpectTheFormsAgree(example, c.args), c.pairs);
  }
}

// Generated exports: many surnames (cleaned surnames that share their first
// ten letters among them), about three authors to a surname, references
// cited by many records.
TEST(TwoForms, AgreeOnGeneratedExports) {
  struct Case {
    std::string options;
    std::vector<std::string> args;
  } cases[] = {
      {"--records 300 --surnames 200 --seed 11", {"--threshold", "0"}},
      {"--records 300 --surnames 200 --seed 11", {"--threshold", "0.1"}},
      {"--records 900 --surnames 700 --seed 4", {"--min-citations", "2"}},
      {"--records 300 --surnames 200 --seed 11", {"--threshold", "0", "--author-key", "initials"}},
      {"--records 500 --surnames 150 --seed 4",
       {"--min-citations", "2", "--author-key", "initials"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options + " " + c.args[0] + " " + c.args[1] +
                 (c.args.size() > 2 ? " initials" : ""));
    const testing::Shell gen = testing::RunShell(
        "/usr/bin/python3 " + testing::Quoted(std::string(BIB_SOURCE_DIR) + "/bench/gen-wos") +
        " " + c.options);
    ASSERT_EQ(gen.status, 0);
    EXPECT_GT(testing::ExpectTheFormsAgree(gen.out, c.args), 1000);
  }
}

}  // namespace
}  // namespace bib
