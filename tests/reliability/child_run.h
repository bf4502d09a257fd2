// Helpers of the reliability tests: the built program run as a child
// process with limits of its own (peak memory read back, a cap on the size
// of the files it writes), and checks that the files it left are whole.
#ifndef BIBCOUPLE_TESTS_RELIABILITY_CHILD_RUN_H_
#define BIBCOUPLE_TESTS_RELIABILITY_CHILD_RUN_H_

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

#include "support/run_binary.h"

namespace bib::testing {

inline std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct ChildRun {
  int exit_code = -1;  // 128 + signal number when killed by a signal
  std::string out;
  std::string err;
  long peak_rss_kb = 0;  // the child's largest resident set
};

struct ChildLimits {
  // Largest file the child may write (RLIMIT_FSIZE); 0: no limit. SIGXFSZ
  // is ignored, so a write past it fails with EFBIG as on a full disk.
  long long file_size = 0;
  int seconds = 600;  // a run still going then is killed (a hang)
};

// Runs the program in `dir` with `input` as standard input.
inline ChildRun RunChild(const std::string& dir, std::string_view input, ChildLimits limits = {}) {
  const std::string base = (std::filesystem::temp_directory_path() / "bibcouple-child-").string();
  std::string paths[3];
  int fds[3];
  for (int i = 0; i < 3; ++i) {
    paths[i] = base + std::to_string(::getpid()) + "-" + std::to_string(i) + "-XXXXXX";
    fds[i] = ::mkstemp(paths[i].data());
    if (fds[i] < 0) throw std::runtime_error("cannot make a temporary file");
  }
  if (::write(fds[0], input.data(), input.size()) != static_cast<ssize_t>(input.size()))
    throw std::runtime_error("cannot write the standard input file");
  ::lseek(fds[0], 0, SEEK_SET);

  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    for (int i = 0; i < 3; ++i) ::dup2(fds[i], i);
    if (limits.file_size > 0) {
      ::signal(SIGXFSZ, SIG_IGN);
      struct rlimit rl = {static_cast<rlim_t>(limits.file_size),
                          static_cast<rlim_t>(limits.file_size)};
      ::setrlimit(RLIMIT_FSIZE, &rl);
    }
    ::execl(BinaryPath(), BinaryPath(), static_cast<char*>(nullptr));
    ::_exit(127);
  }

  ChildRun run;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limits.seconds);
  int status = 0;
  struct rusage usage = {};
  for (;;) {
    if (::wait4(pid, &status, WNOHANG, &usage) == pid) break;
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::wait4(pid, &status, 0, &usage);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.peak_rss_kb = usage.ru_maxrss;
  run.out = ReadWhole(paths[1]);
  run.err = ReadWhole(paths[2]);
  for (int i = 0; i < 3; ++i) {
    ::close(fds[i]);
    ::unlink(paths[i].c_str());
  }
  return run;
}

// Empty when every table (.dbf) and memo file (.dbt) in `dir` is whole:
// a table's size agrees with its header (header, records, one 0x1A), a
// memo file ends within the blocks its header gives out. Otherwise a line
// per damaged file.
inline std::string DamagedFiles(const std::string& dir) {
  std::string damage;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    const std::string ext = entry.path().extension().string();
    if (ext != ".dbf" && ext != ".dbt") continue;
    const std::string bytes = ReadWhole(entry.path().string());
    auto u = [&](size_t at, int n) {
      uint64_t v = 0;
      for (int i = n - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(bytes[at + i]);
      return v;
    };
    if (ext == ".dbf") {
      if (bytes.size() < 32) {
        damage += name + ": shorter than a header\n";
        continue;
      }
      const uint64_t expected = u(8, 2) + u(4, 4) * u(10, 2) + 1;
      if (bytes.size() != expected || bytes.back() != '\x1a')
        damage += name + ": " + std::to_string(bytes.size()) + " bytes, header says " +
                  std::to_string(expected) + "\n";
    } else if (bytes.size() < 512 || bytes.size() > (u(0, 4) + 1) * 512) {
      damage += name + ": " + std::to_string(bytes.size()) + " bytes beyond its blocks\n";
    }
  }
  return damage;
}

}  // namespace bib::testing

#endif  // BIBCOUPLE_TESTS_RELIABILITY_CHILD_RUN_H_
