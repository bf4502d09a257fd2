// The stage PAIRS, the pairs form of the coupling: instead of the n x n
// matrices of COSINE, one row per pair of surnames that share a cited
// reference, for any number of surnames.
#ifndef BIBCOUPLE_COUPLING_PAIRS_H_
#define BIBCOUPLE_COUPLING_PAIRS_H_

#include "coupling/author_matrix.h"
#include "stage/run_context.h"

namespace bib {

// Writes pairs.dbf, coupling.net and wordsums.dbf from the counts of
// PairsCount and shows the summary screen. Returns the number of pairs.
long long PAIRS(RunContext& ctx, const AuthorCounts& counts);

}  // namespace bib

#endif  // BIBCOUPLE_COUPLING_PAIRS_H_
