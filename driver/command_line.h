// The command line. Without arguments the program runs on the console as it
// always has; arguments choose a folder, run the analysis without any
// question (for scripts and batch use), or call a subcommand.
//
// The options are one table (command_line.cc): each row names the option,
// its value, its line in the usage text and what it sets; options.h parses
// them, and each subcommand's own table, by the same rules. The subcommands
// are a second table: adding one is a row there.
#ifndef BIBCOUPLE_DRIVER_COMMAND_LINE_H_
#define BIBCOUPLE_DRIVER_COMMAND_LINE_H_

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "stage/exit_status.h"
#include "stage/run_settings.h"
#include "tablestore/failure.h"
#include "tablestore/text_rules.h"

namespace bib {

// A subcommand: `bibcouple [-C DIR] NAME ARGS...`.
struct Subcommand {
  const char* name;
  const char* arguments;  // as the usage text shows them: "-o OUT FILE..."
  const char* summary;    // its text in the usage text (wrapped there)
  // Runs it on the arguments after its name, in the folder of -C.
  ExitStatus (*run)(const std::vector<std::string>& args);
};

std::span<const Subcommand> Subcommands();

struct CommandLine {
  enum class Action { kRun, kHelp, kVersion, kSubcommand, kUsageError };
  Action action = Action::kRun;
  // kUsageError: the message, one line without the program's name.
  std::string error;
  // -C: the folder to work in; empty for the current one.
  std::string folder;
  // The run's settings: batch when --threshold or --min-citations is given.
  RunSettings settings;
  // --on-failure: how a failure box of a batch run is answered.
  Choice on_failure = Choice::kQuit;
  // kSubcommand: which, and the arguments after its name.
  const Subcommand* subcommand = nullptr;
  std::vector<std::string> subcommand_args;
};

// Parses argv[1..argc-1]. Never prints and never touches a file.
CommandLine ParseCommandLine(int argc, const char* const* argv);

// The threshold as the numeric field of the threshold prompt holds it: an
// optional sign, up to ten positions before the decimal point (the sign
// among them), the point and at most one digit after it, at least one
// digit. Anything else: nullopt.
std::optional<Number> ThresholdFromText(std::string_view text);

// The text of --help and of --version.
std::string UsageText();
std::string VersionText();

// "1 record", "2 records": a count with the word for it.
std::string Counted(long n, const char* one, const char* many);

// The line printed after the last screen of a batch run.
std::string AccountLine(const RunAccount& account);

// The line on standard error after the author-limit stop: how many columns
// the run had, and the two ways on.
std::string AuthorLimitLine(const RunAccount& account);

// Writes "bibcouple: " and the message as one line on standard error; on a
// terminal, bytes outside printable ASCII are shown as '?'.
void PrintError(std::string_view message);

// A usage error of the subcommand `name`: "bibcouple: NAME: MESSAGE
// (bibcouple NAME ARGUMENTS)" on standard error; returns ExitStatus::kUsage.
ExitStatus SubcommandUsageError(std::string_view name, std::string_view message);

// The folder the program works in (after -C), as an absolute path; "." when
// it cannot be named.
std::string CurrentFolder();

}  // namespace bib

#endif  // BIBCOUPLE_DRIVER_COMMAND_LINE_H_
