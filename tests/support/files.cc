#include "tests/support/files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

namespace bib::testing {

// Read with read(2) straight into the string: tests read tables and memo
// files of tens of megabytes, which a stream read a character at a time
// made a large share of the suites' time.
std::string ReadFile(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "";
  std::error_code no_size;
  const auto size = std::filesystem::file_size(path, no_size);
  // The bytes land in the string itself; a file that grows meanwhile is
  // read to its end all the same.
  std::string bytes(no_size ? 0 : size, '\0');
  size_t got = 0;
  for (;;) {
    if (got == bytes.size()) bytes.resize(got + (1 << 16));
    const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (n > 0) {
      got += static_cast<size_t>(n);
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  ::close(fd);
  bytes.resize(got);
  return bytes;
}

bool FileHolds(const std::filesystem::path& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buffer[1 << 16];
  size_t at = 0;
  bool same = true;
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      same = false;
      break;
    }
    if (n == 0) {
      same = at == bytes.size();
      break;
    }
    const size_t got = static_cast<size_t>(n);
    if (got > bytes.size() - at || bytes.compare(at, got, std::string_view(buffer, got)) != 0) {
      same = false;
      break;
    }
    at += got;
  }
  ::close(fd);
  return same;
}

void WriteFile(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace bib::testing
