// Passes of the import stage that are not built yet; each does nothing.
#include "import/passes.h"

namespace bib {

void PrepareInput(RunContext&) {}
void GENERATE(RunContext&) {}
void StagingLoad(RunContext&) {}
void CorePass1(RunContext&) {}
void CorePass2(RunContext&) {}
void ReferencePass(RunContext&) {}

}  // namespace bib
