// How a run was started, and the account of what it did.
//
// Without arguments the program asks for everything on the screen (the
// console run). Started with a threshold or a least number of citations on
// the command line it runs as a batch: no intro screens, no questions, no
// key at the stop screens. The stages read the settings from the run
// context and fill in the account as they go; the command line prints the
// account after the last screen.
#ifndef BIBCOUPLE_STAGE_RUN_SETTINGS_H_
#define BIBCOUPLE_STAGE_RUN_SETTINGS_H_

#include <optional>
#include <string>

#include "tablestore/text_rules.h"

namespace bib {

// Which cited references stay for the author-reference matrix.
struct ReferenceThreshold {
  ReferenceThreshold() = default;
  // A percentage as typed at the threshold prompt (implicit, so a typed
  // threshold is a rule as it stands).
  ReferenceThreshold(const Number& percent) : percent(percent) {}  // NOLINT
  static ReferenceThreshold AtLeast(long citations) {
    ReferenceThreshold t;
    t.min_citations = citations;
    return t;
  }

  // A reference stays when it occurs more often than this percentage of all
  // cited-reference rows (0.0: every reference stays).
  Number percent = Number::FromColumn(0, 12, 1);
  // When above 0, in place of the percentage: a reference stays when it
  // occurs at least this often.
  long min_citations = 0;
};

// What gathers author rows into one column of the analysis: the cleaned
// surname (every author of a surname in one column), or the surname and
// the initials. The rules are in coupling/author_key.h.
enum class AuthorKeyKind { kSurname, kInitials };

// How a reference cited by one record couples that record's own authors:
// counted as any other pair of citing authors (the classic definition), or
// left out, so that co-authorship alone couples nobody. The rule is in
// coupling/coupling_engine.h.
enum class Coauthored { kCount, kSkip };

struct RunSettings {
  // No intro screens and no questions: the threshold is `references`, a
  // missing data.txt has been ruled out before the run, and the keys a
  // stop screen waits for are not there.
  bool batch = false;
  ReferenceThreshold references;
  // The pairs form of the coupling (pairs.dbf and coupling.net, any number
  // of surnames) in place of the matrix form.
  bool pairs = false;
  // The key of the columns, in both forms.
  AuthorKeyKind author_key = AuthorKeyKind::kSurname;
  // Which authors and records take part in the coupling, in both forms
  // (coupling/author_records.h): an author column needs at least
  // `min_records` records that take part; a record with more than
  // `max_authors` author rows takes no part (0: no limit).
  long min_records = 1;
  long max_authors = 0;
  Coauthored coauthored = Coauthored::kCount;

  // Whether the columns are chosen by more than a cited reference: with
  // neither rule the analysis makes them as it always has.
  bool ChoosesAuthors() const { return min_records > 1 || max_authors > 0; }
};

// What a run did, filled in by the stages that know it.
struct RunAccount {
  long records = 0;          // core rows
  long reference_rows = 0;   // cited-reference rows before the threshold
  long references_kept = 0;  // cited-reference rows after it
  long cut_off = 0;          // a reference occurring this often or less went
  long surname_columns = 0;  // rows of the structure table of the matrix
  // What those columns stand for.
  AuthorKeyKind author_key = AuthorKeyKind::kSurname;
  // The choices of the run, which the account line names where they are
  // not the defaults (RunSettings): the columns that had a record taking
  // part before --min-records chose among them, and the records that
  // --max-authors left out (those with more author rows).
  long min_records = 1;
  long candidate_columns = 0;
  long max_authors = 0;
  long records_left_out = 0;
  Coauthored coauthored = Coauthored::kCount;
  // The pairs form: the pairs of surnames written to pairs.dbf (0 when the
  // run stopped before). Nothing in the matrix form.
  std::optional<long long> pairs;
  // The matrix form stopped at its author limit (surname_columns is more
  // than it takes).
  bool author_limit = false;
  // When the run began to change its folder (local time, ISO 8601); empty
  // before (see stage/run_record.h).
  std::string started;
};

}  // namespace bib

#endif  // BIBCOUPLE_STAGE_RUN_SETTINGS_H_
