#include "tests/support/shared_run.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <stdexcept>

#include "tests/support/files.h"

namespace bib::testing {

namespace fs = std::filesystem;

namespace {

std::string Hex(uint64_t v) {
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
  return buf;
}

// FNV-1a, beside the library's string hash: two hashes of different kinds
// make the name of a run.
uint64_t Fnv(std::string_view bytes) {
  uint64_t h = 14695981039346656037ull;
  for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
  return h;
}

std::string NameOf(std::string_view bytes) {
  return Hex(Fnv(bytes)) + Hex(std::hash<std::string_view>{}(bytes));
}

// The program's file as it is now: a rebuilt program is another.
std::string ProgramStamp() {
  struct stat st;
  if (::stat(BinaryPath(), &st) != 0) throw std::runtime_error("the program is not built");
  const std::string id = std::to_string(st.st_ino) + " " + std::to_string(st.st_size) + " " +
                         std::to_string(st.st_mtim.tv_sec) + "." +
                         std::to_string(st.st_mtim.tv_nsec);
  return Hex(Fnv(id));
}

// The folder of the runs of the program as it is now; the first call of a
// test process removes those of older builds.
fs::path RunsOfThisProgram() {
  static const fs::path runs = [] {
    const fs::path root = BIB_SHARED_RUNS_DIR;
    const std::string stamp = ProgramStamp();
    fs::create_directories(root / stamp);
    for (const auto& entry : fs::directory_iterator(root)) {
      std::error_code ignored;
      if (entry.path().filename() != stamp) fs::remove_all(entry.path(), ignored);
    }
    return root / stamp;
  }();
  return runs;
}

// An exclusive flock on a file, held until the end of the scope.
class Lock {
 public:
  explicit Lock(const fs::path& path)
      : fd_(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
    if (fd_ < 0) throw std::runtime_error("cannot open the lock " + path.string());
    while (::flock(fd_, LOCK_EX) != 0) {
      if (errno != EINTR) throw std::runtime_error("cannot lock " + path.string());
    }
  }
  ~Lock() { ::close(fd_); }
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;

 private:
  int fd_;
};

}  // namespace

SharedRun RunShared(std::string_view data, const std::vector<std::string>& args,
                    std::string_view input) {
  // Each part with its length in front, so no two inputs read the same.
  std::string key;
  auto add = [&key](std::string_view part) {
    key += std::to_string(part.size()) + ":";
    key += part;
  };
  add(data);
  add(input);
  for (const std::string& a : args) add(a);

  const fs::path entry = RunsOfThisProgram() / NameOf(key);
  const Lock lock(entry.string() + ".lock");
  SharedRun shared{Folder((entry / "folder").string()), {}};
  if (!fs::exists(entry / "done")) {
    fs::remove_all(entry);
    fs::create_directories(entry / "folder");
    WriteFile(entry / "folder" / "data.txt", data);
    const BinaryRun run = RunWithArgs(shared.folder.path(), args, input);
    WriteFile(entry / "out", run.out);
    WriteFile(entry / "err", run.err);
    WriteFile(entry / "done", std::to_string(run.exit_code));
  }
  shared.run.exit_code = std::stoi(ReadFile(entry / "done"));
  shared.run.out = ReadFile(entry / "out");
  shared.run.err = ReadFile(entry / "err");
  return shared;
}

}  // namespace bib::testing
