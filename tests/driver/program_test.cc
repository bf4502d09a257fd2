// The built program, run from a folder with a key script on standard input.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "tests/support/run_binary.h"
#include "tests/support/scratch_dir.h"

namespace bib {
namespace {

using testing::RunBinary;
using testing::ScratchDir;

const std::string kPrompt = std::string(10, '\n') +
                            "           There is no file data.txt\n"
                            "           Retry? (Y/N)";

TEST(Program, WithoutDataItPromptsAndEndingKeysDeclineLeavingTheFolderAlone) {
  struct Case {
    std::string keys;
    std::string field;  // the rest of row 11: the answer at column 25
  } cases[] = {{"", ""}, {"n", "  n"}, {"y", "  y"}, {"\r\r", ""}};
  for (const Case& c : cases) {
    ScratchDir dir;
    testing::BinaryRun run = RunBinary(dir.path(), c.keys);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.out, kPrompt + c.field + "\n") << c.keys;
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(dir.Files().empty());
  }
}

TEST(Program, WithDataTheRunGoesThroughWithoutControlSequences) {
  ScratchDir dir;
  dir.Write("data.txt", "");
  testing::BinaryRun run = RunBinary(dir.path(), "");
  EXPECT_EQ(run.exit_code, 0) << run.err;
  ASSERT_FALSE(run.out.empty());
  EXPECT_EQ(run.out.find('\x1b'), std::string::npos);
  EXPECT_EQ(run.out.back(), '\n');
  EXPECT_EQ(run.out.find(" \n"), std::string::npos) << "trailing blanks are removed";
  EXPECT_TRUE(dir.Exists("data.txt"));
}

// A failure box answered Quit (the keys have run out): status 1, the
// message and the active routines, innermost first, on the error output,
// and the last screen as usual.
TEST(Program, QuitAtAFailureEndsWithStatus1AndTheRoutineTrail) {
  ScratchDir dir;
  dir.Write("data.txt", "PT J\r\nAU Smith, J\r\nER\r\n");
  ASSERT_EQ(::mkdir(dir.PathOf("data2.txt").c_str(), 0755), 0);  // cannot be created
  testing::BinaryRun run = RunBinary(dir.path(), "");
  EXPECT_EQ(run.exit_code, 1);
  ASSERT_EQ(run.err.rfind("\nError DBFNTX/1004  Create error: data2.txt (DOS Error 21)\n", 0), 0u)
      << run.err;
  size_t import = run.err.find("\nCalled from IMPORT(");
  size_t main = run.err.find("\nCalled from MAIN(");
  EXPECT_NE(import, std::string::npos);
  EXPECT_NE(main, std::string::npos);
  EXPECT_LT(import, main);
  EXPECT_EQ(run.err.substr(run.err.size() - 4), ")  \n");
  EXPECT_EQ(run.out, std::string(12, '\n') + " Processing. Please wait.\n");
}

}  // namespace
}  // namespace bib
