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
#include "driver/options.h"
#include "driver/stop_signals.h"
#include "export/staged_output.h"
#include "export/table_sink.h"
#include "import/merge_exports.h"
#include "tablestore/file_system.h"

namespace bib {

namespace {

const Flag<MergeArgs> kMergeFlags[] = {
    {"-o", "--output", "OUT", "the merged export, a file that does not exist yet",
     [](MergeArgs& a, std::string_view out) -> Applied {
       if (out.empty()) return "-o needs a file name";
       a.output = std::string(out);
       return {};
     }},
    {"--help", "-h", nullptr, "the usage text",
     [](MergeArgs& a, std::string_view) -> Applied {
       a.help = true;
       return Applied::Stop();
     }},
};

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

std::string ParseMergeArgs(const std::vector<std::string>& args, MergeArgs& a) {
  const ParsedArgs<Flag<MergeArgs>> parsed =
      ParseArgs(kMergeFlags, args, a, [&a](const std::string& input) {
        a.inputs.push_back(input);
        return Applied();
      });
  if (!parsed.error.empty() || a.help) return parsed.error;
  if (a.output.empty()) return "no output file given with -o";
  if (a.inputs.empty()) return "no exports to merge";
  int standard_inputs = 0;
  for (const std::string& name : a.inputs) standard_inputs += name == "-";
  if (standard_inputs > 1) return "standard input (-) can be read only once";
  return {};
}

ExitStatus MergeCommand(const std::vector<std::string>& args) {
  MergeArgs a;
  if (std::string error = ParseMergeArgs(args, a); !error.empty())
    return SubcommandUsageError("merge", error);
  if (a.help) {
    std::fputs(UsageText().c_str(), stdout);
    return ExitStatus::kFinished;
  }
  const bool to_stdout = a.output == "-";
  const std::string out_name = to_stdout ? "standard output" : Quoted(a.output);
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
        staged.emplace(a.output, StagedOutput::Kind::kFile);
      } catch (const ExportError& e) {
        const bool exists = e.failure == CommandFailure::kWrongRequest;
        PrintError(exists ? "merge: " + out_name + " exists already; merge writes a new file"
                          : "merge: cannot create " + out_name + ": " +
                                (e.os_error ? std::strerror(e.os_error) : e.what()));
        return StatusOf(e.failure, e.signal);
      }
      if (Status s = posix.Open(staged->path(), /*writable=*/true, &file); !s.ok()) {
        PrintError("merge: cannot create " + out_name + ": " + std::strerror(s.os_code()));
        return ExitStatus::kQuit;
      }
    }
    doing = "merging the exports into " + out_name;
    const MergeResult r = MergeExports(fs, a.inputs, *file, StopSignal);
    file.reset();
    switch (r.outcome) {
      case MergeResult::Outcome::kBadInput:
        PrintError("merge: " + r.message);
        return ExitStatus::kUsage;
      case MergeResult::Outcome::kWriteFailed:
        PrintError("merge: cannot write " + out_name + ": " + r.message);
        return ExitStatus::kQuit;
      case MergeResult::Outcome::kInterrupted:
        return StoppedBy(r.signal);
      case MergeResult::Outcome::kMerged:
        break;
    }
    if (staged) {
      doing = "putting " + out_name + " in place";
      try {
        staged->Publish();
      } catch (const ExportError& e) {
        PrintError("merge: " + std::string(e.what()));
        return StatusOf(e.failure, e.signal);
      }
    }
    for (const std::string& warning : r.warnings) PrintError("merge: " + warning);
    std::string account = Counted(r.files, "file", "files") + " merged into " +
                          (to_stdout ? "standard output" : a.output) + ": " +
                          Counted(r.records_read, "record", "records") + " read, " +
                          Counted(r.duplicates, "duplicate", "duplicates") + " dropped, ";
    if (r.cut_records > 0)
      account += Counted(r.cut_records, "cut record", "cut records") + " left out, ";
    account += std::to_string(r.records_written) + " written\n";
    // With the export on standard output the account goes to standard error.
    std::fwrite(account.data(), 1, account.size(), to_stdout ? stderr : stdout);
    return ExitStatus::kFinished;
  } catch (const std::bad_alloc&) {
    // What was written is gone with the staged output.
    PrintError("merge: out of memory while " + doing + (to_stdout ? "" : "; nothing written"));
    return ExitStatus::kQuit;
  }
}

}  // namespace bib
