/*
 * Makes a uniquely named folder under the system's temporary directory, reads and writes its files
 * by name, and deletes it when the owning object goes.
 */
#include "tests/support/scratch_dir.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "tests/support/files.h"

namespace bib::testing {

namespace fs = std::filesystem;

namespace {

std::string FreshFolder() {
  std::string pattern = (fs::temp_directory_path() / "bibcouple-test-XXXXXX").string();
  // mkdtemp replaces the six X's in place, so afterwards the string holds the real path.
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a scratch folder");
  return pattern;
}

}  // namespace

std::string Folder::Read(std::string_view name) const { return ReadFile(PathOf(name)); }

bool Folder::Exists(std::string_view name) const { return fs::exists(PathOf(name)); }

std::vector<std::string> Folder::Files() const {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(path_)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

ScratchDir::ScratchDir() : Folder(FreshFolder()) {}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  fs::remove_all(path(), ignored);
}

void ScratchDir::Write(std::string_view name, std::string_view bytes) const {
  WriteFile(PathOf(name), bytes);
}

}  // namespace bib::testing
