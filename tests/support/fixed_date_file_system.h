// The file system of a test folder with today's date fixed, so that the
// date in a table's header (bytes 1-3) is the same in every run and tables
// compare byte for byte.
#ifndef BIBCOUPLE_TESTS_SUPPORT_FIXED_DATE_FILE_SYSTEM_H_
#define BIBCOUPLE_TESTS_SUPPORT_FIXED_DATE_FILE_SYSTEM_H_

#include "tablestore/file_system.h"

namespace bib::testing {

class FixedDateFileSystem : public PosixFileSystem {
 public:
  using PosixFileSystem::PosixFileSystem;
  Date Today() override { return today; }
  Date today{2024, 5, 17};  // a test may set another
};

}  // namespace bib::testing

#endif  // BIBCOUPLE_TESTS_SUPPORT_FIXED_DATE_FILE_SYSTEM_H_
