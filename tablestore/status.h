// The outcome of an operation of the file layer: success, or a failure with
// everything the failure box shows (the kind, the file or column name, the
// operating system's error code).
//
// The file system, the table, memo and index files return a Status and
// change nothing they cannot finish, so the table store can run any of their
// operations again on Retry (see Failures::Guard).
#ifndef BIBCOUPLE_TABLESTORE_STATUS_H_
#define BIBCOUPLE_TABLESTORE_STATUS_H_

#include <memory>
#include <optional>
#include <string>

namespace bib {

enum class FailureKind {
  kOpen,         // "Open error": a file to be opened is missing or refused
  kCreate,       // "Create error": a file cannot be created or given its first bytes
  kRead,         // "Read error": bytes of an open file cannot be read
  kWrite,        // "Write error": a write to an open file does not complete
  kCorruption,   // "Corruption detected": a table, memo or index file is damaged
  kDataWidth,    // "Data width error"
  kDataType,     // "Data type error"
  kArgument,     // "Argument error"
  kNoOrder,      // "No controlling order"
  kNotInUse,     // "Work area not in use"
  kFolderInUse,  // "Folder in use by another run": another run holds the folder
  kFolderLock,   // "Folder cannot be locked": the folder refuses the lock (unreadable)
};

struct StoreError {
  FailureKind kind = FailureKind::kOpen;
  std::string layer;  // "Error " + layer + "/" + code
  int code = 0;
  std::string description;  // the text after the two blanks
  std::string subject;      // file name, or column / operation name
  std::optional<int> os_code;

  // Builds the error of `kind` with its layer, code and description from the
  // table of failure kinds (failure.cc, beside the choices each kind offers).
  static StoreError Of(FailureKind kind, std::string subject,
                       std::optional<int> os_code = std::nullopt);
  // "Error DBFNTX/1001  Open error: data2.txt"
  std::string MessageLine() const;
  // "(DOS Error 2)", or empty when the operating system gave no code.
  std::string OsLine() const;
};

class [[nodiscard]] Status {
 public:
  Status() = default;  // success
  Status(const Status& other)
      : error_(other.error_ ? std::make_unique<StoreError>(*other.error_) : nullptr) {}
  Status& operator=(const Status& other) {
    if (this != &other)
      error_ = other.error_ ? std::make_unique<StoreError>(*other.error_) : nullptr;
    return *this;
  }
  Status(Status&&) noexcept = default;
  Status& operator=(Status&&) noexcept = default;

  static Status Ok() { return Status(); }
  // A failure of `kind` concerning `subject` (a file, column or operation
  // name), with the operating system's error code when there is one.
  static Status Failure(FailureKind kind, std::string subject,
                        std::optional<int> os_code = std::nullopt) {
    Status s;
    s.error_ = std::make_unique<StoreError>(StoreError::Of(kind, std::move(subject), os_code));
    return s;
  }

  bool ok() const { return error_ == nullptr; }
  // REQUIRES: !ok().
  const StoreError& error() const { return *error_; }
  FailureKind kind() const { return error_->kind; }
  // The operating system's error code; 0 on success or when there is none.
  int os_code() const { return error_ && error_->os_code ? *error_->os_code : 0; }

  // The same failure reported as `kind` for the same subject and code: a
  // lower step's failure seen as the failure of the operation that ran it
  // (a header that cannot be written is a table that cannot be created).
  Status As(FailureKind kind) const {
    return ok() ? Status() : Failure(kind, error_->subject, error_->os_code);
  }
  // For results that are deliberately not reported (deleting a file that
  // may not exist).
  void IgnoreError() const {}

 private:
  std::unique_ptr<StoreError> error_;  // null on success
};

}  // namespace bib

#endif  // BIBCOUPLE_TABLESTORE_STATUS_H_
