// Whole runs of the built program shared by the tests of one build. Many
// tests only read what a run left (its tables, its screens, its exit
// status), and several tests run the same analysis on the same export; ctest
// runs every test as a process of its own. The first test to ask for a run
// makes it, in a folder kept under the build folder (BIB_SHARED_RUNS_DIR);
// every later test that asks for it, in any test program, reads that folder.
//
// A run is known by all that goes into it: the program's file (its inode,
// size and time, so a rebuilt program runs afresh), data.txt, the arguments
// and the standard input. A test asking for a run another test is making
// waits for it on a lock (flock), an event; a run cut short (the test
// killed) is made again by the next test that asks. The first test to ask
// for a run of a new program file removes the runs of the older ones.
//
// The folder is for reading only: a test that changes what a run left makes
// its own run. The program's folder lock is on the folder itself, so the
// subcommands that read a run (explain, export) run there.
#ifndef BIBCOUPLE_TESTS_SUPPORT_SHARED_RUN_H_
#define BIBCOUPLE_TESTS_SUPPORT_SHARED_RUN_H_

#include <string>
#include <string_view>
#include <vector>

#include "tests/support/run_binary.h"
#include "tests/support/scratch_dir.h"

namespace bib::testing {

struct SharedRun {
  Folder folder;  // data.txt and all the run left
  BinaryRun run;  // its exit code, standard output and standard error
};

// The run of the program with `data` as data.txt, `args` and `input` as
// standard input (RunWithArgs), made now or by an earlier test.
SharedRun RunShared(std::string_view data, const std::vector<std::string>& args = {},
                    std::string_view input = {});

}  // namespace bib::testing

#endif  // BIBCOUPLE_TESTS_SUPPORT_SHARED_RUN_H_
