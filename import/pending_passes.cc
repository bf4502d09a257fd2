// Passes of the import stage that are not built yet; each does nothing.
#include "import/passes.h"

namespace bib {

void GENERATE(RunContext&) {}
void StagingLoad(RunContext&) {}
void CorePass1(RunContext&) {}
void CorePass2(RunContext&) {}
void AddressPass(RunContext&) {}
void CSAU(RunContext&, std::string&, std::string&, long&) {}
void ReferencePass(RunContext&) {}
void ListSplit(RunContext&) {}
void AbstractsExport(RunContext&) {}
void SC09(RunContext&) {}

}  // namespace bib
