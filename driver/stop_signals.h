// Signals that end a run from outside: Ctrl-C (SIGINT), a hang-up (SIGHUP),
// a kill (SIGTERM) and Ctrl-\ (SIGQUIT).
//
// The handler only notes the signal. The run notices it at its next key
// wait or progress step (ScreenConsole), where StopRun is thrown; the run
// then ends as after Quit at a failure box: every table and capture file
// closed, so the files hold what was written, and the terminal given back.
// The program's status is 128 + the signal's number. A second signal of
// the same kind before that ends the program at once, as the signal would
// without a handler.
//
// SIGXFSZ is ignored: a write past the file-size limit (ulimit -f) then
// fails with EFBIG and takes the way of any failed write.
#ifndef BIBCOUPLE_DRIVER_STOP_SIGNALS_H_
#define BIBCOUPLE_DRIVER_STOP_SIGNALS_H_

namespace bib {

// Thrown where the run notices a stop signal.
struct StopRun {
  int signal = 0;
  int ExitStatus() const { return 128 + signal; }
};

// Ignores SIGXFSZ, for every command of the program.
void IgnoreFileSizeSignal();

// Catches the stop signals, except those that were ignored when the
// program started (a run under nohup keeps ignoring SIGHUP, a background
// job of a script SIGINT and SIGQUIT). System calls are not restarted after
// a stop signal, so a wait for input returns.
void CatchStopSignals();

// The stop signal caught so far, 0 when none.
int StopSignal();

// Throws StopRun when a stop signal has been caught.
void ThrowIfStopped();

// Called by the handler before a second signal ends the program at once
// (async-signal context): the terminal front end gives the terminal back.
void SetImmediateStopHook(void (*hook)());

}  // namespace bib

#endif  // BIBCOUPLE_DRIVER_STOP_SIGNALS_H_
