// Helpers of the reliability tests: the built program run as a child
// process with limits of its own (peak memory read back, a cap on the size
// of the files it writes), through a shell, or left running in the
// background; and checks that the files it left are whole.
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
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/run_binary.h"

namespace bib::testing {

struct ChildRun {
  int exit_code = -1;  // 128 + signal number when killed by a signal
  std::string out;
  std::string err;
  long peak_rss_kb = 0;  // the child's largest resident set
};

struct ChildLimits {
  // Largest file the child may write (RLIMIT_FSIZE); 0: no limit.
  long long file_size = 0;
  int seconds = 600;  // a run still going then is killed (a hang)
};

// Runs `argv` (argv[0] the program's path) in `dir` with `input` as standard
// input, with every signal at its default disposition (SIGXFSZ too: a write
// past the file-size limit fails only when the program itself ignores that
// signal).
inline ChildRun RunChildArgv(const std::string& dir, const std::vector<std::string>& argv,
                             std::string_view input, ChildLimits limits = {}) {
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
  ChildRun run;
  struct rusage usage = {};
  // Forked, not spawned: a spawned child shares the test's memory until it
  // runs the program, and its peak resident set would count the test's.
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    for (int i = 0; i < 3; ++i) ::dup2(fds[i], i);
    DefaultSignalDispositions();
    if (limits.file_size > 0) {
      struct rlimit rl = {static_cast<rlim_t>(limits.file_size),
                          static_cast<rlim_t>(limits.file_size)};
      ::setrlimit(RLIMIT_FSIZE, &rl);
    }
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  run.exit_code = WaitForProgram(pid, limits.seconds, &usage);
  run.peak_rss_kb = usage.ru_maxrss;
  run.out = ReadFile(paths[1]);
  run.err = ReadFile(paths[2]);
  for (int i = 0; i < 3; ++i) {
    ::close(fds[i]);
    ::unlink(paths[i].c_str());
  }
  return run;
}

// Runs the program in `dir` with `input` as standard input.
inline ChildRun RunChild(const std::string& dir, std::string_view input, ChildLimits limits = {}) {
  return RunChildArgv(dir, {BinaryPath()}, input, limits);
}

// Runs the program with `args` (options, no questions asked).
inline ChildRun RunChildWith(const std::string& dir, const std::vector<std::string>& args,
                             ChildLimits limits = {}) {
  std::vector<std::string> argv = {BinaryPath()};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunChildArgv(dir, argv, "", limits);
}

// Runs a command line of /bin/sh in `dir`, as a user types it (`ulimit -f
// 64; $BIBCOUPLE`): $BIBCOUPLE names the program.
inline ChildRun RunChildShell(const std::string& dir, const std::string& command,
                              std::string_view input = {}, ChildLimits limits = {}) {
  return RunChildArgv(
      dir, {"/bin/sh", "-c", "export BIBCOUPLE='" + std::string(BinaryPath()) + "'; " + command},
      input, limits);
}

// The program started in `dir` and left running: its standard input is a
// pipe kept open (a console run waits at its first key), standard output
// and error go to files. Killed when dropped.
class BackgroundChild {
 public:
  BackgroundChild(const std::string& dir, const std::vector<std::string>& args) {
    const std::string base =
        (std::filesystem::temp_directory_path() / "bibcouple-background-").string();
    for (int i = 0; i < 2; ++i) {
      paths_[i] = base + std::to_string(::getpid()) + "-" + std::to_string(i) + "-XXXXXX";
      fds_[i] = ::mkstemp(paths_[i].data());
      if (fds_[i] < 0) throw std::runtime_error("cannot make a temporary file");
    }
    int in[2];
    if (::pipe2(in, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    std::vector<std::string> argv = {BinaryPath()};
    argv.insert(argv.end(), args.begin(), args.end());
    pid_ = StartProgram(dir, argv, {in[0], fds_[0], fds_[1]});
    ::close(in[0]);
    keys_ = in[1];
  }
  ~BackgroundChild() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      Wait();
    }
    if (keys_ >= 0) ::close(keys_);
    for (int i = 0; i < 2; ++i) {
      ::close(fds_[i]);
      ::unlink(paths_[i].c_str());
    }
  }
  BackgroundChild(const BackgroundChild&) = delete;
  BackgroundChild& operator=(const BackgroundChild&) = delete;

