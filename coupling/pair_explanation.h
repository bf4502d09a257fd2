// Why two authors of a finished analysis are coupled: the cited references
// they share, what each adds to their co-occurrence, and the records that
// cite them.
//
// The figures are worked out again from the folder's tables as the run
// worked them out (author_records.h chooses the columns and their records
// under the run's settings):
//   count     of a reference for an author: for every cr row of the
//             reference whose record counts for the author, the record's
//             author rows under the author's key (the cell of matrix.dbf)
//   part      with --coauthored skip, of a record of both authors that
//             cites the reference m times: m w_a times m w_b (w the record's
//             author rows under each key), the coupling of the pair through
//             that record alone
//   coupling  of a reference: count_a count_b, less its parts with skip
//   coocc     the sum of the couplings: the pair's cell of coocc.dbf, or
//             its row of pairs.dbf
//   cosine    coocc over the root of the product of the two authors' sums
//             of squares of their counts over every reference (CosineOf)
// A reference couples the pair when its coupling is above 0; its share is
// its coupling over coocc.
#ifndef BIBCOUPLE_COUPLING_PAIR_EXPLANATION_H_
#define BIBCOUPLE_COUPLING_PAIR_EXPLANATION_H_

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "coupling/author_records.h"
#include "coupling/coupling_engine.h"
#include "stage/run_settings.h"
#include "tablestore/table_ref.h"

namespace bib {

// The column an author's name stands for among the keys of words.txt: the
// key itself; otherwise the one key equal to it without regard to case, or
// to the key the run's rule makes of it as a name ("Zhang, X.-L."); otherwise
// the one key it begins (without regard to case). `candidates` gets the keys
// a name fits when more than one does, or none does (then it is empty).
struct NameMatch {
  int column = -1;  // -1: none, or ambiguous
  std::vector<std::string> candidates;
};
NameMatch MatchAuthorName(const std::vector<std::string>& keys, std::string_view name,
                          AuthorKeyKind rule);

// A reference that couples the two authors.
struct SharedReference {
  std::string text;  // the cited-reference text, trailing blanks removed
  Count count_a = 0, count_b = 0;
  WideCount coupling = 0;
};

// A record of one of the two authors citing references that couple them.
struct CitingRecord {
  std::string record;  // nr
  std::string ut, year, title;
  // The references it cites, as places in PairExplanation::references.
  std::vector<size_t> references;
};

struct PairExplanation {
  std::string a, b;  // the keys
  // Coupling references by their coupling, the largest first, then by text.
  std::vector<SharedReference> references;
  WideCount coocc = 0;
  WideCount squares_a = 0, squares_b = 0;
  double cosine = 0;
  // References both cite that couple them only through records of both
  // (with --coauthored skip), and so not at all.
  long coauthored_only = 0;
  // The records of each author citing coupling references, in the order of
  // the author's records.
  std::vector<CitingRecord> records_a, records_b;
};

// The figures for the columns a and b of `chosen` (ReadAuthorRecords of
// the run's choice), from cr.dbf and core.dbf read in the slot of `db`,
// which is left closed. A failure of the store throws QuitRun.
PairExplanation ExplainPair(TableRef db, const ChosenAuthors& chosen, int a, int b,
                            Coauthored coauthored);

}  // namespace bib

#endif  // BIBCOUPLE_COUPLING_PAIR_EXPLANATION_H_
