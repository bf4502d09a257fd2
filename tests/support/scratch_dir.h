// A fresh, empty folder for one test, removed with everything in it when
// the test ends; and the view of a folder both it and a shared run's folder
// (shared_run.h) give a test that reads what a run left.
#ifndef BIBCOUPLE_TESTS_SUPPORT_SCRATCH_DIR_H_
#define BIBCOUPLE_TESTS_SUPPORT_SCRATCH_DIR_H_

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace bib::testing {

// A folder's files, read as bytes.
class Folder {
 public:
  explicit Folder(std::string path) : path_(std::move(path)) {}

  const std::string& path() const { return path_; }
  std::string PathOf(std::string_view name) const { return path_ + "/" + std::string(name); }

  // Reads a whole file of the folder, as bytes.
  std::string Read(std::string_view name) const;
  bool Exists(std::string_view name) const;
  // The names of the files in the folder, sorted.
  std::vector<std::string> Files() const;

 private:
  std::string path_;
};

class ScratchDir : public Folder {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  // Writes (replacing) a whole file of the folder, as bytes.
  void Write(std::string_view name, std::string_view bytes) const;
};

}  // namespace bib::testing

#endif  // BIBCOUPLE_TESTS_SUPPORT_SCRATCH_DIR_H_
