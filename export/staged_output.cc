#include "export/staged_output.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

}  // namespace

StagedOutput::StagedOutput(std::string final_path, Kind kind)
    : final_path_(std::move(final_path)), kind_(kind) {
  if (final_path_.empty()) throw ExportError(ExportFailure::kWrongRequest, "no output name given");
  if (Exists(final_path_))
    throw ExportError(ExportFailure::kWrongRequest, final_path_ + " exists; name a new " +
                                                        (kind == Kind::kFile ? "file" : "folder"));
  std::string folder = Folder(final_path_);
  std::string pattern = folder + "/." + BaseName(final_path_) + ".partial-XXXXXX";
  if (kind == Kind::kFile) {
    int fd = ::mkstemp(pattern.data());
    if (fd < 0)
      throw ExportError(ExportFailure::kFileFailure,
                        "cannot create a file in " + folder + ": " + std::strerror(errno));
    ::fchmod(fd, Permitted(0666));
    ::close(fd);
  } else {
    if (!::mkdtemp(pattern.data()))
      throw ExportError(ExportFailure::kFileFailure,
                        "cannot create a folder in " + folder + ": " + std::strerror(errno));
    ::chmod(pattern.c_str(), Permitted(0777));
  }
  temp_path_ = pattern;
}

StagedOutput::~StagedOutput() {
  if (!published_) Remove();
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
        throw ExportError(ExportFailure::kFileFailure,
                          "cannot write " + final_path_ + "/" + name + ": " + std::strerror(err));
    }
  }
  if (int err = SyncPath(temp_path_, kind_ == Kind::kFolder))
    throw ExportError(ExportFailure::kFileFailure,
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
          ExportFailure::kWrongRequest,
          final_path_ + " exists; name a new " + (kind_ == Kind::kFile ? "file" : "folder"));
    throw ExportError(ExportFailure::kFileFailure,
                      "cannot move the output to " + final_path_ + ": " + std::strerror(err));
  }
  published_ = true;
  SyncPath(Folder(final_path_), true);
}

}  // namespace bib
