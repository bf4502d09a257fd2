// bibcouple merge -o OUT FILE...: reads the arguments, merges the exports
// (import/merge_exports.h) and gives the account or the reason for not
// writing.
#include "driver/merge_command.h"

#include <cstdio>
#include <string>
#include <vector>

#include "driver/command_line.h"
#include "driver/options.h"
#include "import/merge_exports.h"
#include "tablestore/file_system.h"

namespace bib {

namespace {

struct MergeArgs {
  std::string output;
  std::vector<std::string> inputs;
  bool help = false;
};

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

}  // namespace

ExitStatus MergeCommand(const std::vector<std::string>& args) {
  MergeArgs a;
  const ParsedArgs<Flag<MergeArgs>> parsed =
      ParseArgs(kMergeFlags, args, a, [&a](const std::string& input) {
        a.inputs.push_back(input);
        return Applied();
      });
  if (!parsed.error.empty()) return SubcommandUsageError("merge", parsed.error);
  if (a.help) {
    std::fputs(UsageText().c_str(), stdout);
    return ExitStatus::kFinished;
  }
  if (a.output.empty()) return SubcommandUsageError("merge", "no output file given with -o");
  if (a.inputs.empty()) return SubcommandUsageError("merge", "no exports to merge");

  PosixFileSystem fs("");  // names as given: relative to the current folder or absolute
  const MergeResult r = MergeExports(fs, a.inputs, a.output);
  switch (r.outcome) {
    case MergeResult::Outcome::kBadInput:
      PrintError("merge: " + r.message);
      return ExitStatus::kUsage;
    case MergeResult::Outcome::kWriteFailed:
      PrintError("merge: " + r.message);
      return ExitStatus::kQuit;
    case MergeResult::Outcome::kMerged:
      break;
  }
  const std::string account = Counted(r.files, "file", "files") + " merged into " + a.output +
                              ": " + Counted(r.records_read, "record", "records") + " read, " +
                              Counted(r.duplicates, "duplicate", "duplicates") + " dropped, " +
                              std::to_string(r.records_written) + " written\n";
  std::fwrite(account.data(), 1, account.size(), stdout);
  return ExitStatus::kFinished;
}

}  // namespace bib
