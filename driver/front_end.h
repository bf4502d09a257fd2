// The two front ends of the console: where keys come from and where the
// screen goes.
//
// Scripted (standard input is not a terminal): every byte of standard input
// is one key press, nothing is drawn while the run goes on, and the last
// screen is printed to standard output at the end. Batch (a run started
// with its threshold on the command line): the same without any key.
//
// Terminal (standard input and output are a terminal): the keyboard and a
// full-screen view drawn with the terminal library. At the end the terminal
// is given back and the last screen is printed as plain text, so it stays
// readable after the shell prompt returns.
#ifndef BIBCOUPLE_DRIVER_FRONT_END_H_
#define BIBCOUPLE_DRIVER_FRONT_END_H_

#include <cstdio>
#include <memory>

#include "driver/console/screen_console.h"
#include "driver/console/virtual_screen.h"

namespace bib {

class FrontEnd {
 public:
  virtual ~FrontEnd() = default;
  virtual KeySource& keys() = 0;
  // Null when nothing is drawn during the run.
  virtual Display* display() = 0;
  // The run is over: gives the terminal back (if taken) and prints the last
  // screen. Called once. Returns 0, or the errno value of a failed write of
  // the screen.
  virtual int Finish(const VirtualScreen& screen) = 0;
  // The run was stopped by a signal: gives the terminal back (if taken)
  // without printing anything. Called once, in place of Finish.
  virtual void GiveBack() {}
};

// Keys from the bytes read from `in_fd`; the last screen goes to `out`
// (bytes outside printable ASCII shown as '?' when `out` is a terminal).
std::unique_ptr<FrontEnd> MakeScriptedFrontEnd(int in_fd, FILE* out);

// A batch run: no keys at all (standard input is not read), nothing drawn,
// the last screen to `out` as the scripted front end prints it. The
// progress of long passes is shown on one line of `progress`, a terminal
// (null: not shown).
std::unique_ptr<FrontEnd> MakeBatchFrontEnd(FILE* out, FILE* progress);

// Takes over the terminal on standard input and output; null when the
// terminal cannot be set up (unknown terminal type), so the caller can fall
// back to the scripted front end. The stop signals (stop_signals.h) must be
// caught before, so that the terminal library leaves them to the program.
std::unique_ptr<FrontEnd> MakeTerminalFrontEnd();

}  // namespace bib

#endif  // BIBCOUPLE_DRIVER_FRONT_END_H_
