/*
 * Enters COSINE in the run's trace through a scoped ActiveRoutine.
 */
#include "coupling/cosine.h"

namespace bib {

void COSINE(RunContext& ctx) {
  ActiveRoutine here(ctx.trace(), "COSINE");
}

}  // namespace bib
