#include "tests/support/run_binary.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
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
  std::string Contents() const { return ReadFile(path); }
};

}  // namespace

void DefaultSignalDispositions() {
  struct sigaction dfl = {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  for (int signal = 1; signal < NSIG; ++signal) ::sigaction(signal, &dfl, nullptr);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

BinaryRun RunBinary(const std::string& dir, std::string_view input, int limit_seconds) {
  return RunWithArgs(dir, {}, input, limit_seconds);
}

BinaryRun RunWithArgs(const std::string& dir, const std::vector<std::string>& args,
                      std::string_view input, int limit_seconds) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(BinaryPath()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  TempFile in, out, err;
  if (::write(in.fd, input.data(), input.size()) != static_cast<ssize_t>(input.size()))
    throw std::runtime_error("cannot write the standard input file");
  ::lseek(in.fd, 0, SEEK_SET);

  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    DefaultSignalDispositions();
    ::dup2(in.fd, STDIN_FILENO);
    ::dup2(out.fd, STDOUT_FILENO);
    ::dup2(err.fd, STDERR_FILENO);
    ::execv(BinaryPath(), argv.data());
    ::_exit(127);
  }

  BinaryRun run;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limit_seconds);
  int status = 0;
  for (;;) {
    pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.out = out.Contents();
  run.err = err.Contents();
  return run;
}

}  // namespace bib::testing
