// bibcouple export --sqlite FILE | --csv DIR: the results of the run in the
// folder as one SQLite database or as a folder of CSV files.
#ifndef BIBCOUPLE_DRIVER_EXPORT_COMMAND_H_
#define BIBCOUPLE_DRIVER_EXPORT_COMMAND_H_

#include <string>
#include <vector>

#include "stage/exit_status.h"

namespace bib {

// Runs the subcommand on the arguments after "export", in the current
// folder: prints the account line and returns kFinished, or prints the error
// and returns kUsage (a usage error, an existing FILE or DIR, no results in
// the folder), kQuit (a table that cannot be read, an output that cannot be
// written) or the status of the stop signal that interrupted it.
ExitStatus RunExportCommand(const std::vector<std::string>& args);

}  // namespace bib

#endif  // BIBCOUPLE_DRIVER_EXPORT_COMMAND_H_
