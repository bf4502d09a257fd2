// bibcouple merge -o OUT FILE...: reads the arguments, merges the exports
// (import/merge_exports.h) and gives the account or the reason for not
// writing.
//
// OUT is written under a temporary name beside it (export/staged_output.h),
// synced and given its name only when the merge is complete: a merge that
// fails, runs out of memory or is stopped (Ctrl-C, a hang-up, SIGTERM)
// leaves no OUT and removes what it wrote; one killed outright leaves only
// the hidden temporary file, which the next merge or export into that
// folder removes. "-o -" writes to standard output, and an input "-" is
// standard input.
#include "driver/merge_command.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "driver/command_line.h"
#include "driver/main_routine.h"
#include "driver/stop_signals.h"
#include "export/staged_output.h"
#include "export/table_sink.h"
#include "import/merge_exports.h"
#include "tablestore/file_system.h"

namespace bib {

namespace {

int MergeUsageError(const std::string& message) {
  PrintError("merge: " + message + " (bibcouple merge -o OUT FILE...)");
  return kExitUsage;
}

// The file system of the current folder, in which "-" is standard input.
class WithStandardInput : public FileSystemWrapper {
 public:
  using FileSystemWrapper::FileSystemWrapper;
  Status OpenSequential(const std::string& name, std::unique_ptr<File>* out) override {
    if (name != "-") return base_.OpenSequential(name, out);
    *out = SequentialFile(STDIN_FILENO, "standard input");
    return Status::Ok();
  }
};

}  // namespace

int MergeCommand(const std::vector<std::string>& args) {
  std::string output;
  std::vector<std::string> inputs;
  bool options = true;  // until "--"
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (!options || arg.size() < 2 || arg[0] != '-') {
      inputs.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options = false;
      continue;
    }
    if (arg == "-h" || arg == "--help") {
      std::fputs(UsageText().c_str(), stdout);
      return kExitFinished;
    }
    std::string value;
    if (arg == "-o" || arg == "--output") {
      if (i + 1 == args.size()) return MergeUsageError(arg + " needs a value (OUT)");
      value = args[++i];
    } else if (arg.starts_with("--output=")) {
      value = arg.substr(9);
    } else if (arg.starts_with("-o")) {
      value = arg.substr(2);
    } else {
      return MergeUsageError("unknown option '" + arg + "'");
    }
    if (!output.empty()) return MergeUsageError("-o is given twice");
    if (value.empty()) return MergeUsageError("-o needs a file name");
    output = value;
  }
  if (output.empty()) return MergeUsageError("no output file given with -o");
  if (inputs.empty()) return MergeUsageError("no exports to merge");
  int standard_inputs = 0;
  for (const std::string& name : inputs) standard_inputs += name == "-";
  if (standard_inputs > 1) return MergeUsageError("standard input (-) can be read only once");

  const bool to_stdout = output == "-";
  const std::string out_name = to_stdout ? "standard output" : "'" + output + "'";
  CatchStopSignals();
  std::string doing = "reading the exports";
  try {
    PosixFileSystem posix("");  // names as given: relative to the current folder or absolute
    WithStandardInput fs(posix);
    std::optional<StagedOutput> staged;
    std::unique_ptr<File> file;
    if (to_stdout) {
      file = SequentialFile(STDOUT_FILENO, "standard output");
    } else {
      try {
        staged.emplace(output, StagedOutput::Kind::kFile);
      } catch (const ExportError& e) {
        PrintError(e.exit_status == kExitUsage
                       ? "merge: " + out_name + " exists already; merge writes a new file"
                       : "merge: cannot create " + out_name + ": " +
                             (e.os_error ? std::strerror(e.os_error) : e.what()));
        return e.exit_status;
      }
      if (Status s = posix.Open(staged->path(), /*writable=*/true, &file); !s.ok()) {
        PrintError("merge: cannot create " + out_name + ": " + std::strerror(s.os_code()));
        return kExitQuit;
      }
    }
    doing = "merging the exports into " + out_name;
    const MergeResult r = MergeExports(fs, inputs, *file, StopSignal);
    file.reset();
    switch (r.status) {
      case MergeResult::Status::kBadInput:
        PrintError("merge: " + r.message);
        return kExitUsage;
      case MergeResult::Status::kWriteFailed:
        PrintError("merge: cannot write " + out_name + ": " + r.message);
        return kExitQuit;
      case MergeResult::Status::kInterrupted:
        return 128 + r.signal;
      case MergeResult::Status::kMerged:
        break;
    }
    if (staged) {
      doing = "putting " + out_name + " in place";
      try {
        staged->Publish();
      } catch (const ExportError& e) {
        PrintError("merge: " + std::string(e.what()));
        return e.exit_status;
      }
    }
    for (const std::string& warning : r.warnings) PrintError("merge: " + warning);
    std::string account = Counted(r.files, "file", "files") + " merged into " +
                          (to_stdout ? "standard output" : output) + ": " +
                          Counted(r.records_read, "record", "records") + " read, " +
                          Counted(r.duplicates, "duplicate", "duplicates") + " dropped, ";
    if (r.cut_records > 0)
      account += Counted(r.cut_records, "cut record", "cut records") + " left out, ";
    account += std::to_string(r.records_written) + " written\n";
    // With the export on standard output the account goes to standard error.
    std::fwrite(account.data(), 1, account.size(), to_stdout ? stderr : stdout);
    return kExitFinished;
  } catch (const std::bad_alloc&) {
    // What was written is gone with the staged output.
    PrintError("merge: out of memory while " + doing + (to_stdout ? "" : "; nothing written"));
    return kExitQuit;
  }
}

}  // namespace bib
