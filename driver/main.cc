// bibcouple: run in the folder that holds data.txt. Without arguments the
// console run; `bibcouple --help` lists the options and subcommands.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "driver/command_line.h"
#include "driver/console/screen_console.h"
#include "driver/console/virtual_screen.h"
#include "driver/folder_lock.h"
#include "driver/front_end.h"
#include "driver/main_routine.h"
#include "driver/stop_signals.h"
#include "stage/exit_status.h"
#include "stage/run_context.h"
#include "stage/schema.h"
#include "tablestore/failure.h"
#include "tablestore/file_system.h"
#include "tablestore/table_store.h"

namespace bib {
namespace {

// Standard output as the program leaves it: the first write to it that
// failed (the last screen, the account line of a batch run, the final
// flush). Made by main and handed to whatever writes there.
class StandardOutput {
 public:
  // Notes a failed write by its errno value; the first one is kept.
  void NoteError(int err) {
    if (error_ == 0) error_ = err;
  }

  // The exit code after the last write: a run or command that finished
  // (kFinished, or the stops kAuthorLimit and kNoReferences) but whose
  // output is lost (a full disk, a closed pipe) ends with kQuit and says so
  // on standard error.
  int Finish(ExitStatus status) {
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) NoteError(errno != 0 ? errno : EIO);
    if (error_ == 0) return ExitCode(status);
    PrintError(std::string("cannot write to standard output: ") + std::strerror(error_));
    const bool finished = status == ExitStatus::kFinished || status == ExitStatus::kAuthorLimit ||
                          status == ExitStatus::kNoReferences;
    return ExitCode(finished ? ExitStatus::kQuit : status);
  }

 private:
  int error_ = 0;  // errno value, 0 while every write went through
};

ExitStatus Run(const CommandLine& cl, FolderLock& lock, StandardOutput& output) {
  const bool batch = cl.settings.batch;
  std::unique_ptr<FrontEnd> front;
  if (batch) {
    front = MakeBatchFrontEnd(stdout, ::isatty(STDERR_FILENO) ? stderr : nullptr);
  } else {
    if (::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO)) front = MakeTerminalFrontEnd();
    if (!front) front = MakeScriptedFrontEnd(STDIN_FILENO, stdout);
  }

  PosixFileSystem fs(".");
  ScreenConsole console(front->keys(), front->display());
  console.set_unanswered(cl.on_failure);
  console.set_stop_check(ThrowIfStopped);
  Failures failures(&console);
  TableStore db(fs, failures);
  db.out().set_screen(&console);
  console.set_channels(&db.out());
  RunContext ctx{db, console, cl.settings};

  // A batch run holds the folder already; a console run claims it here,
  // with the failure box while another run holds it.
  const std::string folder = CurrentFolder();
  const FolderClaim claim{folder, [&lock, &folder] { return ClaimStatus(lock, folder); }};
  // The reason a run ended early goes to the error output once the
  // terminal is given back.
  std::string quit_text;
  const ExitStatus status = RunProgram(ctx, Stages(), &quit_text, batch ? nullptr : &claim);
  // Whatever is still open closes without asking: the screen is gone.
  failures.set_quitting();
  if (StopSignal() != 0 && status == StoppedBy(StopSignal())) {
    front->GiveBack();
    return status;
  }
  if (int err = front->Finish(console.screen())) output.NoteError(err);
  if (batch && status != ExitStatus::kQuit) {
    std::string line = AccountLine(ctx.account) + "\n";
    errno = 0;
    if (std::fwrite(line.data(), 1, line.size(), stdout) != line.size() || std::fflush(stdout) != 0)
      output.NoteError(errno != 0 ? errno : EIO);
  }
  if (ctx.account.author_limit && status != ExitStatus::kQuit)
    PrintError(AuthorLimitLine(ctx.account));
  if (!quit_text.empty()) {
    // The message may name a column made from the data (a surname): on a
    // terminal, bytes outside printable ASCII are shown as '?' there too.
    if (::isatty(STDERR_FILENO)) {
      for (char& c : quit_text)
        if (c != '\n') c = ShownByte(static_cast<unsigned char>(c));
    }
    std::fputs(quit_text.c_str(), stderr);
  }
  return status;
}

ExitStatus Main(int argc, char** argv, StandardOutput& output) {
  IgnoreFileSizeSignal();
  const CommandLine cl = ParseCommandLine(argc, argv);
  switch (cl.action) {
    case CommandLine::Action::kUsageError:
      PrintError(cl.error);
      return ExitStatus::kUsage;
    case CommandLine::Action::kHelp:
      std::fputs(UsageText().c_str(), stdout);
      return ExitStatus::kFinished;
    case CommandLine::Action::kVersion:
      std::fputs(VersionText().c_str(), stdout);
      return ExitStatus::kFinished;
    case CommandLine::Action::kRun:
    case CommandLine::Action::kSubcommand:
      break;
  }
  if (!cl.folder.empty() && ::chdir(cl.folder.c_str()) != 0) {
    PrintError("cannot work in folder '" + cl.folder + "': " + std::strerror(errno));
    return ExitStatus::kUsage;
  }
  if (cl.action == CommandLine::Action::kSubcommand) {
    // Each subcommand removes what it wrote as the failure unwinds it, and
    // names what it was doing where it can; this is the last word.
    try {
      return cl.subcommand->run(cl.subcommand_args);
    } catch (const std::bad_alloc&) {
      PrintError(std::string(cl.subcommand->name) + ": out of memory; nothing written");
      return ExitStatus::kQuit;
    }
  }
  FolderLock lock;
  if (cl.settings.batch) {
    const FolderLock::Result taken = lock.TryLock(".", FolderLock::Mode::kRun);
    if (taken != FolderLock::Result::kHeld) {
      PrintError(FolderLockProblem(CurrentFolder(), taken, lock.error()));
      return ExitStatus::kUsage;
    }
  }
  if (cl.settings.batch && !PosixFileSystem(".").Exists(kInputFile)) {
    PrintError("there is no file data.txt in " + CurrentFolder());
    return ExitStatus::kUsage;
  }
  CatchStopSignals();
  return Run(cl, lock, output);
}

}  // namespace
}  // namespace bib

int main(int argc, char** argv) {
  bib::StandardOutput output;
  return output.Finish(bib::Main(argc, argv, output));
}
