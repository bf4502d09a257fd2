// The import stage: from the Web of Science export data.txt to the record
// tables (core, au, af, em, cs, csau, cr, de, id, wc, wc10) and the text files
// (data2.txt, abstract.txt, batch.txt, wc10.vec).
#ifndef BIBCOUPLE_IMPORT_IMPORT_H_
#define BIBCOUPLE_IMPORT_IMPORT_H_

#include "stage/run_context.h"

namespace bib {

// The stage as the run driver calls it: its explanation screen (not in a
// batch run), its own check for data.txt, then the passes, each ending with
// a stage reset. The number of records goes into the run's account.
void IMPORT(RunContext& ctx);

}  // namespace bib

#endif  // BIBCOUPLE_IMPORT_IMPORT_H_
