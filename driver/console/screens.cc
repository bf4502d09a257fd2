/*
 * Accepts the prompt at once, without looking at the run context.
 */
#include "driver/console/screens.h"

namespace bib {

PromptResult MissingInputPrompt(RunContext&) { return PromptResult::kAccepted; }

}  // namespace bib
