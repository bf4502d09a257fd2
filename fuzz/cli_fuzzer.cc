// Fuzz target: the command line of the analysis and of every subcommand
// (driver/options.h and each command's table), parsed as main() parses it.
// Nothing is run and no file is touched. Checked:
//
// - a refusal is one line (no line end, no control character);
// - accepted arguments give settings that, written back as arguments in
//   another spelling (--name=VALUE, "--" before the operands), parse again
//   to the same settings;
// - a subcommand's arguments are parsed by that subcommand.
//
// Input: the arguments after the program's name, each ended by a NUL byte
// (an argument never holds one).
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "coupling/author_key.h"
#include "driver/command_line.h"
#include "driver/explain_command.h"
#include "driver/export_command.h"
#include "driver/map_command.h"
#include "driver/merge_command.h"
#include "tablestore/text_rules.h"

namespace {

// Cuts the fuzzer's bytes into arguments, parses them and picks a check by the resulting action. A
// refusal has its message examined; accepted settings are written out again as arguments, parsed a
// second time and compared field by field, by CheckAnalysis for the main command and by one
// function per subcommand. A broken rule ends in Check, which aborts the process so that the
// fuzzer reports the input as a crash. No state is carried from one input to the next.
void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "command line rule broken: %s\n", what);
    std::abort();
  }
}

// Bytes from 0x80 up pass, so a message may quote a name that is not ASCII. The cast matters:
// where char is signed, such bytes would be negative and fail the comparison with 0x20.
void CheckRefusal(const std::string& error) {
  Check(!error.empty(), "a refusal says why");
  for (char c : error)
    Check(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F, "a refusal is one plain line");
}

// Gives the shortest text that reads back as exactly the same double, which the == comparisons in
// CheckMap depend on. std::to_string would turn 1e-7 into 0.000000 and lose the value. The 64
// characters are more than any double needs in this form.
std::string Shortest(double v) {
  char digits[64];
  return std::string(digits, std::to_chars(digits, digits + sizeof digits, v).ptr);
}

// argv points into the strings of args and owns nothing, so args must outlive the call. The first
// entry stands for the program's name.
bib::CommandLine Parse(const std::vector<std::string>& args) {
  std::vector<const char*> argv{"bibcouple"};
  for (const std::string& a : args) argv.push_back(a.c_str());
  return bib::ParseCommandLine(static_cast<int>(argv.size()), argv.data());
}

// The analysis's settings as arguments.
std::vector<std::string> Written(const bib::CommandLine& cl) {
  // Values at their resting state, such as min_records of 1 or max_authors of 0, are left out, so
  // the round trip also checks what the parser fills in for an absent option. Nothing here names
  // batch itself: the options written only under it must switch it back on.
  std::vector<std::string> args;
  if (!cl.folder.empty()) args.insert(args.end(), {"-C", cl.folder});
  const bib::RunSettings& s = cl.settings;
  // Only one of the two limits is written. CheckAnalysis compares both, so the parser has to leave
  // the other at the same value.
  if (s.batch && s.references.min_citations > 0) {
    args.push_back("--min-citations=" + std::to_string(s.references.min_citations));
  } else if (s.batch) {
    std::string t = bib::NumberText(s.references.percent);
    // Drops leading blanks of the formatted number, so that "  0.5" would become --threshold=0.5.
    t.erase(0, t.find_first_not_of(' '));
    args.push_back("--threshold=" + t);
  }
  if (s.pairs) args.push_back("--pairs");
  // Looks up the name belonging to the stored kind, since the option takes the name.
  for (const bib::AuthorKey& key : bib::AuthorKey::All())
    if (key.kind() == s.author_key && s.batch)
      args.push_back(std::string("--author-key=") + key.name());
  if (s.min_records > 1) args.push_back("--min-records=" + std::to_string(s.min_records));
  if (s.max_authors > 0) args.push_back("--max-authors=" + std::to_string(s.max_authors));
  if (s.batch)
    args.push_back(std::string("--coauthored=") +
                   (s.coauthored == bib::Coauthored::kSkip ? "skip" : "count"));
  if (cl.on_failure == bib::Choice::kDefault) args.push_back("--on-failure=default");
  return args;
}

void CheckAnalysis(const bib::CommandLine& cl) {
  // The action is checked before the settings, because the settings of a refused command line
  // would say nothing. The percentage is compared with == on purpose: its text form must lose
  // nothing.
  const bib::CommandLine again = Parse(Written(cl));
  Check(again.action == bib::CommandLine::Action::kRun, "the settings written back are accepted");
  const bib::RunSettings &a = cl.settings, &b = again.settings;
  Check(again.folder == cl.folder && a.batch == b.batch &&
            a.references.min_citations == b.references.min_citations &&
            a.references.percent.value == b.references.percent.value && a.pairs == b.pairs &&
            a.author_key == b.author_key && a.min_records == b.min_records &&
            a.max_authors == b.max_authors && a.coauthored == b.coauthored &&
            again.on_failure == cl.on_failure,
        "the analysis's settings round-trip");
}

