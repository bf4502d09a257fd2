// The record of a run: which run made the analysis files of a folder, with
// what settings, and whether it went to its end.
//
// A run writes the record `bibcouple-run.txt` in its folder before it
// changes anything there, saying the run has started; it then removes the
// analysis files an earlier run left (MatrixFormFiles and PairsFormFiles in
// stage/schema.h), so every analysis file in the folder comes from the run
// the record names.
// When the run ends the record is written again with how it ended. A run
// that is killed (kill -9, a power cut) leaves the record saying it
// started: a run that did not finish never passes for one that did.
//
// A run with --threshold or --min-citations keeps its record: it is the
// account of that run's settings. A console run (no arguments) removes its
// record when it ends at its summary or at a stop screen, so that its
// folder holds exactly the files it always held; it keeps the record only
// when it fails (a Quit, out of memory) or is stopped by a signal. A folder
// without a record is judged by its analysis files (see ReadRunRecord).
//
// The format: text, one item per line, lines ending in LF. The first line
// is exactly "bibcouple run record 1"; every further line is KEY=VALUE,
// each key once, KEY lower-case letters, digits and '_', VALUE printable
// text without a line break (empty for none). Readers ignore keys they do
// not know and the order of the lines. The keys a run writes:
//
//   outcome          running | finished | author-limit | no-references |
//                    failed | stopped (see RunOutcome)
//   flow             options (a run with --threshold or --min-citations) |
//                    console
//   version          the program's version
//   started, ended   local time, ISO 8601 with the offset from UTC
//                    ("2026-03-01T14:03:22+01:00"); ended once it has
//   form             matrix | pairs
//   author_key       surname | initials
//   threshold        the percentage as the prompt takes it ("1.5"); or
//   min_citations    the least number of occurrences a reference needs
//   min_records      the records an author column needs (1: any)
//   max_authors      records with more author rows take no part (0: none)
//   coauthored       count | skip: references a record's own authors share
//   records, cited_references, references_kept, cut_off, columns, pairs
//                    what the run found, once it knows it (RunAccount):
//                    core rows, cited-reference rows before and after the
//                    threshold, the cut-off in occurrences (a reference
//                    occurring this often or less was dropped), the columns
//                    of the coupling, the pairs of the pairs form
//   candidate_columns, records_left_out
//                    with --min-records, the columns there were to choose
//                    from; with --max-authors, the records it left out
//
// The settings are one table (kRunSettingKeys, filled by RunSettingEntries):
// a new option of the analysis adds its key and type there and its value in
// RunSettingEntries, and the export's run row gains its column.
//
// The file is replaced in one step (written under the name
// bibcouple-run.new, then renamed), so a reader never sees half a record.
#ifndef BIBCOUPLE_STAGE_RUN_RECORD_H_
#define BIBCOUPLE_STAGE_RUN_RECORD_H_

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "stage/run_context.h"
#include "tablestore/file_system.h"

namespace bib {

inline constexpr const char* kRunRecordFile = "bibcouple-run.txt";
// The record being replaced, before it takes the name above.
inline constexpr const char* kRunRecordNewFile = "bibcouple-run.new";
inline constexpr std::string_view kRunRecordFirstLine = "bibcouple run record 1";

enum class RunOutcome {
  kRunning,       // started, no end written: killed, the machine stopped, a full disk
  kFinished,      // the analysis went to its end (the summary screen)
  kAuthorLimit,   // stopped at the author limit
  kNoReferences,  // stopped: no cited reference left
  kFailed,        // a failure answered Quit, or memory ran out
  kStopped,       // ended by a signal: Ctrl-C, a hang-up, SIGTERM, SIGQUIT
  // Only from ReadRunRecord:
  kNoAnalysis,  // no record, and no whole analysis of either form in the folder
  kUnreadable,  // a file of the record's name that is no record of this format
};

// The word of the record for an outcome ("author-limit"), and back.
std::string_view OutcomeName(RunOutcome outcome);
std::optional<RunOutcome> OutcomeFromName(std::string_view name);

enum class CouplingForm { kMatrix, kPairs };

// A setting of a run as the record keeps it and the export's run row shows
// it (as a column of this name and type).
struct RunSettingKey {
  enum class Type { kInteger, kReal, kText };
  const char* key;
  Type type;
};
inline constexpr RunSettingKey kRunSettingKeys[] = {
    {"form", RunSettingKey::Type::kText},
    {"author_key", RunSettingKey::Type::kText},
    {"threshold", RunSettingKey::Type::kReal},
    {"min_citations", RunSettingKey::Type::kInteger},
    {"min_records", RunSettingKey::Type::kInteger},
    {"max_authors", RunSettingKey::Type::kInteger},
    {"coauthored", RunSettingKey::Type::kText},
};

// The settings of a run as KEY, VALUE in the order of kRunSettingKeys; a
// setting the run does not have (threshold in a run by --min-citations) is
// left out.
std::vector<std::pair<std::string, std::string>> RunSettingEntries(const RunSettings& settings);

// What a folder says about the run that made its analysis files.
struct RunRecord {
  RunOutcome outcome = RunOutcome::kNoAnalysis;
  // True when read from the record; false when judged from the folder's
  // files (a console run, or a folder from before runs kept records).
  bool recorded = false;
  // Every KEY=VALUE line of the record in file order.
  std::vector<std::pair<std::string, std::string>> entries;

  // The analysis went to its end.
  bool finished() const { return outcome == RunOutcome::kFinished; }
  // The value of a key; nullopt when the record does not have it.
  std::optional<std::string> Get(std::string_view key) const;
  // The value as a whole number; nullopt when absent or not one.
  std::optional<long long> GetInteger(std::string_view key) const;
  // The value as a decimal number; nullopt when absent or not one.
  std::optional<double> GetReal(std::string_view key) const;

  // The known keys, typed. A form is known without a record from the
  // analysis files present.
  std::optional<CouplingForm> form;
  std::optional<AuthorKeyKind> author_key;
  std::optional<double> threshold;         // a percentage
  std::optional<long long> min_citations;  // in place of the threshold
  std::optional<long long> cut_off;        // in occurrences
  std::string version, started, ended;     // empty when not known

  // Why the analysis in the folder is not to be taken as finished, as the
  // end of a sentence: "the last run in this folder did not finish: " + it.
  // Empty when finished.
  std::string Reason() const;
};

// Reads the record of `folder`. Without one, the folder is judged by its
// analysis files: wordsums.dbf (which the pairs form writes last) or every
// file of the matrix form makes a finished run of that form, settings
// unknown; anything less is kNoAnalysis. A file of the record's name that
// does not begin with the first line, has a line that is no KEY=VALUE, is
// longer than 64 KiB or cannot be read is kUnreadable. Reads only.
RunRecord ReadRunRecord(FileSystem& folder);

// ---- Writing, as MAIN runs --------------------------------------------

// Writes the record of a run that starts (outcome running, its settings,
// the start time kept in ctx.account.started), then removes the analysis
// files of both forms. A failure to write it gives the failure box of the
// record's file.
void StartRunRecord(RunContext& ctx);
// Writes the record again with the outcome and what the run found; a
// console run that finished or stopped at a stop screen removes it instead.
// Does nothing when the run did not start its record.
void EndRunRecord(RunContext& ctx, RunOutcome outcome);

// The record's text for these entries.
std::string RunRecordText(const std::vector<std::pair<std::string, std::string>>& entries);

}  // namespace bib

#endif  // BIBCOUPLE_STAGE_RUN_RECORD_H_
