// The stage COSINE: co-occurrence and cosine matrices between the surname
// columns, the Pajek network files and the summary screen.
#ifndef BIBCOUPLE_COUPLING_COSINE_H_
#define BIBCOUPLE_COUPLING_COSINE_H_

#include "coupling/coupling_engine.h"
#include "stage/run_context.h"

namespace bib {

// `counts`: the counts of matrix.dbf as the matrix step left them.
void COSINE(RunContext& ctx, const ReferenceCounts& counts);

}  // namespace bib

#endif  // BIBCOUPLE_COUPLING_COSINE_H_
