// bibcouple export --sqlite FILE | --csv DIR: the results of the run in the
// folder as one SQLite database or as a folder of CSV files.
#ifndef BIBCOUPLE_DRIVER_EXPORT_COMMAND_H_
#define BIBCOUPLE_DRIVER_EXPORT_COMMAND_H_

#include <optional>
#include <string>
#include <vector>

#include "export/results_export.h"
#include "stage/exit_status.h"

namespace bib {

struct ExportArgs {
  std::optional<ExportFormat> format;
  std::string target;  // FILE or DIR
  bool help = false;
};

// Reads the arguments after "export" into `a`, touching no file: the usage
// error (one line), or empty when they are accepted.
std::string ParseExportArgs(const std::vector<std::string>& args, ExportArgs& a);

// Runs the subcommand on the arguments after "export", in the current
// folder: prints the account line and returns kFinished, or prints the error
// and returns kUsage (a usage error, an existing FILE or DIR, no results in
// the folder), kQuit (a table that cannot be read, an output that cannot be
// written) or the status of the stop signal that interrupted it.
ExitStatus RunExportCommand(const std::vector<std::string>& args);

}  // namespace bib

#endif  // BIBCOUPLE_DRIVER_EXPORT_COMMAND_H_
