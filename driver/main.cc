// bibcouple: run in the folder that holds data.txt. Without arguments the
// console run; `bibcouple --help` lists the options and subcommands.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "driver/command_line.h"
#include "driver/console/screen_console.h"
#include "driver/console/virtual_screen.h"
#include "driver/front_end.h"
#include "driver/main_routine.h"
#include "stage/run_context.h"
#include "tablestore/failure.h"
#include "tablestore/file_system.h"
#include "tablestore/table_store.h"

namespace bib {
namespace {

std::string CurrentFolder() {
  std::string path(4096, '\0');
  if (::getcwd(path.data(), path.size()) == nullptr) return ".";
  path.resize(std::strlen(path.c_str()));
  return path;
}

int Run(const CommandLine& cl) {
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
  Failures failures(&console);
  TableStore db(fs, failures);
  db.out().set_screen(&console);
  console.set_channels(&db.out());
  RunContext ctx{db, console, cl.settings};

  std::string quit_text;
  int code;
  try {
    code = RunProgram(ctx, Stages(), &quit_text);
  } catch (...) {
    front->Finish(console.screen());  // give the terminal back first
    throw;
  }
  // Whatever is still open closes without asking: the screen is gone.
  failures.set_quitting();
  front->Finish(console.screen());
  if (batch && code != kExitQuit) {
    std::string line = AccountLine(ctx.account) + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
  }
  if (!quit_text.empty()) {
    // The message may name a column made from the data (a surname): on a
    // terminal, bytes outside printable ASCII are shown as '?' there too.
    if (::isatty(STDERR_FILENO)) {
      for (char& c : quit_text)
        if (c != '\n') c = ShownByte(static_cast<unsigned char>(c));
    }
    std::fputs(quit_text.c_str(), stderr);
  }
  return code;
}

}  // namespace
}  // namespace bib

int main(int argc, char** argv) {
  using namespace bib;
  const CommandLine cl = ParseCommandLine(argc, argv);
  switch (cl.action) {
    case CommandLine::Action::kUsageError:
      PrintError(cl.error);
      return kExitUsage;
    case CommandLine::Action::kHelp:
      std::fputs(UsageText().c_str(), stdout);
      return kExitFinished;
    case CommandLine::Action::kVersion:
      std::fputs(VersionText().c_str(), stdout);
      return kExitFinished;
    case CommandLine::Action::kRun:
    case CommandLine::Action::kSubcommand:
      break;
  }
  if (!cl.folder.empty() && ::chdir(cl.folder.c_str()) != 0) {
    PrintError("cannot work in folder '" + cl.folder + "': " + std::strerror(errno));
    return kExitUsage;
  }
  if (cl.action == CommandLine::Action::kSubcommand) return cl.subcommand->run(cl.subcommand_args);
  if (cl.settings.batch && !PosixFileSystem(".").Exists("data.txt")) {
    PrintError("there is no file data.txt in " + CurrentFolder());
    return kExitUsage;
  }
  return Run(cl);
}
