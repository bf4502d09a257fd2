#include "export/staged_output.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "export/table_sink.h"

namespace bib {

namespace {

std::string Folder(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The permissions a new file or folder gets from the process's umask:
// mkstemp and mkdtemp make them private.
mode_t Permitted(mode_t mode) {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return mode & ~mask;
}

bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// Syncs a file or folder to disk; errors are what a full disk reports late.
int SyncPath(const std::string& path, bool folder) {
  int fd = ::open(path.c_str(), (folder ? O_RDONLY | O_DIRECTORY : O_RDWR) | O_CLOEXEC);
  if (fd < 0) return errno;
  int err = ::fsync(fd) == 0 ? 0 : errno;
  ::close(fd);
  return err;
}

std::vector<std::string> FolderFiles(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(folder.c_str())) {
    while (dirent* e = ::readdir(d)) {
      std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(d);
  }
  return names;
}

// ".NAME.partial-XXXXXX", as mkstemp and mkdtemp make it.
bool IsPartialName(const std::string& name) {
  static constexpr std::string_view kMiddle = ".partial-";
  if (name.size() < 2 + kMiddle.size() + 6 || name[0] != '.') return false;
  const size_t at = name.size() - 6 - kMiddle.size();
  if (name.compare(at, kMiddle.size(), kMiddle) != 0 || at < 2) return false;
  for (size_t i = name.size() - 6; i < name.size(); ++i) {
    const char c = name[i];
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

// Opens `path` (never through a link) and takes its lock without waiting;
// the descriptor, or -1 when it cannot be opened or another holds the lock.
int LockPath(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -1;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

int RemoveLeftoverPartials(const std::string& folder) {
  int removed = 0;
  for (const std::string& name : FolderFiles(folder)) {
    if (!IsPartialName(name)) continue;
    const std::string path = folder + "/" + name;
    const int fd = LockPath(path);
    if (fd < 0) continue;  // its maker still runs (or it is no file of ours)
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
      for (const std::string& file : FolderFiles(path)) ::unlink((path + "/" + file).c_str());
      removed += ::rmdir(path.c_str()) == 0;
    } else if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
      removed += ::unlink(path.c_str()) == 0;
    }
    ::close(fd);
  }
  return removed;
}

StagedOutput::StagedOutput(std::string final_path, Kind kind)
    : final_path_(std::move(final_path)), kind_(kind) {
  while (final_path_.size() > 1 && final_path_.back() == '/') final_path_.pop_back();
  if (final_path_.empty()) throw ExportError(CommandFailure::kWrongRequest, "no output name given");
  if (Exists(final_path_))
    throw ExportError(CommandFailure::kWrongRequest, final_path_ + " exists; name a new " +
                                                         (kind == Kind::kFile ? "file" : "folder"));
  std::string folder = Folder(final_path_);
  RemoveLeftoverPartials(folder);
  std::string pattern = folder + "/." + BaseName(final_path_) + ".partial-XXXXXX";
  if (kind == Kind::kFile) {
    lock_fd_ = ::mkstemp(pattern.data());
    if (lock_fd_ < 0) {
      const int err = errno;
      throw ExportError::OsFailure("cannot create a file in " + folder + ": " + std::strerror(err),
                                   err);
    }
    ::fchmod(lock_fd_, Permitted(0666));
  } else {
    if (!::mkdtemp(pattern.data())) {
      const int err = errno;
      throw ExportError::OsFailure(
          "cannot create a folder in " + folder + ": " + std::strerror(err), err);
    }
    ::chmod(pattern.c_str(), Permitted(0777));
    lock_fd_ = ::open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  }
  temp_path_ = pattern;
  // Held until the output is in place or removed, so that no other output
  // made in this folder meanwhile takes it for a leftover.
  if (lock_fd_ >= 0) ::flock(lock_fd_, LOCK_EX | LOCK_NB);
}

StagedOutput::~StagedOutput() {
  if (!published_) Remove();
  if (lock_fd_ >= 0) ::close(lock_fd_);
}

void StagedOutput::Remove() {
  if (kind_ == Kind::kFolder) {
    for (const std::string& name : FolderFiles(temp_path_))
      ::unlink((temp_path_ + "/" + name).c_str());
    ::rmdir(temp_path_.c_str());
  } else {
    ::unlink(temp_path_.c_str());
  }
}

void StagedOutput::Publish() {
  if (kind_ == Kind::kFolder) {
    for (const std::string& name : FolderFiles(temp_path_)) {
      if (int err = SyncPath(temp_path_ + "/" + name, false))
        throw ExportError(CommandFailure::kFileFailure,
                          "cannot write " + final_path_ + "/" + name + ": " + std::strerror(err));
    }
  }
  if (int err = SyncPath(temp_path_, kind_ == Kind::kFolder))
    throw ExportError(CommandFailure::kFileFailure,
                      "cannot write " + final_path_ + ": " + std::strerror(err));
  // Never over a file or folder that appeared meanwhile (a plain rename
  // would replace a file or an empty folder).
  int rc =
      ::renameat2(AT_FDCWD, temp_path_.c_str(), AT_FDCWD, final_path_.c_str(), RENAME_NOREPLACE);
  if (rc != 0 && (errno == EINVAL || errno == ENOSYS)) {
    // A file system without the no-replace move.
    rc = Exists(final_path_) ? (errno = EEXIST, -1)
                             : ::rename(temp_path_.c_str(), final_path_.c_str());
  }
  if (rc != 0) {
    int err = errno;
    if (err == EEXIST)
      throw ExportError(
          CommandFailure::kWrongRequest,
          final_path_ + " exists; name a new " + (kind_ == Kind::kFile ? "file" : "folder"));
    throw ExportError(CommandFailure::kFileFailure,
                      "cannot move the output to " + final_path_ + ": " + std::strerror(err));
  }
  published_ = true;
  SyncPath(Folder(final_path_), true);
}

}  // namespace bib
