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

namespace bib {

class FolderLock {
 public:
  enum class Mode { kRun, kRead };

  FolderLock() = default;
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  // Takes the lock on `folder` without waiting. False only when another
  // process holds it in a way that excludes `mode`; a folder that cannot be
  // locked at all (a file system without locks) counts as taken.
  bool TryLock(const std::string& folder, Mode mode);

 private:
  int fd_ = -1;
};

// The error code of the failure box of a folder in use (EWOULDBLOCK).
int FolderInUseCode();

}  // namespace bib

#endif  // BIBCOUPLE_DRIVER_FOLDER_LOCK_H_
