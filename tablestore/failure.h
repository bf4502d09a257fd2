// Failure reports of the table store and the way the user answers them.
//
// A failing operation builds a StoreError and hands it to Failures::Raise,
// which shows it through the FailureBox (the console's message box) with the
// choices the failure allows. Retry repeats the failing step, Default lets the
// operation fail quietly, Quit ends the run: Raise throws QuitRun, which only
// main() catches; it writes QuitText() to the error output and exits with 1.
#ifndef BIBCOUPLE_TABLESTORE_FAILURE_H_
#define BIBCOUPLE_TABLESTORE_FAILURE_H_

#include <exception>
#include <optional>
#include <string>
#include <vector>

namespace bib {

enum class FailureKind {
  kOpen,         // "Open error"
  kCreate,       // "Create error"
  kWrite,        // "Write error"
  kCorruption,   // "Corruption detected"
  kDataWidth,    // "Data width error"
  kDataType,     // "Data type error"
  kArgument,     // "Argument error"
  kNoOrder,      // "No controlling order"
  kNotInUse,     // "Work area not in use"
  kFolderInUse,  // "Folder in use by another run"
};

struct StoreError {
  FailureKind kind = FailureKind::kOpen;
  std::string layer;  // "Error " + layer + "/" + code
  int code = 0;
  std::string description;  // the text after the two blanks
  std::string subject;      // file name, or column / operation name
  std::optional<int> os_code;

  // Builds the error of `kind` with its standard layer, code and description.
  static StoreError Of(FailureKind kind, std::string subject,
                       std::optional<int> os_code = std::nullopt);
  // "Error DBFNTX/1001  Open error: data2.txt"
  std::string MessageLine() const;
  // "(DOS Error 2)", or empty when the operating system gave no code.
  std::string OsLine() const;
};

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

// Thrown by Failures::Raise when the user chooses Quit.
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

  // Shows the failure and returns kRetry or kDefault, or throws QuitRun.
  // While the run is ending after a Quit, every failure defaults silently.
  Choice Raise(const StoreError& error);
  // Raise with the standard description and choices of `kind`.
  Choice Raise(FailureKind kind, std::string subject, std::optional<int> os_code = std::nullopt);

  // Set once the run is ending after Quit, so closing tables reports nothing.
  void set_quitting() { quitting_ = true; }
  bool quitting() const { return quitting_; }

 private:
  FailureBox* box_;
  RoutineTrace trace_;
  bool quitting_ = false;
};

// Marks a routine of the system as active for the length of a scope:
//   ActiveRoutine here(ctx.failures.trace(), "GENERATE");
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
