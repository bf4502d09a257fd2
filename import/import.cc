/*
 * Runs the import as a fixed sequence of passes that take the same run context and hand data on
 * through the table store. GENERATE creates the tables empty, the core passes fill them from the
 * staging table, and the list split and abstracts export read core back, so the order matters.
 */
#include "import/import.h"

#include "import/passes.h"
#include "stage/screens.h"

namespace bib {

namespace {

constexpr const char* kImportIntro[] = {
    "",
    "The data are from ISI's Web-of-Science in the format \"Plain text\".",
    "The program assumes a file with input and with the name \"data.txt\".",
    "",
    "Note that the default name for the saved file is \"savedrecs.txt\". ",
    "This is too long a filename for this program to handle. ",
    "Rename it into \"data.txt\", please.",
    "",
    "The output is the organization of this information in files which allow for ",
    "relational database management (e.g., MS Access) or separate analysis as ",
    "spreadsheets. These files are in the dBASE-format.",
    "",
    "The program uses a lot of diskspace which is given free thereafter.",
    "Without sufficient diskspace an error is generated and the routine stops.",
    "",
};

}  // namespace

void IMPORT(RunContext& ctx) {
  ActiveRoutine here(ctx.trace(), "IMPORT");
  ctx.db.ResetStage();
  ctx.console.ClearScreen();
  if (!ctx.settings.batch) {
    for (const char* line : kImportIntro) ctx.out().LineOut(line);
    ctx.console.WaitKey("Any key >");
  }
  // A decline returns before GENERATE, which would replace the tables of an earlier run by empty
  // ones.
  if (MissingInputPrompt(ctx) == PromptResult::kDeclined) {
    ctx.db.ResetStage();
    return;
  }
  ctx.console.ClearScreen();
  ctx.console.WriteAt(12, 1, "Processing. Please wait.");
  ctx.out().SetEcho(false);

  PrepareInput(ctx);
  GENERATE(ctx);
  StagingLoad(ctx);
  CorePass1(ctx);
  // Needs the core rows of pass 1: it appends none itself, but steps one row on at each "PT " row.
  CorePass2(ctx);
  AddressPass(ctx);
  ReferencePass(ctx);
  // Splits de from pass 1, and id and wc from pass 2, so both must have run.
  ListSplit(ctx);
  AbstractsExport(ctx);
  ctx.db.ResetStage();
  SC09(ctx);
  ctx.db.ResetStage();
}

}  // namespace bib
