/*
 * Guards a folder with a lock on the folder itself: a run takes it exclusively and readers share
 * it, so readers can work side by side but not beside a run. The lock lasts as long as the open
 * descriptor that FolderLock keeps.
 */
#include "driver/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace bib {

FolderLock::~FolderLock() {
  if (fd_ >= 0) ::close(fd_);
}

FolderLock::Result FolderLock::TryLock(const std::string& folder, Mode mode) {
  // A descriptor from an earlier call is used again, so a retry only repeats the flock.
  if (fd_ < 0) {
    // O_CLOEXEC keeps a program started by exec from inheriting the descriptor and holding the
    // lock on.
    fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) {
      error_ = errno;
      return Result::kFailed;
    }
  }
  const int how = (mode == Mode::kRun ? LOCK_EX : LOCK_SH) | LOCK_NB;
  int r;
  do {
    r = ::flock(fd_, how);
  } while (r != 0 && errno == EINTR);
  if (r == 0) return Result::kHeld;
  if (errno == EWOULDBLOCK) return Result::kInUse;
  error_ = errno;
  return Result::kFailed;
}

int FolderInUseCode() { return EWOULDBLOCK; }

Status ClaimStatus(FolderLock& lock, const std::string& folder) {
  // Locks the current folder; `folder` only names it in the failure.
  switch (lock.TryLock(".", FolderLock::Mode::kRun)) {
    case FolderLock::Result::kHeld:
      return Status::Ok();
    case FolderLock::Result::kInUse:
      return Status::Failure(FailureKind::kFolderInUse, folder, FolderInUseCode());
    case FolderLock::Result::kFailed:
      break;
  }
  return Status::Failure(FailureKind::kFolderLock, folder, lock.error());
}

std::string FolderLockProblem(const std::string& folder, FolderLock::Result result, int error) {
  if (result == FolderLock::Result::kInUse)
    return "another run is working in " + folder + "; try again when it has ended";
  return "cannot lock the folder " + folder +
         " (one run at a time works in a folder, and the lock needs it readable): " +
         std::strerror(error);
}

std::string TakeReadLock(FolderLock& lock, const std::string& command, const std::string& folder) {
  const FolderLock::Result taken = lock.TryLock(".", FolderLock::Mode::kRead);
  if (taken == FolderLock::Result::kHeld) return {};
  if (taken == FolderLock::Result::kInUse)
    return command + ": a run is working in " + folder + "; " + command + " when it has ended";
  return command + ": " + FolderLockProblem(folder, taken, lock.error());
}

}  // namespace bib
