#include "stage/screens.h"

#include "stage/schema.h"

namespace bib {

PromptResult MissingInputPrompt(RunContext& ctx) {
  FileSystem& fs = ctx.db.fs();
  if (fs.Exists(kInputFile)) return PromptResult::kAccepted;
  Console& console = ctx.console;
  std::string answer = " ";
  console.ClearScreen();
  for (;;) {
    console.WriteAt(10, 10, " There is no file data.txt");
    console.WriteAt(11, 10, " Retry? (Y/N) ");
    console.MoveTo(11, 25);
    console.CharField(answer);
    // A key script that has run out cannot answer again: take it as "n"
    // rather than asking forever.
    if (console.OutOfKeys() || answer == "n" || answer == "N") return PromptResult::kDeclined;
    if (fs.Exists(kInputFile)) return PromptResult::kAccepted;
  }
}

}  // namespace bib
