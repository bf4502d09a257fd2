// The one parser of the command line. The analysis and every subcommand name
// their flags in a table (one row per flag: its names, its value, its line
// in the usage text, what it does) and get the same rules:
//
//   --name VALUE or --name=VALUE; a one-letter flag also as -xVALUE
//   a flag without a value takes no "=VALUE" (--help=x is unknown)
//   "--" ends the flags: every argument after it is an operand
//   an argument that does not start with "-", and "-" alone, is an operand
//   an unknown flag, a flag given twice, a missing value: a usage error
//
//   struct MergeArgs { std::string output; std::vector<std::string> inputs; bool help = false; };
//   const Flag<MergeArgs> kMergeFlags[] = {
//       {"-o", "--output", "OUT", "the merged export", [](MergeArgs& a, std::string_view v) {
//          a.output = v; return Applied(); }},
//   };
//   MergeArgs a;
//   auto p = ParseArgs(kMergeFlags, args, a, [&a](const std::string& s) {
//     a.inputs.push_back(s); return Applied(); });
//   if (!p.error.empty()) ...
#ifndef BIBCOUPLE_DRIVER_OPTIONS_H_
#define BIBCOUPLE_DRIVER_OPTIONS_H_

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace bib {

// What a flag or an operand did to the parse: an error message (empty when
// it was accepted), or the end of the parse after it (--help, or the name of
// a subcommand, whose arguments follow).
struct Applied {
  // Implicit, so that an apply function can `return "message";`.
  Applied(std::string message = {}) : error(std::move(message)) {}  // NOLINT
  Applied(const char* message) : error(message) {}                  // NOLINT
  static Applied Stop() {
    Applied a;
    a.stop = true;
    return a;
  }
  std::string error;
  bool stop = false;
};

// A row of a flag table. `Settings` is what the command's parse fills in.
// A command that needs more per flag (the analysis: whether it goes only
// with a batch run) uses a row type of its own with these members.
template <typename Settings>
struct Flag {
  const char* name;   // "--threshold", or "-C"
  const char* alias;  // a second name ("-h", "--output"), or nullptr
  const char* value;  // the value's name in the usage text; nullptr: no value
  const char* help;   // its text in the usage text
  Applied (*apply)(Settings& settings, std::string_view value);
};

// `text` in single quotes, as the messages quote an argument.
inline std::string Quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

// What a parse met.
template <typename Row>
struct ParsedArgs {
  std::string error;              // the usage error, one line; empty when none
  std::vector<const Row*> given;  // the flags met, in order
  size_t end = 0;                 // the arguments read: all, or up to the one that stopped
};

namespace internal {
// The row `arg` names (with its value when given as --name=value or -xVALUE).
template <typename Row>
const Row* FindFlag(std::span<const Row> rows, std::string_view arg,
                    std::optional<std::string_view>* value) {
  std::string_view name = arg;
  value->reset();
  if (arg.starts_with("--")) {
    if (size_t eq = arg.find('='); eq != std::string_view::npos) {
      name = arg.substr(0, eq);
      *value = arg.substr(eq + 1);
    }
  } else if (arg.size() > 2) {
    name = arg.substr(0, 2);  // "-CDIR"
    *value = arg.substr(2);
  }
  for (const Row& row : rows) {
    if (name == row.name || (row.alias && name == row.alias)) {
      if (*value && !row.value) return nullptr;  // "--help=x", "-hx"
      return &row;
    }
  }
  return nullptr;
}
}  // namespace internal

// Parses `args` against `rows`: each flag's apply runs as it is met, with
// `settings`; each operand goes to `operand` (a callable taking the
// argument and returning Applied). The parse ends at the first error, at an
// Applied::Stop(), or after the last argument. An unknown flag's message
// ends with " (" + `unknown_hint` + ")" when a hint is given.
template <typename Row, size_t N, typename Settings, typename OnOperand>
ParsedArgs<Row> ParseArgs(const Row (&rows)[N], const std::vector<std::string>& args,
                          Settings& settings, OnOperand&& operand,
                          std::string_view unknown_hint = {}) {
  ParsedArgs<Row> p;
  bool flags = true;  // until "--"
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    Applied done;
    if (!flags || arg.size() < 2 || arg[0] != '-') {
      done = operand(arg);
    } else if (arg == "--") {
      flags = false;
      continue;
    } else {
      std::optional<std::string_view> value;
      const Row* row = internal::FindFlag(std::span<const Row>(rows), arg, &value);
      if (!row) {
        p.error = "unknown option " + Quoted(arg);
        if (!unknown_hint.empty()) p.error += " (" + std::string(unknown_hint) + ")";
        return p;
      }
      for (const Row* given : p.given) {
        if (given == row) {
          p.error = std::string(row->name) + " is given twice";
          return p;
        }
      }
      p.given.push_back(row);
      if (row->value && !value) {
        if (i + 1 == args.size()) {
          p.error = std::string(row->name) + " needs a value (" + row->value + ")";
          return p;
        }
        value = args[++i];
      }
      done = row->apply(settings, value.value_or(std::string_view()));
    }
    if (!done.error.empty()) {
      p.error = std::move(done.error);
      return p;
    }
    if (done.stop) {
      p.end = i + 1;
      return p;
    }
  }
  p.end = args.size();
  return p;
}

}  // namespace bib

#endif  // BIBCOUPLE_DRIVER_OPTIONS_H_
