/*
 * Turns the program's arguments into a CommandLine and builds the texts around it: usage, version,
 * account and error lines. ParseArgs walks the arguments against kOptions, and each row's function
 * writes its own setting into the shared CommandLine. ParseCommandLine then checks the
 * combinations, which a single row cannot judge because the options may come in either order. An
 * operand that names a row of kSubcommands ends the walk, and the arguments after it are handed on
 * unread. Both tables also feed the usage text. Parsing reports a problem as a value; writing it
 * to standard error is left to PrintError.
 */
#include "driver/command_line.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "coupling/author_key.h"
#include "driver/console/virtual_screen.h"
#include "driver/explain_command.h"
#include "driver/export_command.h"
#include "driver/main_routine.h"
#include "driver/map_command.h"
#include "driver/merge_command.h"
#include "driver/options.h"
#include "stage/exit_status.h"

#ifndef BIBCOUPLE_VERSION
#error "BIBCOUPLE_VERSION is set by the build (project version in CMakeLists.txt)"
#endif

namespace bib {

namespace {

// A row of the analysis's flag table (options.h): a Flag with one more
// column.
struct Option {
  const char* name;   // "--threshold", or "-C"
  const char* alias;  // a second name ("-h"), or nullptr
  const char* value;  // the value's name in the usage text; nullptr: no value
  const char* help;   // its text in the usage text (wrapped there)
  // Checked only after the whole parse, in ParseCommandLine, so the option may stand before the
  // one that makes the run a batch run.
  bool batch_only;    // only with --threshold or --min-citations
  // Checks the value and stores it in `cl`. Returning {} goes on, a text is the message of a usage
  // error, and Applied::Stop() ends the parse.
  Applied (*apply)(CommandLine& cl, std::string_view value);
};

// A whole number of 1 or more, in digits (at most nine); 0 otherwise.
long CountFromText(std::string_view text) {
  // Nine digits come to at most 999999999, which fits even a 32-bit long, so the sum cannot
  // overflow. 0 can serve as the failure result because a typed 0 is refused too; leading zeros
  // are accepted, so "007" gives 7.
  long n = 0;
  bool digits = !text.empty() && text.size() <= 9;
  for (char c : text) {
    // Once a character fails, `digits` stays false and `n` is no longer used. For "42", n goes
    // from 0 to 4 to 42.
    digits = digits && c >= '0' && c <= '9';
    if (digits) n = n * 10 + (c - '0');
  }
  return digits ? n : 0;
}

// Why `text` is no count for `option`: too many digits, or not a whole
// number of 1 or more.
std::string CountProblem(std::string_view option, std::string_view text) {
  // Meant for a text that CountFromText has already turned down. "1234567890" is all digits but
  // ten long and gets the first message; "0", "-3" and an empty text get the second.
  const bool all_digits = !text.empty() && text.find_first_not_of("0123456789") == text.npos;
  if (all_digits && text.size() > 9)
    return std::string(option) + " takes at most nine digits (1 to 999999999), not " + Quoted(text);
  return std::string(option) + " takes a whole number of 1 or more, not " + Quoted(text);
}

// The rows appear in the usage text in this order. ParseCommandLine finds "-C", "--threshold" and
// "--min-citations" again by comparing their names, so renaming one of them here means changing it
// there as well.
const Option kOptions[] = {
    {"-C", nullptr, "DIR", "work in DIR instead of the current folder", false,
     [](CommandLine& cl, std::string_view dir) -> Applied {
       // An empty `folder` already means the current one, so an empty DIR, as from an unset shell
       // variable, would otherwise pass for no -C at all.
       if (dir.empty()) return "-C needs a folder";
       cl.folder = std::string(dir);
       return {};
     }},
    {"--threshold", nullptr, "T",
     "run without any question, with the threshold T: drop the cited references "
     "that occur no more often than T percent of all cited-reference rows (as typed "
     "at the prompt: digits, one decimal, a sign in front; 0 keeps every reference)",
     false,
     [](CommandLine& cl, std::string_view text) -> Applied {
       std::optional<Number> t = ThresholdFromText(text);
       if (!t) {
         return "--threshold takes a percentage such as 1.5 (digits, one decimal, a sign in "
                "front), "
                "not " +
                Quoted(text);
       }
       // This flag is what the later check of the batch_only rows looks at; --min-citations sets
       // it as well.
       cl.settings.batch = true;
       cl.settings.references = *t;
       return {};
     }},
    {"--min-citations", nullptr, "K",
     "run without any question, keeping the cited references that occur at least K "
     "times (in place of --threshold)",
     false,
     [](CommandLine& cl, std::string_view text) -> Applied {
       const long k = CountFromText(text);
       if (k < 1) return CountProblem("--min-citations", text);
       cl.settings.batch = true;
       // ReferenceCutOff turns K into the cut-off K - 1: with K = 5, references cited four times
       // go and those cited five times stay. K = 1 gives a cut-off of 0, which removes nothing.
       cl.settings.references = ReferenceThreshold::AtLeast(k);
       return {};
     }},
    {"--pairs", nullptr, nullptr,
     "the pairs form of the coupling, for any number of surnames: pairs.dbf (one row "
     "per pair of surnames that share a cited reference) and the network coupling.net "
     "in place of matrix.dbf, coocc.dbf, cosine.dbf, coocc.dat and cosine.dat",
     true,
     [](CommandLine& cl, std::string_view) -> Applied {
       cl.settings.pairs = true;
       return {};
     }},
    {"--author-key", nullptr, "KEY",
     "what makes authors one column of the coupling: surname (the default; every "
     "author of a surname in one column) or initials (surname and initials, "
     "ZHANG XL apart from ZHANG Y)",
     true,
     [](CommandLine& cl, std::string_view name) -> Applied {
       std::string names;
       for (const AuthorKey& key : AuthorKey::All()) {
         if (name == key.name()) {
           cl.settings.author_key = key.kind();
           return {};
         }
         // Gathers the names passed over so far, joined by " or ". They are used only when no key
         // matches, and by then the list is complete for the message.
         names += names.empty() ? key.name() : std::string(" or ") + key.name();
       }
       return "--author-key takes " + names + ", not " + Quoted(name);
     }},
    {"--min-records", nullptr, "N",
     "only the authors (columns, by the author key) with at least N records that have a "
     "cited reference left take part in the coupling; the author limit of the matrix form "
     "counts them after this choice",
     true,
     [](CommandLine& cl, std::string_view text) -> Applied {
       const long n = CountFromText(text);
       if (n < 1) return CountProblem("--min-records", text);
       cl.settings.min_records = n;
       return {};
     }},
    {"--max-authors", nullptr, "N",
     "records with more than N authors take no part in the coupling (their rows stay in "
     "the import's tables); default: no limit",
     true,
     [](CommandLine& cl, std::string_view text) -> Applied {
       const long n = CountFromText(text);
       if (n < 1) return CountProblem("--max-authors", text);
       // AccountLine takes a limit of 0 as no limit. CountFromText refuses 0, so leaving the
       // option out is the way to have none.
       cl.settings.max_authors = n;
       return {};
     }},
    {"--coauthored", nullptr, "RULE",
     "whether a reference cited by one record couples that record's own authors: count "
     "(the default, the classic definition) or skip (only two different records' citations "
     "couple two authors)",
     true,
     [](CommandLine& cl, std::string_view rule) -> Applied {
       if (rule == "count") {
         cl.settings.coauthored = Coauthored::kCount;
       } else if (rule == "skip") {
         cl.settings.coauthored = Coauthored::kSkip;
       } else {
         return "--coauthored takes count or skip, not " + Quoted(rule);
       }
       return {};
     }},
    {"--on-failure", nullptr, "ANSWER",
     "how a run with --threshold or --min-citations answers a failure message (a "
     "file that cannot be created or written): quit (the default; status 1) or "
     "default (the step goes on without the file where it can)",
     true,
     [](CommandLine& cl, std::string_view answer) -> Applied {
       if (answer == "quit") {
         cl.on_failure = Choice::kQuit;
       } else if (answer == "default") {
         cl.on_failure = Choice::kDefault;
       } else {
         return "--on-failure takes quit or default, not " + Quoted(answer);
       }
       return {};
     }},
    {"--help", "-h", nullptr, "this text", false,
     [](CommandLine& cl, std::string_view) -> Applied {
       cl.action = CommandLine::Action::kHelp;
       // ParseCommandLine returns for this action before it checks the combinations, so `--pairs
       // --help` shows the help and does not complain about a missing --threshold.
       return Applied::Stop();
     }},
    {"--version", nullptr, nullptr, "the version", false,
     [](CommandLine& cl, std::string_view) -> Applied {
       cl.action = CommandLine::Action::kVersion;
       return Applied::Stop();
     }},
};

// The subcommands, in the order of the usage text.
const Subcommand kSubcommands[] = {
    {"merge", "-o OUT FILE...",
     "write one export OUT from several (a study's savedrecs*.txt): the header once, the records "
     "of every FILE in the order given, each UT once (records without one all kept, a record cut "
     "off at the end of a FILE left out), EF once; UTF-16 files as UTF-8; FILE may be a pipe or "
     "- (standard input), OUT - (standard output); an existing OUT is never overwritten",
     MergeCommand},
    {"export", "--sqlite FILE | --[spreadsheet-]csv DIR",
     "the results in the folder as one SQLite database FILE, or as CSV files in a new folder "
     "DIR: every table typed and in UTF-8, the matrices in long form; --spreadsheet-csv for a "
     "spreadsheet, a text that begins with = + - @ made text by an apostrophe in front",
     RunExportCommand},
    {"map", "[--top N] [--min-strength X] [--resolution R]",
     "the map of the coupling in the folder, after an analysis that finished (either form): the "
     "N authors with the largest total link strength (default 1000, 0: all), links of cosine X "
     "or more, Leiden clusters at resolution R (default 1), a VOS layout (--seed S, default 1); "
     "writes map.html, map.json, vosviewer-map.txt, vosviewer-network.txt, coupling.gexf and "
     "map.svg",
     RunMapCommand},
    {"explain", "[--csv | --spreadsheet-csv] A B",
     "why the authors A and B of the analysis in the folder are coupled (names as words.txt has "
     "them; a unique beginning is enough): the references they share, each with its counts and "
     "its share of their co-occurrence, and the records that cite them; --csv for one CSV table, "
     "--spreadsheet-csv for it in a spreadsheet (the export's rule)",
     RunExplainCommand},
};

// Starts from a fresh CommandLine, so the settings that were stored before the error was found do
// not reach the caller.
CommandLine UsageError(std::string message) {
  CommandLine cl;
  cl.action = CommandLine::Action::kUsageError;
  cl.error = std::move(message);
  return cl;
}

}  // namespace

// The view is over a static table, which is why CommandLine can keep a plain pointer to one of its
// rows for the rest of the run.
std::span<const Subcommand> Subcommands() { return kSubcommands; }

// Walks over sign, whole part, point and one decimal with a single index, and converts only when
// that index reaches the end of the text. The length check comes before the point is read, so `i`
// still counts just the sign and the whole digits: "-123456789" passes with ten positions,
// "+1234567890" fails with eleven.
std::optional<Number> ThresholdFromText(std::string_view text) {
  size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  size_t digits = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
  if (i > 10) return std::nullopt;  // ten positions before the point, the sign among them
  if (i < text.size() && text[i] == '.') {
    ++i;
    if (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i, ++digits;
  }
  // Text left over, such as the second decimal of "1.55", is refused, and so are "+" and "." for
  // want of a digit. `digits` counts both sides of the point, so ".5" and "5." are accepted.
  if (i != text.size() || digits == 0) return std::nullopt;
  // As the numeric field turns its text into the threshold.
  return Number::FromColumn(ReadNumber(text).value, 12, 1);
}

CommandLine ParseCommandLine(int argc, const char* const* argv) {
  CommandLine cl;
  // argc must be at least 1. The program's name is left out, so parsed.end below is an index into
  // `args`, not into argv.
  const std::vector<std::string> args(argv + 1, argv + argc);
  // The first operand names a subcommand, which takes the arguments after it.
  auto subcommand = [&cl](const std::string& arg) -> Applied {
    for (const Subcommand& sub : Subcommands()) {
      if (arg != sub.name) continue;
      cl.action = CommandLine::Action::kSubcommand;
      cl.subcommand = &sub;
      return Applied::Stop();
    }
    return "unexpected argument " + Quoted(arg) +
           " (to work in a folder: bibcouple -C DIR; bibcouple --help lists the options)";
  };
  const ParsedArgs<Option> parsed =
      ParseArgs(kOptions, args, cl, subcommand, "bibcouple --help lists the options");
  // Comes before the switch because `cl` may be half filled after an error, with an action that
  // should not be acted on.
  if (!parsed.error.empty()) return UsageError(parsed.error);
  const std::vector<const Option*>& given = parsed.given;
  switch (cl.action) {
    case CommandLine::Action::kSubcommand:
      for (const Option* o : given) {
        // A subcommand's function receives nothing but its own arguments, so a setting such as
        // --threshold given before its name would be lost without a word. -C is the exception
        // because it applies to subcommands too.
        if (o->name != std::string_view("-C"))
          return UsageError(std::string(o->name) + " does not go with " + cl.subcommand->name);
      }
      // For `-C d merge -o x a b` the subcommand gets "-o", "x", "a" and "b". An option after the
      // name is therefore judged by the subcommand, even if kOptions has one of the same name.
      cl.subcommand_args.assign(args.begin() + static_cast<std::ptrdiff_t>(parsed.end), args.end());
      return cl;
    case CommandLine::Action::kHelp:
    case CommandLine::Action::kVersion:
      return cl;
    case CommandLine::Action::kRun:
    // No row of kOptions sets this action. It is listed so that the switch names every action and
    // a compiler can warn when a new one is not handled.
    case CommandLine::Action::kUsageError:
      break;
  }
  bool threshold = false, min_citations = false;
  for (const Option* o : given) {
    // The string_view makes this a comparison of characters; two `const char*` would be compared
    // by address.
    threshold = threshold || o->name == std::string_view("--threshold");
    min_citations = min_citations || o->name == std::string_view("--min-citations");
  }
  // Both options write settings.references, so without this check the later one would silently
  // replace the earlier.
  if (threshold && min_citations) {
    return UsageError("--threshold and --min-citations exclude each other");
  }
  for (const Option* o : given) {
    if (o->batch_only && !cl.settings.batch) {
      return UsageError(std::string(o->name) + " goes only with --threshold or --min-citations");
    }
  }
  return cl;
}

// Built from kOptions, the subcommand table and kExitStatusLines, so a new row in one of them
// shows up here without further work.
std::string UsageText() {
  std::string text = "Usage: bibcouple [-C DIR] [OPTION]...\n";
  for (const Subcommand& sub : Subcommands()) {
    text += std::string("       bibcouple [-C DIR] ") + sub.name + " " + sub.arguments + "\n";
  }
  text +=
      "\n"
      "Reads data.txt, a Web of Science export in the format \"Plain text\", from\n"
      "the current folder, turns it into dBASE tables and performs a\n"
      "bibliographic-coupling analysis among its authors. Without options it\n"
      "runs on the console, with its screens and questions. With --threshold or\n"
      "--min-citations it asks nothing: the last screen goes to standard output,\n"
      "followed by one line of account (records, cited-reference rows kept, the\n"
      "cut-off in occurrences, the columns by the author key and, with --pairs,\n"
      "pairs).\n"
      "\nOptions:\n";
  // Two columns: the name, then its help wrapped at word boundaries.
  constexpr size_t kColumn = 24;
  constexpr size_t kWidth = 79;
  // Lays out one entry. The left part shares the first line with its help if, indent included, it
  // has at most 23 characters, which keeps a space between the columns; a longer one gets a line
  // to itself. The help has 79 - 24 = 55 characters a line.
  auto add = [&text](const std::string& left, std::string_view help) {
    std::string row = "  " + left;
    if (row.size() + 1 > kColumn) {
      text += row + "\n";
      row.clear();
    }
    while (!help.empty()) {
      size_t take = help.size();
      if (kColumn + take > kWidth) {
        // The search starts at index 55, so the text before the space found is at most 55
        // characters long. When there is no such space, the line runs on to the end of the long
        // word instead of splitting it.
        take = help.rfind(' ', kWidth - kColumn);
        if (take == std::string_view::npos || take == 0) take = help.find(' ');
        if (take == std::string_view::npos) take = help.size();
      }
      // Pads the name on the first line, and the emptied row on later ones, so that the help
      // always starts in the same column.
      row.resize(kColumn, ' ');
      text += row + std::string(help.substr(0, take)) + "\n";
      row.clear();
      help.remove_prefix(take);
      while (help.starts_with(' ')) help.remove_prefix(1);
    }
  };
  for (const Option& o : kOptions) {
    std::string left = o.alias ? std::string(o.alias) + ", " + o.name : std::string(o.name);
    if (o.value) left += std::string(" ") + o.value;
    add(left, o.help);
  }
  if (!Subcommands().empty()) {
    text += "\nCommands:\n";
    for (const Subcommand& sub : Subcommands())
      add(std::string(sub.name) + " " + sub.arguments, sub.summary);
  }
  text += "\nExit status:\n";
  for (const ExitStatusLine& line : kExitStatusLines) {
    text += "  " + std::to_string(ExitCode(line.status)) + "  " + line.meaning + "\n";
  }
  return text;
}

std::string VersionText() { return std::string("bibcouple ") + BIBCOUPLE_VERSION + "\n"; }

// Only exactly 1 takes the singular, so 0 gives "0 records".
std::string Counted(long n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Joins its parts with "; ". The records, the rows kept and the columns are always there, and the
// rest appears only for choices that differ from the defaults, so a plain run has a short line.
std::string AccountLine(const RunAccount& a) {
  auto count = Counted;
  std::string line = count(a.records, "record", "records") + "; " +
                     std::to_string(a.references_kept) + " of " +
                     count(a.reference_rows, "cited-reference row", "cited-reference rows") +
                     " kept (cut-off " + count(a.cut_off, "occurrence", "occurrences") + "); " +
                     AuthorKey::Of(a.author_key).Columns(a.surname_columns);
  // The choices of authors and records, where they are not the defaults.
  if (a.min_records > 1) {
    line += "; " + std::to_string(a.surname_columns) + " of " +
            count(a.candidate_columns, "author", "authors") + " with at least " +
            count(a.min_records, "record", "records");
  }
  if (a.max_authors > 0) {
    line += "; " + count(a.records_left_out, "record", "records") + " with more than " +
            count(a.max_authors, "author", "authors") + " left out";
  }
  if (a.coauthored == Coauthored::kSkip) line += "; co-authored records not coupling their authors";
  // Tests whether there is a count, not how large it is, so a pairs run that found none still
  // reports "0 pairs".
  if (a.pairs) line += "; " + count(static_cast<long>(*a.pairs), "pair", "pairs");
  return line;
}

// kAuthorLimitRows is the first number of columns that is too many, so the message quotes one
// less.
std::string AuthorLimitLine(const RunAccount& a) {
  return AuthorKey::Of(a.author_key).Columns(a.surname_columns) + ", the matrix form takes " +
         std::to_string(kAuthorLimitRows - 1) +
         " at most; go on with --pairs (any number) or --min-records N (the authors with at "
         "least N records), beside --threshold T or --min-citations K";
}

// Returns the status so that a subcommand can report and leave in one statement. A `name` that is
// not in the table gets the message without the usage in brackets.
ExitStatus SubcommandUsageError(std::string_view name, std::string_view message) {
  std::string line = std::string(name) + ": " + std::string(message);
  for (const Subcommand& sub : Subcommands()) {
    if (name == sub.name)
      line += std::string(" (bibcouple ") + sub.name + " " + sub.arguments + ")";
  }
  PrintError(line);
  return ExitStatus::kUsage;
}

std::string CurrentFolder() {
  std::string path(4096, '\0');
  // getcwd fails when the path and its terminating zero do not fit the 4096 bytes; the caller then
  // gets ".", as for every other failure.
  if (::getcwd(path.data(), path.size()) == nullptr) return ".";
  // Cuts the string back to the path; otherwise it would keep its full length, with zero bytes at
  // the end.
  path.resize(std::strlen(path.c_str()));
  return path;
}

void PrintError(std::string_view message) {
  std::string line = "bibcouple: " + std::string(message);
  // Decides how strict the replacement is. Away from a terminal only control characters are
  // replaced, so the bytes of a UTF-8 file name reach a log unchanged.
  const bool terminal = ::isatty(STDERR_FILENO);
  for (char& c : line) {
    const unsigned char b = static_cast<unsigned char>(c);
    if (terminal) {
      c = ShownByte(b);
    } else if (b < 0x20 || b == 0x7F) {
      c = '?';  // a line end or a control character of a file name
    }
  }
  // Added after the loop, which would have turned it into a '?'.
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace bib
