// A fresh, empty folder for one test, removed with everything in it when
// the test ends.
#ifndef BIBCOUPLE_TESTS_SUPPORT_SCRATCH_DIR_H_
#define BIBCOUPLE_TESTS_SUPPORT_SCRATCH_DIR_H_

#include <string>
#include <string_view>
#include <vector>

namespace bib::testing {

class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  std::string PathOf(std::string_view name) const { return path_ + "/" + std::string(name); }

  // Writes (replacing) / reads a whole file of the folder, as bytes.
  void Write(std::string_view name, std::string_view bytes) const;
  std::string Read(std::string_view name) const;
  bool Exists(std::string_view name) const;
  // The names of the files in the folder, sorted.
  std::vector<std::string> Files() const;

 private:
  std::string path_;
};

}  // namespace bib::testing

#endif  // BIBCOUPLE_TESTS_SUPPORT_SCRATCH_DIR_H_
