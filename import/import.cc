#include "import/import.h"

namespace bib {

void IMPORT(RunContext& ctx) {
  ActiveRoutine here(ctx.trace(), "IMPORT");
  ctx.db.ResetStage();
}

}  // namespace bib