void CheckMerge(const std::vector<std::string>& args) {
  bib::MergeArgs a;
  if (std::string error = bib::ParseMergeArgs(args, a); !error.empty()) return CheckRefusal(error);
  if (a.help) return;
  // The "--" keeps an input named like an option, such as -x, an operand on the second parse.
  // Inputs are compared in order, so a reordering counts as a failure too.
  std::vector<std::string> written{"--output=" + a.output, "--"};
  written.insert(written.end(), a.inputs.begin(), a.inputs.end());
  bib::MergeArgs b;
  Check(bib::ParseMergeArgs(written, b).empty() && b.output == a.output && b.inputs == a.inputs,
        "merge's arguments round-trip");
}

void CheckExport(const std::vector<std::string>& args) {
  bib::ExportArgs a;
  if (std::string error = bib::ParseExportArgs(args, a); !error.empty()) return CheckRefusal(error);
  if (a.help) return;
  // Reading *a.format relies on the parser having set a format whenever it accepts arguments that
  // do not ask for help. The target is joined to the flag, as in --csv=out, so a target that
  // begins with a dash stays a value.
  const char* flag = *a.format == bib::ExportFormat::kSqlite ? "--sqlite="
                     : *a.format == bib::ExportFormat::kCsv  ? "--csv="
                                                             : "--spreadsheet-csv=";
  bib::ExportArgs b;
  Check(bib::ParseExportArgs({flag + a.target}, b).empty() && b.format == a.format &&
            b.target == a.target,
        "export's arguments round-trip");
}

void CheckMap(const std::vector<std::string>& args) {
  bib::MapArgs a;
  if (std::string error = bib::ParseMapArgs(args, a); !error.empty()) return CheckRefusal(error);
  if (a.help) return;
  const bib::MapOptions& o = a.options;
  bib::MapArgs b;
  // All four options are written even when the input gave none, so default values must be accepted
  // when spelled out.
  Check(bib::ParseMapArgs(
            {"--top=" + std::to_string(o.top), "--min-strength=" + Shortest(o.min_strength),
             "--resolution=" + Shortest(o.resolution), "--seed=" + std::to_string(o.seed)},
            b)
                .empty() &&
            b.options.top == o.top && b.options.min_strength == o.min_strength &&
            b.options.resolution == o.resolution && b.options.seed == o.seed,
        "map's arguments round-trip");
}

void CheckExplain(const std::vector<std::string>& args) {
  bib::ExplainArgs a;
  if (std::string error = bib::ParseExplainArgs(args, a); !error.empty())
    return CheckRefusal(error);
  if (a.help) return;
  std::vector<std::string> written;
  // Without a csv choice no flag is written, and the second parse must leave it unset as well.
  if (a.csv) written.push_back(*a.csv == bib::CsvForm::kExact ? "--csv" : "--spreadsheet-csv");
  written.push_back("--");
  written.insert(written.end(), a.names.begin(), a.names.end());
  bib::ExplainArgs b;
  Check(bib::ParseExplainArgs(written, b).empty() && b.csv == a.csv && b.names == a.names,
        "explain's arguments round-trip");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> args;
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  // At most 64 arguments are taken and the rest of the input is ignored, which bounds the work per
  // input. Two NULs in a row give an empty argument, but a NUL at the very end adds none: "a",
  // NUL, NUL, "b" gives three arguments, "a" and NUL just one.
  while (!rest.empty() && args.size() < 64) {
    const size_t end = rest.find('\0');
    args.emplace_back(rest.substr(0, end));
    // The last argument may lack its NUL; then find returns npos, the argument takes all that is
    // left and the loop ends.
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
  const bib::CommandLine cl = Parse(args);
  switch (cl.action) {
    case bib::CommandLine::Action::kUsageError:
      CheckRefusal(cl.error);
      break;
    case bib::CommandLine::Action::kRun:
      CheckAnalysis(cl);
      break;
    case bib::CommandLine::Action::kSubcommand: {
      const std::string name = cl.subcommand->name;
      if (name == "merge") {
        CheckMerge(cl.subcommand_args);
      } else if (name == "export") {
        CheckExport(cl.subcommand_args);
      } else if (name == "map") {
        CheckMap(cl.subcommand_args);
      } else if (name == "explain") {
        CheckExplain(cl.subcommand_args);
      } else {
        // A subcommand added to the parser aborts here as soon as an input reaches it, until it
        // gets a branch above.
        Check(false, "every subcommand has its check here");
      }
      break;
    }
    case bib::CommandLine::Action::kHelp:
    case bib::CommandLine::Action::kVersion:
      break;
  }
  return 0;
}
