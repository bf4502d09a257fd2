// The subcommand merge, run on the arguments after its name (in the folder
// of -C); returns the exit status.
#ifndef BIBCOUPLE_DRIVER_MERGE_COMMAND_H_
#define BIBCOUPLE_DRIVER_MERGE_COMMAND_H_

#include <string>
#include <vector>

#include "stage/exit_status.h"

namespace bib {

// bibcouple merge -o OUT FILE...: one export from several
// (import/merge_exports.h).
ExitStatus MergeCommand(const std::vector<std::string>& args);

}  // namespace bib

#endif  // BIBCOUPLE_DRIVER_MERGE_COMMAND_H_
