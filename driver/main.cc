// bibcouple: run in the folder that holds data.txt; no arguments.
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include "driver/console/screen_console.h"
#include "driver/console/virtual_screen.h"
#include "driver/front_end.h"
#include "driver/main_routine.h"
#include "stage/run_context.h"
#include "tablestore/failure.h"
#include "tablestore/file_system.h"
#include "tablestore/table_store.h"

namespace {

// The text of an exception that ended the run.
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

int main() {
  using namespace bib;
  std::unique_ptr<FrontEnd> front;
  if (::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO)) front = MakeTerminalFrontEnd();
  if (!front) front = MakeScriptedFrontEnd(STDIN_FILENO, stdout);

  PosixFileSystem fs(".");
  ScreenConsole console(front->keys(), front->display());
  Failures failures(&console);
  TableStore db(fs, failures);
  db.out().set_screen(&console);
  console.set_channels(&db.out());
  RunContext ctx{db, console};

  std::string quit_text;
  int code;
  try {
    code = RunProgram(ctx, Stages(), &quit_text);
  } catch (...) {
    // Anything but a Quit (memory exhausted): the run ends as after a Quit,
    // its tables and capture files closed without questions, and the reason
    // on the error output once the terminal is given back.
    failures.set_quitting();
    try {
      db.ResetStage();
    } catch (...) {
      // What could be closed has been.
    }
    quit_text = "\n" + Reason(std::current_exception()) + "\n";
    code = 1;
  }
  // Whatever is still open closes without asking: the screen is gone.
  failures.set_quitting();
  front->Finish(console.screen());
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
