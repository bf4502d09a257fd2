// Several Web of Science "Plain text" exports into one, as a study's
// savedrecs*.txt files (at most 500 to 1 000 records each) are meant to be
// read together:
//
// - the header (the FN and VR lines before the first record) once, taken
//   from the first input that has one;
// - the records of every input in the order given, a record being its
//   lines from its "PT" line to the next record, the "EF" line or the end
//   of the input (its "ER" line and a blank line after it included);
// - a record cut off at the end of an input (a download that stopped: no
//   "ER" line after it and no "EF") is left out and named in a warning;
// - each record once: one whose UT is already written is dropped; records
//   without a UT are all kept;
// - "EF" once at the end.
//
// An input saved as UTF-16 (starting with FF FE or FE FF, or without that
// mark when its first two characters are ASCII, as the tags FN and PT are)
// is read as its UTF-8 form, as the import reads data.txt. The output
// begins with the UTF-8 byte-order mark when the first input has one (a
// UTF-16 input with its mark has one in its UTF-8 form); every line ends as
// the first line of the first input does (CR LF, LF or CR).
//
// Every input is read once from front to back, so pipes and other inputs
// that cannot be read twice are read as files are; the name "-" stands for
// standard input where the file layer gives it (see the merge command).
#ifndef BIBCOUPLE_IMPORT_MERGE_EXPORTS_H_
#define BIBCOUPLE_IMPORT_MERGE_EXPORTS_H_

#include <functional>
#include <string>
#include <vector>

#include "tablestore/file_system.h"

namespace bib {

struct MergeResult {
  enum class Outcome {
    kMerged,
    kBadInput,     // an input unreadable or not an export: nothing more written
    kWriteFailed,  // the output could not be written
    kInterrupted,  // a stop signal: `signal` says which
  };
  Outcome outcome = Outcome::kMerged;
  // One line, when not merged; for kWriteFailed the reason only, with its
  // errno value in `os_error`.
  std::string message;
  int os_error = 0;
  int signal = 0;
  long files = 0;
  long records_read = 0;
  long duplicates = 0;   // records dropped for a UT already written
  long cut_records = 0;  // records left out because their input ends inside them
  long records_written = 0;
  // One line per cut record: which input, from which line.
  std::vector<std::string> warnings;
};

// Reads `inputs` through `fs` (each once, by OpenSequential) and writes the
// merged export to `output` from its start. Every input is checked to be
// an export (to have a PT line) before anything is written; a failure
// later leaves part of the output written, which the caller removes.
// `interrupted`, when given, is asked between records; a signal number
// from it ends the merge with kInterrupted.
MergeResult MergeExports(FileSystem& fs, const std::vector<std::string>& inputs, File& output,
                         const std::function<int()>& interrupted = {});

// How the merge names an input in its messages: 'NAME', or standard input
// for "-".
std::string MergeInputName(const std::string& name);

}  // namespace bib

#endif  // BIBCOUPLE_IMPORT_MERGE_EXPORTS_H_
