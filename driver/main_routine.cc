#include "driver/main_routine.h"

#include <exception>
#include <new>
#include <string>

#include "coupling/author_matrix.h"
#include "coupling/cosine.h"
#include "coupling/pairs.h"
#include "driver/folder_lock.h"
#include "driver/stop_signals.h"
#include "import/import.h"
#include "stage/run_record.h"
#include "stage/schema.h"
#include "stage/screens.h"

namespace bib {

namespace {

constexpr const char* kIntro[] = {
    "",
    "The data are from ISI's Web-of-Science in the format \"Plain text\".",
    "The program assumes a file with input and with the name \"data.txt\".",
    "",
    "Note that the default \"savedrecs.txt\" is too long a filename for this ",
    "program to handle. Rename it into \"data.txt\", please.",
    "",
    "The output is the organization of this information in files which allow for ",
    "relational database management (e.g., MS Access) or separate analysis as ",
    "spreadsheets. These files are in the dBASE-format.",
    "",
};

constexpr const char* kThresholdText[] = {
    "",
    "This program operates on the field \"CR\" or \"cited references\". Because this ",
    "field may include too many cited references, the next question allows you ",
    "to set a threshold. If you set the threshold, for example, at 1%, only the ",
    "references which contribute more than one percent to the total number of cited ",
    "references in the set will be included. (The default is 0%.)",
    "",
};

// Records the line MAIN is at, for the "Called from" lines of a Quit.
void At(RunContext& ctx, unsigned line = __builtin_LINE()) { ctx.trace().SetLine(line); }

void OperatingNotice(RunContext& ctx) {
  ctx.console.ClearScreen();
  ctx.out().LineOut("");
  ctx.out().LineOut("      The computer is operating on the files.");
  ctx.out().LineOut("");
}

// A stop of the matrix step: the analysis files an earlier run left go, so
// that none is taken for a result of this run; the message, then a key,
// then the run ends without the final clean-up (its work files stay), its
// record saying where it stopped.
void StopScreen(RunContext& ctx, int row, int col, const char* message, RunOutcome outcome) {
  for (const std::string& name : MatrixFormFiles()) ctx.db.DeleteFile(name);
  for (const std::string& name : PairsFormFiles()) ctx.db.DeleteFile(name);
  ctx.console.ClearScreen();
  ctx.console.WriteAt(row, col, message);
  ctx.console.ClearLinePart(22, 10);
  ctx.console.WaitKey();
  ctx.db.ResetStage();
  EndRunRecord(ctx, outcome);
}

// The record of a run that failed or was stopped, written while the run
// ends: without questions, and a record that cannot be written (memory
// still short) keeps saying the run started, which reads as unfinished too.
void EndRecordQuietly(RunContext& ctx, RunOutcome outcome) {
  try {
    EndRunRecord(ctx, outcome);
  } catch (...) {
    // The record stays as the start left it.
  }
}

// What the run was doing when it ran out of memory, named by the routines
// the failure left, as the trail of a Quit names them: " in GENERATE(100)
// called from IMPORT(31) MAIN(81)".
std::string Doing(const RoutineTrace& trace) {
  std::string doing;
  for (const RoutineTrace::Frame& f : trace.unwound()) {
    doing += doing.empty()                                      ? " in "
             : doing.find(" called from ") == std::string::npos ? " called from "
                                                                : " ";
    doing += f.routine + "(" + std::to_string(f.line) + ")";
  }
  return doing;
}

// The text of any other failure that ended the run.
std::string Reason(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return std::string("bibcouple: ") + e.what();
  } catch (...) {
    return "bibcouple: the run ended on an unexpected failure";
  }
}

}  // namespace

Stages::Stages()
    : import(IMPORT),
      matrix_columns(MatrixColumns),
      matrix_count(MatrixCount),
      cosine(COSINE),
      pairs_count(PairsCount),
      pairs(PAIRS) {}

