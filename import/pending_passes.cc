// Passes of the import stage that are not built yet; each does nothing.
#include "import/passes.h"

namespace bib {

void AddressPass(RunContext&) {}
void CSAU(RunContext&, std::string&, std::string&, long&) {}
void ListSplit(RunContext&) {}
void AbstractsExport(RunContext&) {}
void SC09(RunContext&) {}

}  // namespace bib
