// The program's exit statuses, one list for every command (the analysis and
// each subcommand) and for the "Exit status" part of the usage text.
//
// The stages and the merge report how they ended in their own terms
// (RunEnd, MergeResult::Outcome, a stop signal), the export, the map and
// explain by a CommandFailure; only the driver turns those into an
// ExitStatus, and only main() into the number the shell sees.
#ifndef BIBCOUPLE_STAGE_EXIT_STATUS_H_
#define BIBCOUPLE_STAGE_EXIT_STATUS_H_

namespace bib {

enum class ExitStatus : int {
  kFinished = 0,      // done (a console run: however it ended)
  kQuit = 1,          // a failure box answered Quit, an output that could not be written
  kUsage = 2,         // bad command line, no data.txt in a batch run, no results to export
  kAuthorLimit = 3,   // batch run: the author-limit stop
  kNoReferences = 4,  // batch run: the no-reference stop
  kUnfinished = 5,    // export, map or explain of a folder whose last run did not finish
};

// Ended by the stop signal `signal` (Ctrl-C, a hang-up, a kill): 128 plus
// its number, as a shell reports a program the signal ended.
inline ExitStatus StoppedBy(int signal) { return static_cast<ExitStatus>(128 + signal); }

inline int ExitCode(ExitStatus status) { return static_cast<int>(status); }

// Why a subcommand that reads a finished analysis (export, map, explain)
// failed.
enum class CommandFailure {
  kWrongRequest,  // no analysis in the folder (or too little to map), an output that
                  // exists, a name that fits no author or several
  kUnfinished,    // the folder's last run did not finish its analysis
  kFileFailure,   // a table that cannot be read, an output that cannot be written
  kInterrupted,   // a stop signal
};

// The exit status of such a failure; `signal` is the stop signal's number
// for kInterrupted.
inline ExitStatus StatusOf(CommandFailure failure, int signal) {
  switch (failure) {
    case CommandFailure::kWrongRequest:
      return ExitStatus::kUsage;
    case CommandFailure::kUnfinished:
      return ExitStatus::kUnfinished;
    case CommandFailure::kFileFailure:
      return ExitStatus::kQuit;
    case CommandFailure::kInterrupted:
      return StoppedBy(signal);
  }
  return ExitStatus::kQuit;
}

// The lines of the usage text, one per status, in this order.
struct ExitStatusLine {
  ExitStatus status;
  const char* meaning;
};
inline constexpr ExitStatusLine kExitStatusLines[] = {
    {ExitStatus::kFinished, "done (a run without options: however it ended)"},
    {ExitStatus::kQuit, "a failure message answered Quit, or a file that could not be written"},
    {ExitStatus::kUsage, "usage error: unknown option, bad value, no such folder, no data.txt"},
    {ExitStatus::kAuthorLimit,
     "the author-limit stop, 1023 surnames or more (runs with an option)"},
    {ExitStatus::kNoReferences,
     "the no-reference stop, no cited reference left (runs with an option)"},
    {ExitStatus::kUnfinished, "export, map, explain: the folder's last run did not finish"},
};

}  // namespace bib

#endif  // BIBCOUPLE_STAGE_EXIT_STATUS_H_
