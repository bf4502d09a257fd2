// Which authors take part in the coupling, and the records each one comes
// from: the one statement of the rule, for the analysis and for everything
// that reads a folder after it (the export's author_records table,
// `bibcouple explain`, the map).
//
// An author row of au (one name of a record's AU field) counts for the
// column of its key (author_key.h) when
//   - its name has a comma after its first character and, upper-cased and
//     cleaned (LEEST), a key that is not empty, and
//   - its record takes part: the record still has a cited reference after
//     the threshold (a row of cr.dbf as the run leaves it) and, with
//     --max-authors N, at most N author rows in au. A record with more is
//     left out whole: none of its authors counts through it, and its rows
//     stay in the import's tables.
// A key becomes a column when at least --min-records records (1 without the
// option) count for it; the columns stand in the order of words.txt
// (surname_columns.h). Without either option this is the classic rule: a
// column for every key with a record that has a cited reference.
//
// A record counts once for a key however many of its authors share the key;
// how many do is its weight in the counts of the coupling: each of its
// cited-reference rows adds that many to the key's count of the reference.
#ifndef BIBCOUPLE_COUPLING_AUTHOR_RECORDS_H_
#define BIBCOUPLE_COUPLING_AUTHOR_RECORDS_H_

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "coupling/author_key.h"
#include "stage/run_record.h"
#include "stage/run_settings.h"
#include "tablestore/table_ref.h"

namespace bib {

// The settings of a run that choose its authors.
struct AuthorChoice {
  AuthorKeyKind key = AuthorKeyKind::kSurname;
  long min_records = 1;
  long max_authors = 0;  // 0: no limit

  static AuthorChoice Of(const RunSettings& settings) {
    return {settings.author_key, settings.min_records, settings.max_authors};
  }
  // The choice of the run a folder's record names. A folder without a
  // record comes from a console run or from before runs kept records:
  // both made the classic choice.
  static AuthorChoice Of(const RunRecord& record);
  // Whether a record takes part: it has a cited reference left, and no more
  // author rows than the limit.
  bool RecordTakesPart(bool cited, long author_rows) const {
    return cited && (max_authors <= 0 || author_rows <= max_authors);
  }
};

// Whether the run a folder's record names let co-authored records couple
// their authors (--coauthored); count without a record.
Coauthored RecordedCoauthored(const RunRecord& record);

// The key of an author row from its name as au stores it, as the analysis
// makes it: empty unless the name has a comma after its first character,
// then the key of the upper-cased, cleaned name. The key is a part of
// `buffer`, which it overwrites.
std::string_view AuthorRowKey(std::string_view stored_name, const AuthorKey& rule,
                              std::string& buffer);

// The number of author rows of each record, from au; a record of no author
// row has 0.
class RecordAuthorRows {
 public:
  void Add(std::string_view record) { ++rows_[std::string(record)]; }
  long Of(std::string_view record) const;
  // The records with more than `max_authors` rows (none when it is 0).
  long Above(long max_authors) const;

 private:
  std::unordered_map<std::string, long> rows_;
};

// A record an author column comes from, with the number of its author rows
// under the column's key.
struct AuthorRecord {
  std::string record;  // the record key, nr
  long authors = 1;
};

// The chosen columns and their records.
struct ChosenAuthors {
  // The keys of the columns in column order (words.txt), and each one's
  // records in the order their author rows were given.
  std::vector<std::string> keys;
  std::vector<std::vector<AuthorRecord>> records;
  // The keys with at least one record taking part, before --min-records.
  long candidates = 0;
  // The records --max-authors leaves out (ReadAuthorRecords only).
  long records_left_out = 0;

  // The column of a key, or -1.
  int ColumnOf(std::string_view key) const;
};

// Chooses the columns from the author rows that count: give it, in any
// order, the key and record of every author row with a key whose record
// takes part.
class AuthorRecordsBuilder {
 public:
  explicit AuthorRecordsBuilder(long min_records) : min_records_(min_records) {}
  void Add(std::string_view key, std::string_view record);
  // Whether the key has at least min_records records (after every Add).
  bool Chosen(std::string_view key) const;
  ChosenAuthors Finish() const;

 private:
  struct Key {
    std::vector<AuthorRecord> records;
    std::unordered_map<std::string, size_t> at;  // a record's place in `records`
  };
  long min_records_;
  std::unordered_map<std::string, Key> by_key_;
};

// The choice of a finished run worked out again from the folder's au.dbf
// and cr.dbf (the cited references the threshold left), read in the slot
// of `db`, which is left closed. Gives the columns of words.txt and the
// records of each.
ChosenAuthors ReadAuthorRecords(TableRef db, const AuthorChoice& choice);

}  // namespace bib

#endif  // BIBCOUPLE_COUPLING_AUTHOR_RECORDS_H_
