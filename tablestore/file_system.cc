#include "tablestore/file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <utility>
#include <vector>

namespace bib {

Status File::CopyFrom(File& source, uint64_t source_offset, uint64_t offset, uint64_t n) {
  std::vector<char> buffer(static_cast<size_t>(std::min<uint64_t>(n, uint64_t{1} << 20)));
  for (uint64_t done = 0; done < n;) {
    size_t want = static_cast<size_t>(std::min<uint64_t>(buffer.size(), n - done));
    size_t got = 0;
    if (Status s = source.ReadAt(source_offset + done, buffer.data(), want, &got); !s.ok())
      return s;
    if (got < want) std::memset(buffer.data() + got, ' ', want - got);
    if (Status s = WriteAt(offset + done, buffer.data(), want); !s.ok()) return s;
    done += want;
  }
  return Status::Ok();
}

Status FileSystem::CreateNew(const std::string& name, std::unique_ptr<File>* out) {
  if (Exists(name)) return Status::Failure(FailureKind::kCreate, name, EEXIST);
  return Create(name, out);
}

namespace {

// A file of the working directory, owning its descriptor: moved, never
// copied, closed once.
class PosixFile : public File {
 public:
  PosixFile(std::string name, int fd) : File(std::move(name)), fd_(fd) {}
  PosixFile(PosixFile&& other) noexcept
      : File(std::move(other)), fd_(std::exchange(other.fd_, -1)) {}
  PosixFile& operator=(PosixFile&& other) noexcept {
    if (this != &other) {
      if (fd_ >= 0) ::close(fd_);
      File::operator=(std::move(other));
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  ~PosixFile() override {
    if (fd_ >= 0) ::close(fd_);
  }

  Status ReadAt(uint64_t offset, void* buf, size_t n, size_t* got) override {
    size_t done = 0;
    char* p = static_cast<char*>(buf);
    while (done < n) {
      ssize_t r = ::pread(fd_, p + done, n - done, static_cast<off_t>(offset + done));
      if (r < 0) {
        if (errno == EINTR) continue;
        *got = done;
        return ReadFailure(errno);
      }
      if (r == 0) break;
      done += static_cast<size_t>(r);
    }
    *got = done;
    return Status::Ok();
  }

  using File::WriteAt;
  Status WriteAt(uint64_t offset, const void* buf, size_t n, size_t* written) override {
    size_t& done = *written;
    done = 0;
    const char* p = static_cast<const char*>(buf);
    while (done < n) {
      ssize_t r = ::pwrite(fd_, p + done, n - done, static_cast<off_t>(offset + done));
      if (r < 0) {
        if (errno == EINTR) continue;
        return WriteFailure(errno);
      }
      if (r == 0) return WriteFailure(ENOSPC);
      done += static_cast<size_t>(r);
    }
    return Status::Ok();
  }

  Status Truncate(uint64_t size) override {
    if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) return WriteFailure(errno);
    return Status::Ok();
  }

  int NativeHandle() const override { return fd_; }

  std::unique_ptr<File> ReopenAroundCache() override {
    // The descriptor's own open file, through /proc: the same file however
    // its name has changed since, never a name looked up again.
    const std::string self = "/proc/self/fd/" + std::to_string(fd_);
    const int fd = ::open(self.c_str(), O_WRONLY | O_DIRECT | O_CLOEXEC);
    if (fd < 0) return nullptr;
    return std::make_unique<PosixFile>(name(), fd);
  }

  Status CopyFrom(File& source, uint64_t source_offset, uint64_t offset, uint64_t n) override {
    int from = source.NativeHandle();
    uint64_t size = 0;
    if (from < 0 || !source.Size(&size).ok() || source_offset + n > size) {
      return File::CopyFrom(source, source_offset, offset, n);
    }
    loff_t in = static_cast<loff_t>(source_offset), out = static_cast<loff_t>(offset);
    uint64_t done = 0;
    while (done < n) {
      ssize_t r = ::copy_file_range(from, &in, fd_, &out, n - done, 0);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) {
        // Not possible between these files (or nothing copied): the rest by
        // reading and writing.
        if (r < 0 && errno != EXDEV && errno != ENOSYS && errno != EOPNOTSUPP && errno != EINVAL) {
          return WriteFailure(errno);
        }
        return File::CopyFrom(source, source_offset + done, offset + done, n - done);
      }
      done += static_cast<uint64_t>(r);
    }
    return Status::Ok();
  }

