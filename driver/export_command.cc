/*
 * Exports the results of the folder's run in the one format and to the one target that the flags
 * give. The command parses the flags, takes a read lock, catches stop signals and only then calls
 * ExportResults. That call ends in an account of what was written or in an ExportError, and both
 * are turned into a line of text and an exit status here.
 */
#include "driver/export_command.h"

#include <cstdio>
#include <optional>
#include <string_view>

#include "driver/command_line.h"
#include "driver/folder_lock.h"
#include "driver/options.h"
#include "driver/stop_signals.h"
#include "export/results_export.h"

#ifndef BIBCOUPLE_VERSION
#error "BIBCOUPLE_VERSION is set by the build (project version in CMakeLists.txt)"
#endif

namespace bib {

namespace {

// `format` also tells whether an output was chosen: it stays empty until Target accepts a flag,
// and `target` has a meaning only after that.
struct ExportArgs {
  std::optional<ExportFormat> format;
  std::string target;
  bool help = false;
};

// Both checks come before either field is set, so a refused flag leaves `a` unchanged. A second
// output flag is refused even if it repeats the first.
Applied Target(ExportArgs& a, ExportFormat format, const char* flag, std::string_view name) {
  if (a.format) return "--sqlite, --csv and --spreadsheet-csv exclude each other";
  if (name.empty()) return std::string(flag) + " needs a name";
  a.format = format;
  a.target = std::string(name);
  return {};
}

const Flag<ExportArgs> kExportFlags[] = {
    {"--sqlite", nullptr, "FILE", "the results as one SQLite database FILE, a new file",
     [](ExportArgs& a, std::string_view name) {
       return Target(a, ExportFormat::kSqlite, "--sqlite", name);
     }},
    {"--csv", nullptr, "DIR", "the results as CSV files in DIR, a new folder",
     [](ExportArgs& a, std::string_view name) {
       return Target(a, ExportFormat::kCsv, "--csv", name);
     }},
    {"--spreadsheet-csv", nullptr, "DIR",
     "the CSV files for a spreadsheet: a text that begins with = + - @ made text by an "
     "apostrophe in front",
     [](ExportArgs& a, std::string_view name) {
       return Target(a, ExportFormat::kSpreadsheetCsv, "--spreadsheet-csv", name);
     }},
    {"--help", "-h", nullptr, "the usage text",
     [](ExportArgs& a, std::string_view) -> Applied {
       a.help = true;
       return Applied::Stop();
     }},
};

}  // namespace

ExitStatus RunExportCommand(const std::vector<std::string>& args) {
  ExportArgs a;
  const ParsedArgs<Flag<ExportArgs>> parsed = ParseArgs(
      kExportFlags, args, a,
      [](const std::string& arg) { return Applied("unexpected argument " + Quoted(arg)); });
  if (!parsed.error.empty()) return SubcommandUsageError("export", parsed.error);
  // Looked at before the test for an output, so --help works alone.
  if (a.help) {
    std::fputs(UsageText().c_str(), stdout);
    return ExitStatus::kFinished;
  }
  if (!a.format) return SubcommandUsageError("export", "no output given");
  ExportRequest request{*a.format, a.target, BIBCOUPLE_VERSION, {}};
  // The folder's tables are read while no run writes them.
  const std::string folder = CurrentFolder();
  FolderLock lock;
  if (const std::string problem = TakeReadLock(lock, "export", folder); !problem.empty()) {
    PrintError(problem);
    return ExitStatus::kUsage;
  }
  // Ctrl-C, a hang-up or a kill stops the export, which then removes what
  // it wrote.
  CatchStopSignals();
  // The function itself is handed over, not its result, so the export can ask for a signal while
  // it works.
  request.interrupted = StopSignal;
  try {
    const ExportAccount account = ExportResults(folder, request);
    const std::string line = account.line + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    // The account line is printed for an unfinished run too, because its export was still written;
    // the error line and kUnfinished then tell scripts that the run's figures are incomplete.
    if (account.finished) return ExitStatus::kFinished;
    PrintError("export: the last run in " + folder + " did not finish: " + account.unfinished +
               "; its figures in the table run are NULL");
    return ExitStatus::kUnfinished;
  } catch (const ExportError& e) {
    PrintError(e.what());
    // The signal goes along so that an interrupted export can end with that signal's status.
    return StatusOf(e.failure, e.signal);
  }
}

}  // namespace bib
