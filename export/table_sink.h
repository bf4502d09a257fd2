// Where the exported tables go: a SQLite database or a folder of CSV files.
// Both are written beside their final name and put in place only when
// complete, so a failed export leaves nothing half-written.
#ifndef BIBCOUPLE_EXPORT_TABLE_SINK_H_
#define BIBCOUPLE_EXPORT_TABLE_SINK_H_

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "stage/exit_status.h"

namespace bib {

// A failure of the export: what kind (no results in the folder, no output
// name, an output that exists; a table that cannot be read, an output that
// cannot be written; a stop signal), and the message for the error output.
struct ExportError : std::runtime_error {
  ExportError(CommandFailure failure, const std::string& message, int signal = 0)
      : std::runtime_error(message), failure(failure), signal(signal) {}
  // A kFileFailure for the errno value `os_error`.
  static ExportError OsFailure(const std::string& message, int os_error) {
    ExportError e(CommandFailure::kFileFailure, message);
    e.os_error = os_error;
    return e;
  }
  CommandFailure failure;
  int signal;        // kInterrupted: the signal's number
  int os_error = 0;  // the errno value behind it, 0 when none
};

enum class ValueType { kInteger, kReal, kText };

struct Value {
  enum Kind { kNull, kInteger, kReal, kText };
  Kind kind = kNull;
  long long integer = 0;
  double real = 0;
  std::string text;  // valid UTF-8

  static Value Null() { return Value{}; }
  static Value Integer(long long v) { return Value{kInteger, v, 0, {}}; }
  static Value Real(double v) { return Value{kReal, 0, v, {}}; }
  // A NUL byte of the data becomes U+FFFD (the replacement character):
  // readers of SQLite text and of CSV files take a NUL for the end of the
  // text. Other control characters stay as they are.
  static Value Text(std::string t) {
    if (t.find('\0') != std::string::npos) {
      std::string clean;
      for (char c : t)
        clean += c == '\0' ? std::string_view("\xEF\xBF\xBD") : std::string_view(&c, 1);
      t = std::move(clean);
    }
    return Value{kText, 0, 0, std::move(t)};
  }
};

struct OutColumn {
  std::string name;  // lower case
  ValueType type = ValueType::kText;
};

class TableSink {
 public:
  virtual ~TableSink() = default;
  // Starts a table; `keyed` asks for an index on its column "nr".
  virtual void BeginTable(const std::string& name, const std::vector<OutColumn>& columns,
                          bool keyed) = 0;
  // One row, a value per column in column order.
  virtual void Row(const std::vector<Value>& values) = 0;
  virtual void EndTable() = 0;
  // Puts the finished output in place under its final name. Without this
  // call the sink removes everything it wrote when it is destroyed.
  virtual void Commit() = 0;
};

// The database FILE (which must not exist); an ExportError otherwise.
std::unique_ptr<TableSink> MakeSqliteSink(const std::string& file);
// The two forms of CSV. kExact: every text as it is, for programs. For
// a spreadsheet, a text that a spreadsheet would take for a formula (one
// that begins with =, +, -, @, a tab or a carriage return) gets an
// apostrophe in front, which makes the cell text.
enum class CsvForm { kExact, kForSpreadsheets };

// Appends the UTF-8 `text` to `out` as one CSV field in the form `form`:
// quoted, its quotes doubled, when it holds a comma, a quote, CR or LF
// (RFC 4180).
void AppendCsvText(std::string& out, std::string_view text, CsvForm form);

// The folder DIR (which must not exist) with one TABLE.csv per table in
// the form `form`.
std::unique_ptr<TableSink> MakeCsvSink(const std::string& dir, CsvForm form = CsvForm::kExact);

}  // namespace bib

#endif  // BIBCOUPLE_EXPORT_TABLE_SINK_H_
