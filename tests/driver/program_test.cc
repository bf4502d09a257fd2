// The built program, run from a folder with a key script on standard input.
#include <gtest/gtest.h>

#include <string>

#include "support/run_binary.h"
#include "support/scratch_dir.h"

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

}  // namespace
}  // namespace bib
