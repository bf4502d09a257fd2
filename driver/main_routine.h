// MAIN: the run from the check for data.txt to the final clean-up.
#ifndef BIBCOUPLE_DRIVER_MAIN_ROUTINE_H_
#define BIBCOUPLE_DRIVER_MAIN_ROUTINE_H_

#include "driver/console/run_context.h"

namespace bib {

// Runs the whole program; returns the exit code.
int MAIN(RunContext& ctx);

}  // namespace bib

#endif  // BIBCOUPLE_DRIVER_MAIN_ROUTINE_H_
