// MAIN: the run from the check for data.txt to the final clean-up.
#ifndef BIBCOUPLE_DRIVER_MAIN_ROUTINE_H_
#define BIBCOUPLE_DRIVER_MAIN_ROUTINE_H_

#include <functional>
#include <string>

#include "coupling/author_matrix.h"
#include "stage/exit_status.h"
#include "stage/run_context.h"

namespace bib {

// The stages MAIN calls, in the order it calls them. Tests put small fakes
// in their place to end a stage a certain way.
struct Stages {
  Stages();
  // The import stage.
  std::function<void(RunContext&)> import;
  // The first half of the author-reference matrix step: builds the
  // structure table of surname columns and returns its row count.
  std::function<long(RunContext&, const ReferenceThreshold& threshold)> matrix_columns;
  // The second half: matrix.dbf from the structure table; returns its
  // counts.
  std::function<ReferenceCounts(RunContext&)> matrix_count;
  // Co-occurrence and cosine matrices, network files, summary screen.
  std::function<void(RunContext&, const ReferenceCounts&)> cosine;
  // The pairs form in place of the last two: the counts without matrix.dbf,
  // then pairs.dbf, coupling.net and the summary screen; returns the pairs.
  std::function<AuthorCounts(RunContext&)> pairs_count;
  std::function<long long(RunContext&, const AuthorCounts&)> pairs;
};

// How a run ended.
enum class RunEnd {
  kDeclined,      // missing-input prompt answered "n": nothing changed
  kAuthorLimit,   // 1023 or more surname columns (matrix form)
  kNoReferences,  // no surname column
  kNormal,        // after COSINE (or PAIRS) and the final clean-up
};

// A structure table of this many surname rows or more ends a run of the
// matrix form at the author-limit stop, so at most 1022 surname columns go
// on. The pairs form has no such limit.
inline constexpr long kAuthorLimitRows = 1023;

// In a batch run (ctx.settings.batch) MAIN shows neither the missing-input
// prompt nor the intro screen nor the threshold prompt: the caller has made
// sure data.txt is there, and the threshold comes from the settings.
// Before it changes the folder MAIN writes the record of the run (which
// removes the analysis files of an earlier run); at the summary and at the
// stops it writes how the run ended (stage/run_record.h).
RunEnd MAIN(RunContext& ctx, const Stages& stages = Stages());

// MAIN as the program runs it: a Quit at a failure box ends the run at
// once; the tables and capture files are then closed without further
// messages, `quit_text` receives the text for the error output and the
// result is ExitStatus::kQuit. Running out of memory, or any other failure
// thrown out of a stage, ends the run the same way, with a line naming what
// the run was doing or what failed. A stop signal (StopRun) ends it the
// same way without a text, with StoppedBy(the signal). Otherwise kFinished,
// or in a batch run the status of the stop the run ended at. A run that ends
// by a Quit, out of memory or a signal says so in its record.
//
// With a `claim`, the run first claims its folder: while another run holds
// it, the failure box "Folder in use by another run" names the folder, and
// "Folder cannot be locked" when the folder refuses the lock (Retry tries
// again, Quit ends the run before anything is written).
struct FolderClaim {
  std::string folder;
  // Ok once the run holds the folder; otherwise the failure to show.
  std::function<Status()> try_lock;
};
ExitStatus RunProgram(RunContext& ctx, const Stages& stages, std::string* quit_text,
                      const FolderClaim* claim = nullptr);

}  // namespace bib

#endif  // BIBCOUPLE_DRIVER_MAIN_ROUTINE_H_
