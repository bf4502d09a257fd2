// Screens shared by the run driver and the import stage.
#ifndef BIBCOUPLE_STAGE_SCREENS_H_
#define BIBCOUPLE_STAGE_SCREENS_H_

#include "stage/run_context.h"

namespace bib {

enum class PromptResult { kAccepted, kDeclined };

// The missing-input prompt: while data.txt is missing, " There is no file
// data.txt" and " Retry? (Y/N) " with a one-position field; "n" or "N"
// declines. Returns kAccepted at once when data.txt exists.
PromptResult MissingInputPrompt(RunContext& ctx);

}  // namespace bib

#endif  // BIBCOUPLE_STAGE_SCREENS_H_
