// The subcommand merge, run on the arguments after its name (in the folder
// of -C); returns the exit status.
#ifndef BIBCOUPLE_DRIVER_MERGE_COMMAND_H_
#define BIBCOUPLE_DRIVER_MERGE_COMMAND_H_

#include <string>
#include <vector>

#include "stage/exit_status.h"

namespace bib {

struct MergeArgs {
  std::string output;               // OUT; "-" for standard output
  std::vector<std::string> inputs;  // the FILEs; "-" for standard input
  bool help = false;
};

// Reads the arguments after "merge" into `a`, touching no file: the usage
// error (one line), or empty when they are accepted.
std::string ParseMergeArgs(const std::vector<std::string>& args, MergeArgs& a);

// bibcouple merge -o OUT FILE...: one export from several
// (import/merge_exports.h).
ExitStatus MergeCommand(const std::vector<std::string>& args);

}  // namespace bib

#endif  // BIBCOUPLE_DRIVER_MERGE_COMMAND_H_