  Status Size(uint64_t* size) override {
    struct stat st;
    if (::fstat(fd_, &st) != 0) return ReadFailure(errno);
    *size = static_cast<uint64_t>(st.st_size);
    return Status::Ok();
  }

 private:
  int fd_;
};

// A descriptor read or written in order: a pipe, a FIFO, a terminal, or a
// file given as standard input or output. Reads and writes go where the
// last one ended, so the offsets must follow on. A read or write that a
// signal interrupts fails with EINTR instead of waiting on: the program
// catches only the stop signals, and a command stopped while it waits on
// an idle pipe must end.
class SequentialPosixFile : public File {
 public:
  SequentialPosixFile(std::string name, int fd, bool owned)
      : File(std::move(name)), fd_(fd), owned_(owned) {}
  ~SequentialPosixFile() override {
    if (owned_) ::close(fd_);
  }

  Status ReadAt(uint64_t offset, void* buf, size_t n, size_t* got) override {
    *got = 0;
    if (offset != position_) return ReadFailure(ESPIPE);
    char* p = static_cast<char*>(buf);
    while (*got < n) {
      ssize_t r = ::read(fd_, p + *got, n - *got);
      if (r < 0) {
        position_ += *got;
        return ReadFailure(errno);
      }
      if (r == 0) break;
      *got += static_cast<size_t>(r);
    }
    position_ += *got;
    return Status::Ok();
  }

  using File::WriteAt;
  Status WriteAt(uint64_t offset, const void* buf, size_t n, size_t* written) override {
    size_t& done = *written;
    done = 0;
    if (offset != position_) return WriteFailure(ESPIPE);
    const char* p = static_cast<const char*>(buf);
    while (done < n) {
      ssize_t r = ::write(fd_, p + done, n - done);
      if (r < 0) {
        position_ += done;
        return WriteFailure(errno);
      }
      done += static_cast<size_t>(r);
    }
    position_ += done;
    return Status::Ok();
  }

  Status Truncate(uint64_t) override { return WriteFailure(ESPIPE); }
  Status Size(uint64_t*) override { return ReadFailure(ESPIPE); }

