/*
 * Gives each failure kind its layer, code, wording and choices, and carries out the user's answer.
 * StoreError::Of and Choices::For both draw on the one table in Info, so a kind's message and its
 * choices are kept together. Guard and Report reach Failures::Answer, which either hands back a
 * choice or ends the run with a QuitRun, whose Text() builds on MessageLine and OsLine.
 */
#include "tablestore/failure.h"

namespace bib {

namespace {

struct KindInfo {
  const char* layer;
  int code;
  const char* description;
  bool retry;
  bool use_default;
};

// A value without a case falls out of the switch to code 9999, which offers Quit alone.
KindInfo Info(FailureKind kind) {
  switch (kind) {
    case FailureKind::kOpen:
      return {"DBFNTX", 1001, "Open error", true, true};
    case FailureKind::kCreate:
      return {"DBFNTX", 1004, "Create error", true, true};
    case FailureKind::kRead:
      return {"DBFNTX", 1010, "Read error", true, true};
    case FailureKind::kWrite:
      return {"DBFNTX", 1011, "Write error", false, false};
    case FailureKind::kCorruption:
      return {"DBFNTX", 1012, "Corruption detected", true, true};
    case FailureKind::kDataWidth:
      return {"DBFNTX", 1021, "Data width error", false, true};
    case FailureKind::kDataType:
      return {"DBFNTX", 1020, "Data type error", false, true};
    case FailureKind::kArgument:
      return {"DBFNTX", 1003, "Argument error", false, false};
    case FailureKind::kNoOrder:
      return {"DBFNTX", 1201, "No controlling order", false, true};
    case FailureKind::kNotInUse:
      return {"BASE", 2001, "Work area not in use", false, true};
    case FailureKind::kFolderInUse:
      return {"BASE", 2002, "Folder in use by another run", true, false};
    case FailureKind::kFolderLock:
      return {"BASE", 2003, "Folder cannot be locked", true, false};
  }
  return {"BASE", 9999, "Unknown error", false, false};
}

}  // namespace

StoreError StoreError::Of(FailureKind kind, std::string subject, std::optional<int> os_code) {
  KindInfo info = Info(kind);
  StoreError e;
  e.kind = kind;
  e.layer = info.layer;
  e.code = info.code;
  e.description = info.description;
  e.subject = std::move(subject);
  e.os_code = os_code;
  return e;
}

// Built by appending: g++ 12 warns falsely (-Wrestrict) on long chains of
// std::string operator+ at -O3.
std::string StoreError::MessageLine() const {
  // Kind kOpen with subject "A.DBF" gives "Error DBFNTX/1001  Open error: A.DBF".
  std::string line = "Error ";
  line.append(layer).append("/").append(std::to_string(code)).append("  ");
  line.append(description).append(": ").append(subject);
  return line;
}

std::string StoreError::OsLine() const {
  if (!os_code) return std::string();
  std::string line = "(DOS Error ";
  return line.append(std::to_string(*os_code)).append(")");
}

Choices Choices::For(FailureKind kind) {
  KindInfo info = Info(kind);
  return Choices{info.retry, info.use_default};
}

std::string QuitRun::Text() const {
  std::string out = "\n";
  out.append(error.MessageLine());
  if (error.os_code) out.append(" ").append(error.OsLine());
  for (auto it = trace.rbegin(); it != trace.rend(); ++it) {
    out.append("\nCalled from ").append(it->routine).append("(");
    out.append(std::to_string(it->line)).append(")  ");
  }
  out.append("\n");
  return out;
}

Choice Failures::Answer(const StoreError& error, Choices allowed) {
  // Comes before the box and the checks on `allowed`, so even a write error, which offers only
  // Quit, yields kDefault once the run is ending.
  if (quitting_) return Choice::kDefault;
  // With no box set, the first failure ends the run.
  Choice c = box_ ? box_->Ask(error, allowed) : Choice::kQuit;
  // Tested against `allowed`, not the kind: Report clears retry, so Retry on an open error counts
  // as Quit there.
  if (c == Choice::kRetry && !allowed.retry) c = Choice::kQuit;
  if (c == Choice::kDefault && !allowed.use_default) c = Choice::kQuit;
  if (c == Choice::kQuit) {
    // Set before the throw, so a step that fails during unwinding returns above instead of
    // throwing a second time. The frames are copied here because ActiveRoutine destructors pop
    // them on the way out.
    quitting_ = true;
    throw QuitRun{error, trace_.frames()};
  }
  return c;
}

}  // namespace bib
