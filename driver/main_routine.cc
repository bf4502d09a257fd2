#include "driver/main_routine.h"

namespace bib {

int MAIN(RunContext& ctx) {
  ActiveRoutine here(ctx.trace(), "MAIN");
  return 0;
}

}  // namespace bib
