// Where the exported tables go: a SQLite database or a folder of CSV files.
// Both are written beside their final name and put in place only when
// complete, so a failed export leaves nothing half-written.
#ifndef BIBCOUPLE_EXPORT_TABLE_SINK_H_
#define BIBCOUPLE_EXPORT_TABLE_SINK_H_

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace bib {

// Why an export failed.
enum class ExportFailure {
  kWrongRequest,  // no results in the folder, no output name, an output that exists
  kFileFailure,   // a table that cannot be read, an output that cannot be written
  kInterrupted,   // a stop signal
};

// A failure of the export: what kind, and the message for the error output.
struct ExportError : std::runtime_error {
  ExportError(ExportFailure failure, const std::string& message, int signal = 0)
      : std::runtime_error(message), failure(failure), signal(signal) {}
  ExportFailure failure;
  int signal;  // kInterrupted: the signal's number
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
  static Value Text(std::string t) { return Value{kText, 0, 0, std::move(t)}; }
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
// The folder DIR (which must not exist) with one TABLE.csv per table.
std::unique_ptr<TableSink> MakeCsvSink(const std::string& dir);

}  // namespace bib

#endif  // BIBCOUPLE_EXPORT_TABLE_SINK_H_
