// bibcouple map [--top N] [--min-strength X] [--resolution R] [--seed S]:
// the map of the coupling of the analysis in the folder.
#ifndef BIBCOUPLE_DRIVER_MAP_COMMAND_H_
#define BIBCOUPLE_DRIVER_MAP_COMMAND_H_

#include <string>
#include <vector>

#include "stage/exit_status.h"

namespace bib {

// Runs the subcommand on the arguments after "map", in the current folder:
// prints the account line and returns kFinished, or prints the error and
// returns kUsage (a usage error, another run in the folder, no finished
// analysis, fewer than 3 coupled authors), kQuit (a table that cannot be
// read, a file that cannot be written) or the status of the stop signal
// that interrupted it.
ExitStatus RunMapCommand(const std::vector<std::string>& args);

}  // namespace bib

#endif  // BIBCOUPLE_DRIVER_MAP_COMMAND_H_
