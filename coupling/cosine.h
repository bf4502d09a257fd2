// The stage COSINE: co-occurrence and cosine matrices between the surname
// columns, the Pajek network files and the summary screen.
#ifndef BIBCOUPLE_COUPLING_COSINE_H_
#define BIBCOUPLE_COUPLING_COSINE_H_

#include "stage/run_context.h"

namespace bib {

void COSINE(RunContext& ctx);

}  // namespace bib

#endif  // BIBCOUPLE_COUPLING_COSINE_H_
