#include "driver/stop_signals.h"

#include <signal.h>

namespace bib {

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGHUP, SIGTERM, SIGQUIT};

// The program's only mutable state at namespace scope, with g_screen_active
// of the terminal front end: a signal handler is given nothing but the
// signal's number, so what it sets and calls must be reachable from here.
// The signal caught first, 0 until then; set by the handler, read by the run.
volatile sig_atomic_t g_stop_signal = 0;
// What the handler calls before a second signal ends the program at once.
void (*volatile g_immediate_hook)() = nullptr;

extern "C" void OnStopSignal(int signal) {
  if (g_stop_signal == 0) {
    g_stop_signal = signal;
    return;
  }
  // Asked again while the run is still on its way out: end now.
  if (void (*hook)() = g_immediate_hook) hook();
  struct sigaction dfl = {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(signal, &dfl, nullptr);
  raise(signal);
}

}  // namespace

void IgnoreFileSizeSignal() {
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGXFSZ, &ignore, nullptr);
}

void CatchStopSignals() {
  struct sigaction on_stop = {};
  on_stop.sa_handler = OnStopSignal;
  sigemptyset(&on_stop.sa_mask);
  on_stop.sa_flags = 0;  // no SA_RESTART: a blocked read returns EINTR
  for (int signal : kStopSignals) {
    struct sigaction old = {};
    if (sigaction(signal, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
    sigaction(signal, &on_stop, nullptr);
  }
}

int StopSignal() { return g_stop_signal; }

void ThrowIfStopped() {
  if (int signal = g_stop_signal) throw StopRun{signal};
}

void SetImmediateStopHook(void (*hook)()) { g_immediate_hook = hook; }

}  // namespace bib
