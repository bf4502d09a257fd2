// The coupling an analysis left in a folder, read for the map: the authors
// (their keys, citations, records and years) and the coupled pairs with
// their co-occurrence and cosine, from either form:
//   matrix form  words.dbf, matrix.dbf (the column sums are the citations),
//                coocc.dbf and cosine.dbf (the pairs above the diagonal with
//                a co-occurrence above 0)
//   pairs form   words.dbf, wordsums.dbf (CITATIONS), pairs.dbf
// and, for both, au.dbf and core.dbf for each author's records and their
// publication years. The tables are only read.
#ifndef BIBCOUPLE_MAP_COUPLING_SOURCE_H_
#define BIBCOUPLE_MAP_COUPLING_SOURCE_H_

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "coupling/author_records.h"
#include "stage/exit_status.h"
#include "stage/run_record.h"
#include "stage/run_settings.h"
#include "tablestore/file_system.h"

namespace bib {

// A map that cannot be made: what kind (the folder holds no analysis, or
// too few coupled authors; its last run did not finish; a table that cannot
// be read, a file that cannot be written; a stop signal), and the one-line
// message.
struct MapError : std::runtime_error {
  MapError(CommandFailure failure, const std::string& message, int signal = 0)
      : std::runtime_error(message), failure(failure), signal(signal) {}
  CommandFailure failure;
  int signal;  // kInterrupted: the signal's number
};

// What the folder says about the analysis that made it.
struct AnalysisInfo {
  CouplingForm form = CouplingForm::kMatrix;
  AuthorKeyKind author_key = AuthorKeyKind::kSurname;
  // The run's choice of authors (coupling/author_records.h).
  long min_records = 1;
  long max_authors = 0;
  // The run's settings as label/value pairs, in the order they are shown
  // (after Authors()).
  std::vector<std::pair<std::string, std::string>> settings;
  long records = 0;  // rows of core.dbf
};

struct SourceAuthor {
  std::string key;
  long long citations = 0;
  long records = 0;
  std::optional<double> average_year;
};

// Calls `link` once per coupled pair a < b (positions in words order) with
// its co-occurrence (-1 when the table holds asterisks) and cosine.
using LinkVisitor = std::function<void(int a, int b, long long coocc, double cosine)>;

class CouplingSource {
 public:
  // Checks by the record of the run (stage/run_record.h) that the folder's
  // last run finished its analysis (CommandFailure::kUnfinished otherwise) and
  // that the tables of its form are there (kWrongRequest otherwise); the
  // messages name the folder as `shown_name`.
  CouplingSource(FileSystem& folder, const std::string& shown_name);

  const AnalysisInfo& info() const { return info_; }

  // The authors of the coupling in words order.
  std::vector<SourceAuthor> Authors();

  // Every coupled pair, in the order of the tables (by a, then b).
  void ForEachLink(const LinkVisitor& link);

 private:
  // The run's settings as label/value pairs, for `authors` columns.
  std::vector<std::pair<std::string, std::string>> RunSettings(size_t authors,
                                                               const ChosenAuthors& chosen) const;

  FileSystem& folder_;
  RunRecord run_;
  AnalysisInfo info_;
};

}  // namespace bib

#endif  // BIBCOUPLE_MAP_COUPLING_SOURCE_H_
