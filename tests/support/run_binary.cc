/*
 * Starts a program in a chosen folder, waits for it under a time limit and collects its exit code
 * and output. RunWithArgs ties the steps together: it puts the input in a temporary file, starts
 * the program with that file and two more as its standard streams, waits, then reads the output
 * files back. Files instead of pipes mean that nobody has to drain the output while the program
 * runs, so it cannot block on a full pipe.
 */
#include "tests/support/run_binary.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <thread>
#include <vector>

#include "tests/support/files.h"

namespace bib::testing {

namespace {

// A temporary file outside the run's folder, so the program never sees it.
struct TempFile {
  std::string path;
  int fd = -1;
  TempFile() {
    path = (std::filesystem::temp_directory_path() / "bibcouple-io-XXXXXX").string();
    fd = ::mkstemp(path.data());
    if (fd < 0) throw std::runtime_error("cannot make a temporary file");
  }
  ~TempFile() {
    ::close(fd);
    ::unlink(path.c_str());
  }
  // Opened afresh by path, so reading starts at the first byte wherever the child's writes left
  // the offset that fd shares with it.
  std::string Contents() const { return ReadFile(path); }
};

}  // namespace

void DefaultSignalDispositions() {
  struct sigaction dfl = {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  // SIGKILL and SIGSTOP cannot be changed; sigaction just fails for them, and the result is
  // ignored so that one loop covers the whole range.
  for (int signal = 1; signal < NSIG; ++signal) ::sigaction(signal, &dfl, nullptr);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

BinaryRun RunBinary(const std::string& dir, std::string_view input, int limit_seconds) {
  return RunWithArgs(dir, {}, input, limit_seconds);
}

pid_t StartProgram(const std::string& dir, const std::vector<std::string>& argv,
                   const int (&fds)[3]) {
  std::vector<char*> args;
  // posix_spawn wants pointers to non-const char. They point into argv's strings, which must stay
  // alive until the call returns.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawnattr_init(&attributes);
  ::posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  // The copies are made in order, so an entry must not name a descriptor already replaced: with
  // {5, 0, 6} standard output would become 5 as well.
  for (int i = 0; i < 3; ++i) ::posix_spawn_file_actions_adddup2(&actions, fds[i], i);
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  ::posix_spawnattr_setsigdefault(&attributes, &all);
  ::posix_spawnattr_setsigmask(&attributes, &none);
  ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  pid_t pid = -1;
  // The error comes back as the return value, not in errno. PATH is not searched, and a relative
  // args[0] is looked up from dir, as the folder is changed first.
  const int error = ::posix_spawn(&pid, args[0], &actions, &attributes, args.data(), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  ::posix_spawnattr_destroy(&attributes);
  if (error != 0)
    throw std::runtime_error("cannot start " + argv[0] + " in " + dir + ": " +
                             std::strerror(error));
  return pid;
}

int WaitForProgram(pid_t pid, int limit_seconds, struct rusage* usage) {
  struct rusage ignored = {};
  if (usage == nullptr) usage = &ignored;
  int status = 0;
  // The end of the child is an event on its pidfd; without pidfds, a check
  // every 10 ms.
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limit_seconds);
  for (;;) {
    // Checked before the deadline, so a child that has already ended keeps its own status even
    // when the time is up.
    if (::wait4(pid, &status, WNOHANG, usage) == pid) break;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    // The second wait4 blocks until the killed child is reaped, so no zombie stays; SIGKILL is 9,
    // which gives 137.
    if (left.count() <= 0) {
      ::kill(pid, SIGKILL);
      ::wait4(pid, &status, 0, usage);
      break;
    }
    // The result of poll does not matter: after an end, a timeout or an interruption the loop asks
    // wait4 again.
    if (pidfd >= 0) {
      struct pollfd ended = {pidfd, POLLIN, 0};
      ::poll(&ended, 1, static_cast<int>(std::min<long long>(left.count(), 60'000)));
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  if (pidfd >= 0) ::close(pidfd);
  // An exit with 3 gives 3; an end by SIGSEGV, signal 11, gives 139.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

BinaryRun RunWithArgs(const std::string& dir, const std::vector<std::string>& args,
                      std::string_view input, int limit_seconds) {
  std::vector<std::string> argv = {BinaryPath()};
  argv.insert(argv.end(), args.begin(), args.end());
  TempFile in, out, err;
  // The child shares this descriptor's offset, so after the write it is set back to 0; otherwise
  // the program would find its input at the end at once.
  if (::write(in.fd, input.data(), input.size()) != static_cast<ssize_t>(input.size()))
    throw std::runtime_error("cannot write the standard input file");
  ::lseek(in.fd, 0, SEEK_SET);
  const pid_t pid = StartProgram(dir, argv, {in.fd, out.fd, err.fd});
  BinaryRun run;
  run.exit_code = WaitForProgram(pid, limit_seconds);
  run.out = out.Contents();
  run.err = err.Contents();
  return run;
}

}  // namespace bib::testing
