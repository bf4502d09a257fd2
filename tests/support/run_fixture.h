// The program's parts wired as main() wires them, around a scratch folder
// and a scripted console, so stages can be run as they are:
//
//   TEST_F(RunFixture, ...) {
//     dir.Write("data.txt", "...");
//     console.keys().Push("x");
//     IMPORT(ctx);
//     EXPECT_TRUE(dir.Exists("core.dbf"));
//   }
//
// A table of cases that needs a fresh folder per case makes a RunHarness
// inside its loop.
#ifndef BIBCOUPLE_TESTS_SUPPORT_RUN_FIXTURE_H_
#define BIBCOUPLE_TESTS_SUPPORT_RUN_FIXTURE_H_

#include <gtest/gtest.h>

#include "stage/run_context.h"
#include "tablestore/failure.h"
#include "tablestore/file_system.h"
#include "tablestore/table_store.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/scripted_console.h"

namespace bib::testing {

struct RunHarness {
  RunHarness() {
    db.out().set_screen(&console);
    console.set_channels(&db.out());
  }
  RunHarness(const RunHarness&) = delete;
  RunHarness& operator=(const RunHarness&) = delete;

  ScratchDir dir;
  PosixFileSystem fs{dir.path()};
  ScriptedConsole console;
  Failures failures{&console};
  TableStore db{fs, failures};
  RunContext ctx{db, console};
};

class RunFixture : public ::testing::Test, public RunHarness {};

}  // namespace bib::testing

#endif  // BIBCOUPLE_TESTS_SUPPORT_RUN_FIXTURE_H_
