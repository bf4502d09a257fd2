// Several Web of Science "Plain text" exports into one, as a study's
// savedrecs*.txt files (at most 500 to 1 000 records each) are meant to be
// read together:
//
// - the header (the FN and VR lines before the first record) once, taken
//   from the first input that has one;
// - the records of every input in the order given, a record being its
//   lines from its "PT" line to the next record, the "EF" line or the end
//   of the input (its "ER" line and a blank line after it included);
// - each record once: one whose UT is already written is dropped; records
//   without a UT are all kept;
// - "EF" once at the end.
//
// An input saved as UTF-16 (starting with FF FE or FE FF) is read as its
// UTF-8 form, as the import reads data.txt. The output begins with the
// UTF-8 byte-order mark when the first input has one (a UTF-16 input has
// one in its UTF-8 form); every line ends as the first line of the first
// input does (CR LF, LF or CR).
#ifndef BIBCOUPLE_IMPORT_MERGE_EXPORTS_H_
#define BIBCOUPLE_IMPORT_MERGE_EXPORTS_H_

#include <string>
#include <vector>

#include "tablestore/file_system.h"

namespace bib {

struct MergeResult {
  enum class Outcome {
    kMerged,
    kBadInput,     // an input unreadable or not an export, or the output exists:
                   // nothing written
    kWriteFailed,  // the output could not be written: nothing left of it
  };
  Outcome outcome = Outcome::kMerged;
  std::string message;  // one line, when not merged
  long files = 0;
  long records_read = 0;
  long duplicates = 0;  // records dropped for a UT already written
  long records_written = 0;
};

// Reads `inputs` through `fs` and writes `output`, which must not exist yet.
// Every input is checked before anything is written.
MergeResult MergeExports(FileSystem& fs, const std::vector<std::string>& inputs,
                         const std::string& output);

}  // namespace bib

#endif  // BIBCOUPLE_IMPORT_MERGE_EXPORTS_H_
