// bibcouple explain [--csv] A B: why the authors A and B of the analysis in
// the folder are coupled (coupling/pair_explanation.h): the references they
// share, each with its counts and its share of their co-occurrence, then
// the records of each author that cite them.
//
// The text form is for reading on a terminal: every control character of
// the data is shown escaped (\x1B). The CSV form (RFC 4180, CR LF, UTF-8)
// is one table with a row of kind "pair" (the totals), one of kind
// "reference" per coupling reference and one of kind "record" per record
// and coupling reference it cites; a text field that a spreadsheet would
// take for a formula (beginning with = + - @) is written with a ' before it.
#ifndef BIBCOUPLE_DRIVER_EXPLAIN_COMMAND_H_
#define BIBCOUPLE_DRIVER_EXPLAIN_COMMAND_H_

#include <string>
#include <vector>

namespace bib {

// Runs the subcommand on the arguments after "explain", in the current
// folder: prints the explanation and returns 0, or prints one line on
// standard error and returns 2 (a usage error; a name that fits no author
// or several, the candidates then listed; a run working in the folder),
// 5 (the folder's last run did not finish its analysis) or 1 (a table that
// cannot be read, a words.txt that is not the run's).
int RunExplainCommand(const std::vector<std::string>& args);

}  // namespace bib

#endif  // BIBCOUPLE_DRIVER_EXPLAIN_COMMAND_H_
