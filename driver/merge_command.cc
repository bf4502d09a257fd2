// bibcouple merge -o OUT FILE...: reads the arguments, merges the exports
// (import/merge_exports.h) and gives the account or the reason for not
// writing.
#include "driver/merge_command.h"

#include <cstdio>
#include <string>
#include <vector>

#include "driver/command_line.h"
#include "driver/main_routine.h"
#include "import/merge_exports.h"
#include "tablestore/file_system.h"

namespace bib {

namespace {

int MergeUsageError(const std::string& message) {
  PrintError("merge: " + message + " (bibcouple merge -o OUT FILE...)");
  return kExitUsage;
}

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

  PosixFileSystem fs("");  // names as given: relative to the current folder or absolute
  const MergeResult r = MergeExports(fs, inputs, output);
  switch (r.status) {
    case MergeResult::Status::kBadInput:
      PrintError("merge: " + r.message);
      return kExitUsage;
    case MergeResult::Status::kWriteFailed:
      PrintError("merge: " + r.message);
      return kExitQuit;
    case MergeResult::Status::kMerged:
      break;
  }
  const std::string account = Counted(r.files, "file", "files") + " merged into " + output + ": " +
                              Counted(r.records_read, "record", "records") + " read, " +
                              Counted(r.duplicates, "duplicate", "duplicates") + " dropped, " +
                              std::to_string(r.records_written) + " written\n";
  std::fwrite(account.data(), 1, account.size(), stdout);
  return kExitFinished;
}

}  // namespace bib
