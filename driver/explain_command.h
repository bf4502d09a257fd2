// bibcouple explain [--csv | --spreadsheet-csv] A B: why the authors A and
// B of the analysis in the folder are coupled (coupling/pair_explanation.h):
// the references they share, each with its counts and its share of their
// co-occurrence, then the records of each author that cite them.
//
// The text form is for reading on a terminal: every control character of
// the data is shown escaped (\x1B). The CSV form (RFC 4180, CR LF, UTF-8)
// is one table with a row of kind "pair" (the totals), one of kind
// "reference" per coupling reference and one of kind "record" per record
// and coupling reference it cites. --csv gives every text exactly, as the
// export's --csv does, for programs; --spreadsheet-csv writes a text that a
// spreadsheet would take for a formula with an apostrophe in front, by the
// export's rule (export/table_sink.h). On a terminal the control
// characters of the CSV form are escaped too.
#ifndef BIBCOUPLE_DRIVER_EXPLAIN_COMMAND_H_
#define BIBCOUPLE_DRIVER_EXPLAIN_COMMAND_H_

#include <optional>
#include <string>
#include <vector>

#include "export/table_sink.h"
#include "stage/exit_status.h"

namespace bib {

struct ExplainArgs {
  // The CSV form on standard output; nullopt: the text form.
  std::optional<CsvForm> csv;
  std::vector<std::string> names;  // the two authors' names as given
  bool help = false;
};

// Reads the arguments after "explain" into `a`, touching no file: the usage
// error (one line), or empty when they are accepted.
std::string ParseExplainArgs(const std::vector<std::string>& args, ExplainArgs& a);

// Runs the subcommand on the arguments after "explain", in the current
// folder: prints the explanation (kFinished), or one line on standard error
// and returns kUsage (a usage error; a name that fits no author or several,
// the candidates then listed; a run working in the folder), kUnfinished
// (the folder's last run did not finish its analysis) or kQuit (a table
// that cannot be read, a words.txt that is not the run's, standard output
// that cannot be written).
ExitStatus RunExplainCommand(const std::vector<std::string>& args);

// What RunExplainCommand prints for the analysis in `folder` (a path; its
// read lock is the caller's to take): the explanation in `out` (kFinished),
// or the line for standard error in `error` and the status it ends with.
// `terminal`: the CSV form goes to a terminal (its control characters
// escaped).
ExitStatus ExplainFolder(const ExplainArgs& a, const std::string& folder, bool terminal,
                         std::string& out, std::string& error);

}  // namespace bib

#endif  // BIBCOUPLE_DRIVER_EXPLAIN_COMMAND_H_
