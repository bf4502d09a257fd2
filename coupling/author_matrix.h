// The author-reference matrix: cited references (rows) against cleaned author
// surnames (columns), after the threshold has thinned the references.
#ifndef BIBCOUPLE_COUPLING_AUTHOR_MATRIX_H_
#define BIBCOUPLE_COUPLING_AUTHOR_MATRIX_H_

#include <string>
#include <vector>

#include "coupling/coupling_engine.h"
#include "stage/run_context.h"

namespace bib {

// From au and cr to the structure table of surname columns (temp.dbf):
// copy and clean the names (LEEST), apply the threshold to cr, one
// structure row per surname run. Returns the number of structure rows; the
// tables stay open for MatrixCount. The cited-reference rows before and
// after the threshold, the cut-off and the surname columns go into the
// run's account.
long MatrixColumns(RunContext& ctx, const ReferenceThreshold& threshold);

// The matrix form: creates matrix.dbf from the structure table, counts the
// cells, writes words.txt and words.dbf. Returns the counts as matrix.dbf
// holds them (a count too wide for its cell, stored as asterisks, reads 0).
ReferenceCounts MatrixCount(RunContext& ctx);

// The counts of the pairs form and the surnames of their columns.
struct AuthorCounts {
  // In column order, which is the order of words.txt; each in full.
  std::vector<std::string> surnames;
  ReferenceCounts counts;
};

// The pairs form: the same counting without matrix.dbf (so without its
// limits), then words.txt and words.dbf. Returns the exact counts.
AuthorCounts PairsCount(RunContext& ctx);

}  // namespace bib

#endif  // BIBCOUPLE_COUPLING_AUTHOR_MATRIX_H_