  pid_t pid() const { return pid_; }
  // Types keys on its standard input.
  void Type(std::string_view keys) {
    if (::write(keys_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size()))
      throw std::runtime_error("cannot type");
  }
  // Closes its standard input (the end of what it reads there).
  void CloseInput() {
    if (keys_ >= 0) ::close(keys_);
    keys_ = -1;
  }
  void Signal(int signal) { ::kill(pid_, signal); }
  // Waits for it to end (up to ten minutes, a hang, then kills it: a guard,
  // never a measure of time, so a slow machine only waits longer); its status, 128 +
  // the signal's number when a signal ended it.
  int Wait() {
    const int status = WaitForProgram(pid_, 600);
    pid_ = -1;
    return status;
  }
  std::string Out() const { return ReadFile(paths_[0]); }
  std::string Err() const { return ReadFile(paths_[1]); }

 private:
  pid_t pid_ = -1;
  int keys_ = -1;
  std::string paths_[2];
  int fds_[2] = {-1, -1};
};

// Waits until `ready` holds; false when it never does (ten minutes: a hang).
template <typename Ready>
bool WaitUntil(Ready ready) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(600);
  while (!ready()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// Empty when every table (.dbf) and memo file (.dbt) in `dir` is whole:
// a table's size agrees with its header (header, records, one 0x1A) and
// every record it counts was written, a memo file ends within the blocks
// its header gives out. Otherwise a line per damaged file.
//
// A table is read in pieces through one small buffer, never whole: the
// tests judge tables of tens of megabytes after every run, and under
// AddressSanitizer fresh memory of that size costs more than the check. A
// memo file is judged by its size and its header: its values (tens of
// megabytes after a huge abstract) are not read.
inline std::string DamagedFiles(const std::string& dir) {
  std::string damage;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    const std::string ext = entry.path().extension().string();
    if (ext != ".dbf" && ext != ".dbt") continue;
    std::error_code no_size;
    uint64_t size = std::filesystem::file_size(entry.path(), no_size);
    const int fd = ::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || no_size) size = 0;  // judged as an empty file
    unsigned char head[512] = {};
    const ssize_t head_size = fd < 0 ? 0 : ::pread(fd, head, sizeof head, 0);
    auto u = [&](size_t at, int n) {
      uint64_t v = 0;
      for (int i = n - 1; i >= 0; --i) v = v << 8 | head[at + i];
      return v;
    };
    if (ext == ".dbf") {
      if (size < 32 || head_size < 32) {
        damage += name + ": shorter than a header\n";
      } else if (const uint64_t header = u(8, 2), count = u(4, 4), length = u(10, 2),
                 expected = header + count * length + 1;
                 size != expected) {
        damage += name + ": " + std::to_string(size) + " bytes, header says " +
                  std::to_string(expected) + "\n";
      } else if (char last = 0;
                 ::pread(fd, &last, 1, static_cast<off_t>(size - 1)) != 1 || last != '\x1a') {
        damage += name + ": no end-of-file byte after the last record\n";
      } else if (length > 0) {
        // A record never written (a hole the file system fills with NUL)
        // has no deletion flag.
        char piece[1 << 16];
        uint64_t record = 0, flag_at = header;
        for (uint64_t at = header; record < count;) {
          const ssize_t n = ::pread(fd, piece, sizeof piece, static_cast<off_t>(at));
          if (n <= 0) break;
          for (; record < count && flag_at < at + static_cast<uint64_t>(n);
               ++record, flag_at += length) {
            const char flag = piece[flag_at - at];
            if (flag != ' ' && flag != '*') {
              damage += name + ": record " + std::to_string(record + 1) + " was never written\n";
              record = count;
              break;
            }
          }
          at += static_cast<uint64_t>(n);
        }
      }
    } else if (head_size < 512 || size > u(0, 4) * 512 + 1) {
      // At most the second end mark of the last value stands in the next
      // free block.
      damage += name + ": " + std::to_string(size) + " bytes beyond its blocks\n";
    }
    if (fd >= 0) ::close(fd);
  }
  return damage;
}

}  // namespace bib::testing

#endif  // BIBCOUPLE_TESTS_RELIABILITY_CHILD_RUN_H_
