// One run per folder: a run holds an advisory lock (flock) on the folder it
// works in for as long as it runs, so that a second run started there meets
// it and stops before it writes anything. The lock is on the folder itself:
// no lock file is made, and a run that is killed leaves no stale lock (the
// system drops it with the process).
//
// `bibcouple export` reads a folder's tables and holds a shared lock while
// it reads: exports may read a folder together, but not while a run writes
// there, and a run does not start while an export reads.
#ifndef BIBCOUPLE_DRIVER_FOLDER_LOCK_H_
#define BIBCOUPLE_DRIVER_FOLDER_LOCK_H_

#include <string>

#include "tablestore/status.h"

namespace bib {

class FolderLock {
 public:
  enum class Mode { kRun, kRead };

  FolderLock() = default;
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  enum class Result {
    kHeld,    // the lock is taken
    kInUse,   // another process holds it in a way that excludes `mode`
    kFailed,  // it cannot be taken: error() says why
  };
  // Takes the lock on `folder` without waiting. A folder that cannot be
  // opened (one the user may write but not read, mode 333) or locked is
  // kFailed, and so is a file system that refuses the lock: the run is
  // refused, never run without the lock.
  Result TryLock(const std::string& folder, Mode mode);
  // The errno value of the last kFailed.
  int error() const { return error_; }

 private:
  int fd_ = -1;
  int error_ = 0;
};

// The error code of the failure box of a folder in use (EWOULDBLOCK).
int FolderInUseCode();

// The lock of a run taken on `folder` (a path to show), as the failure box
// of a console run sees it: Ok when held, "Folder in use by another run" or
// "Folder cannot be locked" (with the errno value) otherwise.
Status ClaimStatus(FolderLock& lock, const std::string& folder);

// The one line of a folder whose lock cannot be taken, for the error output:
// "cannot lock the folder DIR (...): REASON".
std::string FolderLockProblem(const std::string& folder, FolderLock::Result result, int error);

// Takes `lock` on the current folder for a subcommand that reads a run's
// tables (export, explain): empty when held, else the line for the error
// output ("COMMAND: a run is working in DIR; COMMAND when it has ended").
std::string TakeReadLock(FolderLock& lock, const std::string& command, const std::string& folder);

}  // namespace bib

#endif  // BIBCOUPLE_DRIVER_FOLDER_LOCK_H_
