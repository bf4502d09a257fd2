// A fixture wired as the program wires itself, around a scratch folder and
// a scripted console: stages can be run as they are, e.g.
//
//   TEST_F(RunFixture, ...) {
//     dir.Write("data.txt", "...");
//     console.keys().Push("x");
//     IMPORT(ctx);
//     EXPECT_TRUE(dir.Exists("core.dbf"));
//   }
#ifndef BIBCOUPLE_TESTS_SUPPORT_RUN_FIXTURE_H_
#define BIBCOUPLE_TESTS_SUPPORT_RUN_FIXTURE_H_

#include <gtest/gtest.h>

#include "driver/console/run_context.h"
#include "support/scratch_dir.h"
#include "support/scripted_console.h"
#include "tablestore/failure.h"
#include "tablestore/file_system.h"
#include "tablestore/table_store.h"

namespace bib::testing {

class RunFixture : public ::testing::Test {
 protected:
  RunFixture() {
    db.out().set_screen(&console);
    console.set_channels(&db.out());
  }

  ScratchDir dir;
  PosixFileSystem fs{dir.path()};
  ScriptedConsole console;
  Failures failures{&console};
  TableStore db{fs, failures};
  RunContext ctx{db, console};
};

}  // namespace bib::testing

#endif  // BIBCOUPLE_TESTS_SUPPORT_RUN_FIXTURE_H_