 private:
  int fd_;
  bool owned_;
  uint64_t position_ = 0;
};

char Fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool Match(const char* n, const char* p) {
  // Iterative glob with backtracking on the last "*".
  const char* star = nullptr;
  const char* resume = nullptr;
  while (*n) {
    if (*p == '*') {
      star = p++;
      resume = n;
    } else if (*p && Fold(*p) == Fold(*n)) {
      ++p;
      ++n;
    } else if (star) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (*p == '*') ++p;
  return *p == 0;
}

// Creates `path` empty for reading and writing. A symbolic link in its place
// is removed and the file made afresh in the folder: a file the program
// writes is never written through a link to a file elsewhere.
int CreateFresh(const std::string& path) {
  const int flags = O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC;
  int fd = ::open(path.c_str(), flags, 0644);
  if (fd < 0 && errno == ELOOP && ::unlink(path.c_str()) == 0)
    fd = ::open(path.c_str(), flags, 0644);
  return fd;
}

// Opens an existing file. Only a regular file is opened: a FIFO would block
// the open (and its reads) for ever, a device or a folder is no file of the
// program's. A file opened for writing is never reached through a link.
int OpenExisting(const std::string& path, bool writable) {
  int fd =
      ::open(path.c_str(), (writable ? O_RDWR | O_NOFOLLOW : O_RDONLY) | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st;
  int err = ::fstat(fd, &st) != 0 ? errno
            : S_ISDIR(st.st_mode) ? EISDIR
            : S_ISREG(st.st_mode) ? 0
                                  : ENXIO;
  if (err) {
    ::close(fd);
    errno = err;
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

}  // namespace

PosixFileSystem::PosixFileSystem(std::string dir) : dir_(std::move(dir)) {}

std::string PosixFileSystem::Path(const std::string& name) const {
  if (dir_.empty() || dir_ == ".") return name;
  return dir_ + "/" + name;
}

Status PosixFileSystem::Create(const std::string& name, std::unique_ptr<File>* out) {
  int fd = CreateFresh(Path(name));
  if (fd < 0) return Status::Failure(FailureKind::kCreate, name, errno);
  *out = std::make_unique<PosixFile>(name, fd);
  return Status::Ok();
}

Status PosixFileSystem::CreateNew(const std::string& name, std::unique_ptr<File>* out) {
  int fd = ::open(Path(name).c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return Status::Failure(FailureKind::kCreate, name, errno);
  *out = std::make_unique<PosixFile>(name, fd);
  return Status::Ok();
}

Status PosixFileSystem::Open(const std::string& name, bool writable, std::unique_ptr<File>* out) {
  int fd = OpenExisting(Path(name), writable);
  if (fd < 0) return Status::Failure(FailureKind::kOpen, name, errno);
  *out = std::make_unique<PosixFile>(name, fd);
  return Status::Ok();
}

Status PosixFileSystem::OpenSequential(const std::string& name, std::unique_ptr<File>* out) {
  int fd = ::open(Path(name).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Status::Failure(FailureKind::kOpen, name, errno);
  struct stat st;
  int err = ::fstat(fd, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : 0;
  if (err) {
    ::close(fd);
    return Status::Failure(FailureKind::kOpen, name, err);
  }
  if (S_ISREG(st.st_mode)) {
    *out = std::make_unique<PosixFile>(name, fd);
  } else {
    *out = std::make_unique<SequentialPosixFile>(name, fd, /*owned=*/true);
  }
  return Status::Ok();
}

Status PosixFileSystem::Remove(const std::string& name) {
  if (::unlink(Path(name).c_str()) != 0) return Status::Failure(FailureKind::kWrite, name, errno);
  return Status::Ok();
}

Status PosixFileSystem::Rename(const std::string& from, const std::string& to) {
  if (::rename(Path(from).c_str(), Path(to).c_str()) != 0)
    return Status::Failure(FailureKind::kWrite, to, errno);
  return Status::Ok();
}

bool PosixFileSystem::Exists(const std::string& name) {
  struct stat st;
  return ::stat(Path(name).c_str(), &st) == 0;
}

std::vector<std::string> PosixFileSystem::List() {
  std::vector<std::string> names;
  DIR* d = ::opendir(dir_.empty() ? "." : dir_.c_str());
  if (!d) return names;
  while (struct dirent* e = ::readdir(d)) {
    std::string n = e->d_name;
    if (n == "." || n == "..") continue;
    struct stat st;
    if (::stat(Path(n).c_str(), &st) == 0 && S_ISREG(st.st_mode)) names.push_back(n);
  }
  ::closedir(d);
  return names;
}

Date PosixFileSystem::Today() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return Date{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

std::unique_ptr<File> SequentialFile(int fd, std::string name) {
  return std::make_unique<SequentialPosixFile>(std::move(name), fd, /*owned=*/false);
}

bool MatchesPattern(const std::string& name, const std::string& pattern) {
  return Match(name.c_str(), pattern.c_str());
}

std::string WithDefaultExtension(const std::string& name, const std::string& ext) {
  return name.find('.') == std::string::npos ? name + ext : name;
}

}  // namespace bib
