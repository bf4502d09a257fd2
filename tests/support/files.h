// Whole files as bytes: the one way the tests read and write a file
// directly (ScratchDir and the fixtures' ReadFile / WriteFile come here).
#ifndef BIBCOUPLE_TESTS_SUPPORT_FILES_H_
#define BIBCOUPLE_TESTS_SUPPORT_FILES_H_

#include <filesystem>
#include <string>
#include <string_view>

namespace bib::testing {

// The bytes of the file at `path`; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);

// Whether the file at `path` holds exactly `bytes`. Read in pieces through
// one small buffer, never whole: the inputs compared run to tens of
// megabytes, and under AddressSanitizer a fresh string of that size costs
// more than the comparison.
bool FileHolds(const std::filesystem::path& path, std::string_view bytes);

// Writes (replacing) the file at `path` with exactly `bytes`.
void WriteFile(const std::filesystem::path& path, std::string_view bytes);

}  // namespace bib::testing

#endif  // BIBCOUPLE_TESTS_SUPPORT_FILES_H_
