// The subcommands, each run on the arguments after its name (in the folder
// of -C) and returning the exit status; the table in command_line.cc names
// them for the command line and the usage text.
#ifndef BIBCOUPLE_DRIVER_SUBCOMMANDS_H_
#define BIBCOUPLE_DRIVER_SUBCOMMANDS_H_

#include <string>
#include <vector>

namespace bib {

// bibcouple merge -o OUT FILE...: one export from several.
int MergeCommand(const std::vector<std::string>& args);

}  // namespace bib

#endif  // BIBCOUPLE_DRIVER_SUBCOMMANDS_H_
