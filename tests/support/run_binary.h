// Runs the built program as a user would from a shell, in a given folder,
// with given arguments and standard input (a file, so the scripted front
// end is used), with every signal at its default disposition.
#ifndef BIBCOUPLE_TESTS_SUPPORT_RUN_BINARY_H_
#define BIBCOUPLE_TESTS_SUPPORT_RUN_BINARY_H_

#include <sys/resource.h>
#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace bib::testing {

// The program under test (build/bibcouple).
inline const char* BinaryPath() { return BIB_BINARY; }

// In a forked child before it runs the program: every signal back to its
// default disposition and none blocked, as a user's shell starts a program
// (whatever the test runner ignores or blocks is not passed on).
void DefaultSignalDispositions();

// Starts argv[0] with `argv` in `dir`, `fds` its standard input, output and
// error, every signal at its default disposition and none blocked (as
// DefaultSignalDispositions). Through posix_spawn: the test process, large
// under AddressSanitizer, is not copied for each run. Throws when the
// program cannot be started.
pid_t StartProgram(const std::string& dir, const std::vector<std::string>& argv,
                   const int (&fds)[3]);

// Waits for `pid` to end and returns its exit code (128 + the signal's
// number when a signal ended it); `usage`, when given, gets what it used.
// Still going after `limit_seconds` (a hang) it is killed, so a hang fails
// the test instead of stalling the suite.
int WaitForProgram(pid_t pid, int limit_seconds, struct rusage* usage = nullptr);

struct BinaryRun {
  int exit_code = -1;  // 128 + signal number when killed by a signal
  std::string out;     // standard output
  std::string err;     // standard error
};

// Runs the program in `dir` with `input` as standard input and waits for
// it. A run still going after `limit_seconds` is killed (exit code 137), so
// a hang fails the test instead of stalling the suite.
BinaryRun RunBinary(const std::string& dir, std::string_view input, int limit_seconds = 600);
// The same with command-line arguments.
BinaryRun RunWithArgs(const std::string& dir, const std::vector<std::string>& args,
                      std::string_view input = {}, int limit_seconds = 600);

}  // namespace bib::testing

#endif  // BIBCOUPLE_TESTS_SUPPORT_RUN_BINARY_H_
