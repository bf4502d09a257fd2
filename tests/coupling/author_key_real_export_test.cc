// On every real export in ../shared/wos-samples: the author key surname
// named on the command line is the rule of a run without it, file for file
// and line for line, in both forms; and by surname and initials the pairs
// form agrees with the matrix form.
#include <gtest/gtest.h>

#include "tests/coupling/two_forms.h"
#include "tests/support/exports.h"

namespace bib::testing {
namespace {

TEST(AuthorKeyRealExport, SurnameIsTheDefaultAndInitialsAgreeInBothForms) {
  BIB_SKIP_WITHOUT_REAL_EXPORTS();
  for (const Export& e : RealExports()) {
    const std::string bytes = e.bytes();
    for (const char* threshold : {"0", "0.3"}) {
      for (bool pairs : {false, true}) {
        SCOPED_TRACE(e.name + " threshold " + threshold + (pairs ? " pairs" : ""));
        std::vector<std::string> args = {"--threshold", threshold};
        if (pairs) args.push_back("--pairs");
        ScratchDir today, keyed;
        today.Write("data.txt", bytes);
        keyed.Write("data.txt", bytes);
        const BinaryRun a = RunWithArgs(today.path(), args);
        args.insert(args.end(), {"--author-key", "surname"});
        const BinaryRun b = RunWithArgs(keyed.path(), args);
        EXPECT_EQ(b.exit_code, a.exit_code);
        EXPECT_EQ(b.out, a.out);
        ExpectSameFilesBut(keyed, {kRunRecordFile}, today, {kRunRecordFile});
      }
      SCOPED_TRACE(e.name + " threshold " + threshold + " initials");
      ExpectTheFormsAgree(bytes, {"--threshold", threshold, "--author-key", "initials"});
    }
  }
}

}  // namespace
}  // namespace bib::testing
