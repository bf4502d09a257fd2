/*
 * Makes the export texts that whole-run tests feed to the program: the example read from disk, two
 * reshaped copies of it, generator output and the real files of a shared folder. The reshaped
 * copies are cut into lines at CR LF, and each puts back the line ends it wants. The lists of
 * exports hold functions, not bytes, so listing them generates nothing and a text is made when a
 * test asks for it. A missing file or a failed generator throws.
 */
#include "tests/support/exports.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "tests/support/files.h"

namespace bib::testing {

namespace fs = std::filesystem;

namespace {

std::string ReadBytes(const fs::path& path) {
  // ReadFile gives an empty string for a file it cannot open, which would pass for an empty
  // export, so a missing file is stopped here.
  if (!fs::is_regular_file(path)) throw std::runtime_error("cannot read " + path.string());
  return ReadFile(path);
}

// The lines of a CR LF text, without their line ends.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find("\r\n", at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    // Steps over the CR LF. A last line without one sets end to the text's size, so at lands past
    // it and the loop stops; a final CR LF adds no empty line.
    at = end + 2;
  }
  return lines;
}

// The example without its header, its blank lines and "EF", ending with
// "ER" and no line end: a single download of a newer export.
std::string ExampleWithoutFraming() {
  std::string out;
  for (const std::string& line : Lines(ExampleExport())) {
    if (line.empty() || line.starts_with("FN ") || line.starts_with("VR ") || line == "EF")
      continue;
    out += line + "\r\n";
  }
  // Takes off the last CR LF; at least one line must have been kept.
  out.resize(out.size() - 2);
  return out;
}

// The example with LF line ends and without its cited references (the CR
// fields and their continuation lines): an analysis with nothing to count.
std::string ExampleWithoutReferences() {
  std::string out;
  bool in_references = false;
  for (const std::string& line : Lines(ExampleExport())) {
    // A continuation line starts with three spaces and keeps the state of the field above it; any
    // other line, a blank one too, decides it anew.
    if (!line.starts_with("   ")) in_references = line.starts_with("CR ");
    if (!in_references) out += line + "\n";
  }
  return out;
}

}  // namespace

std::string ExampleExport() { return ReadBytes(BIB_SOURCE_DIR "/examples/data.txt"); }

void WriteLongAbstractExport(const std::filesystem::path& path, size_t bytes,
                             std::string_view after) {
  constexpr std::string_view kWord = "word ";
  constexpr size_t kWordsAPiece = 1 << 16;
  std::string piece;
  for (size_t i = 0; i < kWordsAPiece; ++i) piece += kWord;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << "PT J\r\nAU Smith, J\r\nAB ";
  // Rounded up to whole words: 11 bytes give (11 + 4) / 5 = 3 words, 15 bytes.
  for (size_t words = (bytes + kWord.size() - 1) / kWord.size(); words > 0;) {
    const size_t n = std::min(words, kWordsAPiece);
    out.write(piece.data(), static_cast<std::streamsize>(n * kWord.size()));
    words -= n;
  }
  out << "\r\n" << after;
}

std::string GeneratedExport(const std::string& options) {
  std::string path = (fs::temp_directory_path() / "bibcouple-gen-wos-XXXXXX").string();
  // mkstemp fills in the X's inside path itself, so the name used below is the one it made.
  int fd = ::mkstemp(path.data());
  if (fd < 0) throw std::runtime_error("cannot make a temporary file");
  ::close(fd);
  // The options stand outside the quotes so that the shell splits them into separate arguments.
  const std::string command =
      "python3 '" BIB_SOURCE_DIR "/bench/gen-wos' " + options + " -o '" + path + "'";
  const int status = std::system(command.c_str());
  std::string bytes = status == 0 ? ReadBytes(path) : "";
  ::unlink(path.c_str());
  // Thrown only after the unlink, so a failed generator leaves no temporary file behind.
  if (status != 0) throw std::runtime_error("bench/gen-wos failed: " + command);
  return bytes;
}

std::vector<Export> OwnExports() {
  return {
      {"example", ExampleExport, ""},
      {"example_without_framing", ExampleWithoutFraming, ""},
      {"example_lf_without_references", ExampleWithoutReferences, ""},
      {"generated", [] { return GeneratedExport("--records 120 --surnames 40 --seed 5"); }, ""},
      {"generated_old_style_bom_lf",
       [] { return GeneratedExport("--records 80 --surnames 30 --seed 7 --bom --lf --header"); },
       ""},
  };
}

fs::path RealExportsDir() {
  const char* shared = std::getenv("BIB_SHARED_DIR");
  const fs::path base = shared ? fs::path(shared) : fs::path(BIB_SOURCE_DIR) / ".." / "shared";
  return (base / "wos-samples").lexically_normal();
}

std::vector<fs::path> RealExportFiles() {
  std::vector<fs::path> files;
  std::error_code absent;
  // With the error code an absent folder gives an empty range instead of an exception.
  for (const auto& entry : fs::directory_iterator(RealExportsDir(), absent)) {
    if (entry.path().extension() == ".txt") files.push_back(entry.path());
  }
  // Directory order is unspecified. Comparing stems puts a.txt before a-1.txt; with the extension,
  // '-' would sort before '.'.
  std::sort(files.begin(), files.end(),
            [](const fs::path& a, const fs::path& b) { return a.stem() < b.stem(); });
  return files;
}

std::vector<Export> RealExports() {
  std::vector<Export> exports;
  for (const fs::path& path : RealExportFiles()) {
    std::string name = path.stem().string();
    // Test names take no punctuation: tr-1970s-physics-32 becomes tr_1970s_physics_32.
    for (char& c : name)
      if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    // The path is captured by value because the function runs after the list it came from is gone.
    exports.push_back({name, [path] { return ReadBytes(path); }, ""});
  }
  return exports;
}

std::string NoRealExportsReason() {
  return "no real exports here: " + RealExportsDir().string() +
         " is absent (only the project's CI has it)";
}

}  // namespace bib::testing
