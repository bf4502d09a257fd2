// Failure reports of the table store and the way the user answers them.
//
// Every failing step returns a Status; Failures::Guard is the one place
// that shows it through the FailureBox (the console's message box) with the
// choices the failure table gives its kind, and acts on the answer: Retry
// runs the step again, Default skips its effect, Quit ends the run by
// throwing QuitRun, which only the run driver catches; it writes
// QuitRun::Text() to the error output and exits with 1.
//
//   Kind                 Choices              Default means
//   Open error           Quit Retry Default   the file stays closed
//   Create error         Quit Retry Default   no file (an index: not written)
//   Read error           Quit Retry Default   blanks (records), the empty text
//                                             (memo values), end of input
//   Write error          Quit                 -
//   Corruption detected  Quit Retry Default   as an open failure
//   Data width error     Quit Default         the column keeps its asterisks
//   Data type error      Quit Default         nothing is read or written
//   Argument error       Quit                 -
//   No controlling order Quit Default         the seek does nothing
//   Work area not in use Quit Default         the operation does nothing
//   Folder in use        Quit Retry           -  (another run holds the folder)
#ifndef BIBCOUPLE_TABLESTORE_FAILURE_H_
#define BIBCOUPLE_TABLESTORE_FAILURE_H_

#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "tablestore/status.h"

namespace bib {

enum class Choice { kQuit, kRetry, kDefault };

struct Choices {
  bool retry = false;
  bool use_default = false;

  // The choices the system offers for each kind of failure.
  static Choices For(FailureKind kind);
};

// The console's message box. Implemented by the driver; tests script it.
class FailureBox {
 public:
  virtual ~FailureBox() = default;
  // Shows the failure with "Quit" plus the allowed choices and returns the
  // user's answer (only kQuit or an allowed choice).
  virtual Choice Ask(const StoreError& error, Choices allowed) = 0;
};

// The list of active routines, innermost last, for the "Called from" lines.
class RoutineTrace {
 public:
  struct Frame {
    std::string routine;
    unsigned line = 0;
  };
  RoutineTrace() { unwound_.reserve(kUnwoundFrames); }
  void Push(std::string routine, unsigned line) {
    unwound_.clear();
    frames_.push_back({std::move(routine), line});
  }
  // Leaves the innermost routine. When an exception leaves it (`unwinding`),
  // it is kept for unwound(), without allocating (out of memory is such an
  // exception).
  void Pop(bool unwinding = false) {
    if (frames_.empty()) return;
    if (unwinding && unwound_.size() < unwound_.capacity())
      unwound_.push_back(std::move(frames_.back()));
    frames_.pop_back();
  }
  // The routines the last exception left, innermost first, until the next
  // routine starts: what the run was doing when it was thrown.
  const std::vector<Frame>& unwound() const { return unwound_; }
  // Records the line being executed by the innermost routine.
  void SetLine(unsigned line) {
    if (!frames_.empty()) frames_.back().line = line;
  }
  const std::vector<Frame>& frames() const { return frames_; }

 private:
  static constexpr size_t kUnwoundFrames = 32;
  std::vector<Frame> frames_;
  std::vector<Frame> unwound_;
};

// Thrown by Failures::Guard when the user chooses Quit.
struct QuitRun {
  StoreError error;
  std::vector<RoutineTrace::Frame> trace;  // innermost last
  // The text written to the error output: a line break and the message (with
  // a blank and the DOS line appended when there is one), then per active
  // routine, innermost first, a line break and "Called from NAME(line)  ".
  std::string Text() const;
};

class Failures {
 public:
  explicit Failures(FailureBox* box = nullptr) : box_(box) {}
  void set_box(FailureBox* box) { box_ = box; }
  RoutineTrace& trace() { return trace_; }

  // Runs `step` (a callable returning Status) until it succeeds: returns true
  // then. A failure is shown with the choices of its kind; on Retry the step
  // runs again, on Default Guard returns false and the caller goes on without
  // the step's effect, on Quit it throws QuitRun. While the run is ending
  // after a Quit, every failure is taken as Default without a question.
  // A step must leave things so that running it again is safe.
  template <typename Step>
  bool Guard(Step&& step) {
    for (;;) {
      Status s = step();
      if (s.ok()) return true;
      if (Answer(s.error(), Choices::For(s.kind())) == Choice::kDefault) return false;
    }
  }
  // For a failure that running again cannot mend (a number too wide, a
  // missing column): shown without Retry; true when `status` is ok, false
  // after Default.
  bool Report(const Status& status) {
    if (status.ok()) return true;
    Choices allowed = Choices::For(status.kind());
    allowed.retry = false;
    return Answer(status.error(), allowed) != Choice::kDefault;
  }

  // Set once the run is ending after Quit, so closing tables reports nothing.
  void set_quitting(bool on = true) { quitting_ = on; }
  bool quitting() const { return quitting_; }

 private:
  // Shows the failure and returns kRetry or kDefault, or throws QuitRun. An
  // answer that `allowed` does not offer counts as Quit.
  Choice Answer(const StoreError& error, Choices allowed);

  FailureBox* box_;
  RoutineTrace trace_;
  bool quitting_ = false;
};

// Marks a routine of the system as active for the length of a scope:
//   ActiveRoutine here(ctx.trace(), "GENERATE");
class ActiveRoutine {
 public:
  // `line` defaults to the line of the caller (a builtin that g++ and
  // clang both have, unlike std::source_location in older clang).
  ActiveRoutine(RoutineTrace& trace, std::string name, unsigned line = __builtin_LINE())
      : trace_(trace), exceptions_(std::uncaught_exceptions()) {
    trace_.Push(std::move(name), line);
  }
  ~ActiveRoutine() { trace_.Pop(std::uncaught_exceptions() > exceptions_); }
  ActiveRoutine(const ActiveRoutine&) = delete;
  ActiveRoutine& operator=(const ActiveRoutine&) = delete;

 private:
  RoutineTrace& trace_;
  int exceptions_;  // exceptions in flight when the routine started
};

}  // namespace bib

#endif  // BIBCOUPLE_TABLESTORE_FAILURE_H_
