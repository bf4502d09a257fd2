// An output file or folder made under a temporary name beside its final
// name and put in place in one step when complete, never over an existing
// file: until then the final name does not exist, and a failed export or
// merge removes what it made.
//
// The temporary name is ".NAME.partial-XXXXXX" (six letters or digits) in
// the folder of the final name. Its maker holds an advisory lock (flock) on
// it while it lives; one that a process killed outright (kill -9, a power
// cut) left behind is unlocked, and the next staged output made in that
// folder removes it, leaving alone those whose makers still run.
#ifndef BIBCOUPLE_EXPORT_STAGED_OUTPUT_H_
#define BIBCOUPLE_EXPORT_STAGED_OUTPUT_H_

#include <string>

namespace bib {

class StagedOutput {
 public:
  enum class Kind { kFile, kFolder };

  // Removes the unlocked temporary files and folders of earlier outputs in
  // the folder of `final_path`, then makes the temporary file or folder; an
  // ExportError with status 2 when `final_path` exists, with status 1 when
  // the temporary one cannot be made. Trailing slashes of `final_path` are
  // dropped ("csv/" is the folder csv).
  StagedOutput(std::string final_path, Kind kind);
  // Removes the temporary file or folder (and the folder's files) unless
  // Publish succeeded.
  ~StagedOutput();
  StagedOutput(const StagedOutput&) = delete;
  StagedOutput& operator=(const StagedOutput&) = delete;

  // Where to write until Publish.
  const std::string& path() const { return temp_path_; }
  const std::string& final_path() const { return final_path_; }

  // Writes the temporary file or folder to disk and gives it its final name;
  // an ExportError when the final name has appeared meanwhile (status 2) or
  // the move fails (status 1).
  void Publish();

 private:
  void Remove();

  std::string final_path_;
  std::string temp_path_;
  Kind kind_;
  bool published_ = false;
  int lock_fd_ = -1;  // the temporary file or folder, locked while this lives
};

// Removes what earlier staged outputs left in `folder`: each ".NAME.partial-
// XXXXXX" file or folder (of files) that no living process holds locked.
// Returns how many were removed.
int RemoveLeftoverPartials(const std::string& folder);

}  // namespace bib

#endif  // BIBCOUPLE_EXPORT_STAGED_OUTPUT_H_