RunEnd MAIN(RunContext& ctx, const Stages& stages) {
  ActiveRoutine here(ctx.trace(), "MAIN");
  Console& console = ctx.console;
  const bool batch = ctx.settings.batch;

  if (!batch) {
    At(ctx);
    if (MissingInputPrompt(ctx) == PromptResult::kDeclined) {
      ctx.db.ResetStage();
      return RunEnd::kDeclined;
    }
    console.ClearScreen();
    for (const char* line : kIntro) ctx.out().LineOut(line);
    console.WaitKey("Any key >");
  }
  OperatingNotice(ctx);
  // From here on the folder changes: the record says a run has started, and
  // the analysis files of an earlier run go.
  At(ctx);
  StartRunRecord(ctx);

  At(ctx);
  stages.import(ctx);
  ctx.out().SetEcho(true);

  ReferenceThreshold threshold = ctx.settings.references;
  if (!batch) {
    Number typed = Number::FromColumn(0, 12, 1);
    console.ClearScreen();
    for (const char* line : kThresholdText) ctx.out().LineOut(line);
    console.WriteAt(16, 10, "Specify threshold as a percentage level to be included ");
    console.MoveTo(16, 66);
    console.NumericField(typed);
    threshold = typed;
  }
  OperatingNotice(ctx);

  At(ctx);
  const bool pairs = ctx.settings.pairs;
  if (pairs) ctx.account.pairs = 0;
  const long surnames = stages.matrix_columns(ctx, threshold);
  if (!pairs && surnames >= kAuthorLimitRows) {
    ctx.account.author_limit = true;
    StopScreen(ctx, 12, 10, "The program has a limit for 1024 authors.", RunOutcome::kAuthorLimit);
    return RunEnd::kAuthorLimit;
  }
  if (surnames <= 0) {
    StopScreen(ctx, 12, 20, "There are no references in the file data.txt.",
               RunOutcome::kNoReferences);
    return RunEnd::kNoReferences;
  }
  // The other form's files from an earlier run go, so that every analysis
  // file in the folder comes from this run.
  if (pairs) {
    for (const std::string& name : MatrixFormFiles()) ctx.db.DeleteFile(name);
    At(ctx);
    const AuthorCounts counts = stages.pairs_count(ctx);
    ctx.db.ResetStage();
    At(ctx);
    ctx.account.pairs = stages.pairs(ctx, counts);
  } else {
    for (const std::string& name : PairsFormFiles()) ctx.db.DeleteFile(name);
    At(ctx);
    const ReferenceCounts counts = stages.matrix_count(ctx);
    ctx.db.ResetStage();
    At(ctx);
    stages.cosine(ctx, counts);
  }

  // Final clean-up: the index files and the work tables.
  At(ctx);
  for (const std::string& index : IndexFiles()) ctx.db.DeleteFile(index);
  for (const std::string& table : WorkTableFiles()) ctx.db.DeleteFile(table);
  ctx.db.ResetStage();
  EndRunRecord(ctx, RunOutcome::kFinished);
  return RunEnd::kNormal;
}

ExitStatus RunProgram(RunContext& ctx, const Stages& stages, std::string* quit_text,
                      const FolderClaim* claim) {
  std::string text;
  ExitStatus status = ExitStatus::kQuit;
  RunOutcome outcome = RunOutcome::kFailed;
  try {
    if (claim) {
      ActiveRoutine here(ctx.trace(), "MAIN");
      ctx.db.failures().Guard([claim] { return claim->try_lock(); });
    }
    const RunEnd end = MAIN(ctx, stages);
    if (ctx.settings.batch && end == RunEnd::kAuthorLimit) return ExitStatus::kAuthorLimit;
    if (ctx.settings.batch && end == RunEnd::kNoReferences) return ExitStatus::kNoReferences;
    return ExitStatus::kFinished;
  } catch (const QuitRun& quit) {
    text = quit.Text();
  } catch (const StopRun& stop) {
    status = StoppedBy(stop.signal);
    outcome = RunOutcome::kStopped;
  } catch (const std::bad_alloc&) {
    text = "bibcouple: out of memory" + Doing(ctx.trace()) + "; the run ends, its tables closed\n";
  } catch (...) {
    text = "\n" + Reason(std::current_exception()) + "\n";
  }
  // The run ends as after a Quit: its tables and capture files closed
  // without questions.
  ctx.db.failures().set_quitting();
  try {
    ctx.db.ResetStage();
  } catch (...) {
    // What could be closed has been.
  }
  EndRecordQuietly(ctx, outcome);
  if (quit_text) *quit_text = text;
  return status;
}

}  // namespace bib
