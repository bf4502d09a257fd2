#include "driver/export_command.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>

#include "driver/command_line.h"
#include "driver/folder_lock.h"
#include "driver/main_routine.h"
#include "driver/stop_signals.h"
#include "export/results_export.h"

#ifndef BIBCOUPLE_VERSION
#error "BIBCOUPLE_VERSION is set by the build (project version in CMakeLists.txt)"
#endif

namespace bib {

namespace {

std::string CurrentFolder() {
  std::string path(4096, '\0');
  if (::getcwd(path.data(), path.size()) == nullptr) return ".";
  path.resize(std::strlen(path.c_str()));
  return path;
}

// The request of "--sqlite FILE", "--csv DIR" or "--spreadsheet-csv DIR"
// (or "--sqlite=FILE"), or the usage error.
std::optional<ExportRequest> ParseArguments(const std::vector<std::string>& args,
                                            std::string* error) {
  std::optional<ExportRequest> request;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    std::optional<std::string> value;
    if (size_t eq = arg.find('='); arg.starts_with("--") && eq != std::string_view::npos) {
      value = std::string(arg.substr(eq + 1));
      arg = arg.substr(0, eq);
    }
    const bool folder = arg == "--csv" || arg == "--spreadsheet-csv";
    if (arg != "--sqlite" && !folder) {
      *error = "export: unknown argument '" + std::string(arg) +
               "' (export --sqlite FILE, --csv DIR or --spreadsheet-csv DIR)";
      return std::nullopt;
    }
    if (request) {
      *error = "export takes one of --sqlite FILE, --csv DIR and --spreadsheet-csv DIR";
      return std::nullopt;
    }
    if (!value) {
      if (i + 1 == args.size()) {
        *error = "export " + std::string(arg) + " needs " + (folder ? "a folder" : "a file");
        return std::nullopt;
      }
      value = args[++i];
    }
    if (value->empty()) {
      *error = "export " + std::string(arg) + " needs a name";
      return std::nullopt;
    }
    const ExportFormat format = arg == "--csv"               ? ExportFormat::kCsv
                                : arg == "--spreadsheet-csv" ? ExportFormat::kSpreadsheetCsv
                                                             : ExportFormat::kSqlite;
    request = ExportRequest{format, *value, BIBCOUPLE_VERSION, {}};
  }
  if (!request) *error = "export needs --sqlite FILE, --csv DIR or --spreadsheet-csv DIR";
  return request;
}

}  // namespace

int RunExportCommand(const std::vector<std::string>& args) {
  std::string error;
  std::optional<ExportRequest> request = ParseArguments(args, &error);
  if (!request) {
    PrintError(error);
    return kExitUsage;
  }
  // The folder's tables are read while no run writes them.
  const std::string folder = CurrentFolder();
  FolderLock lock;
  if (const FolderLock::Result taken = lock.TryLock(".", FolderLock::Mode::kRead);
      taken != FolderLock::Result::kHeld) {
    PrintError(taken == FolderLock::Result::kInUse
                   ? "export: a run is working in " + folder + "; export when it has ended"
                   : "export: " + FolderLockProblem(folder, taken, lock.error()));
    return kExitUsage;
  }
  // Ctrl-C, a hang-up or a kill stops the export, which then removes what
  // it wrote.
  CatchStopSignals();
  request->interrupted = StopSignal;
  try {
    const ExportAccount account = ExportResults(folder, *request);
    const std::string line = account.line + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    if (account.finished) return kExitFinished;
    PrintError("export: the last run in " + folder + " did not finish: " + account.unfinished +
               "; its figures in the table run are NULL");
    return kExitUnfinished;
  } catch (const ExportError& e) {
    PrintError(e.what());
    return e.exit_status;
  }
}

}  // namespace bib
