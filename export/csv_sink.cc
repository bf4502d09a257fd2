// The folder of CSV files: one TABLE.csv per table, UTF-8 without a byte
// order mark, a header row of the column names, fields separated by commas,
// lines ended by CR LF, a field quoted (its quotes doubled) when it holds a
// comma, a quote, CR or LF (RFC 4180). A NULL is an empty field; a number
// is written in the shortest form that reads back as the same value.
//
// The folder for spreadsheets is the same but for texts that begin with =,
// +, -, @, a tab or a carriage return: a spreadsheet opening the file would
// take such a cell for a formula (a title "=HYPERLINK(...)", a name
// "-Deane, CD", a cell "+") and run it. Such a text gets an apostrophe in
// front, as OWASP's advice on CSV injection has it; the spreadsheet then
// shows it as text. Numbers are written as numbers in both forms.
#include <charconv>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "export/staged_output.h"
#include "export/table_sink.h"
#include "tablestore/file_system.h"

namespace bib {

void AppendCsvText(std::string& out, std::string_view text, CsvForm form) {
  const bool formula = form == CsvForm::kForSpreadsheets && !text.empty() &&
                       std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos;
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
    if (formula) out += '\'';
    out += text;
    return;
  }
  out += '"';
  if (formula) out += '\'';
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

namespace {

constexpr size_t kBufferBytes = 1 << 20;

class CsvSink : public TableSink {
 public:
  CsvSink(const std::string& dir, CsvForm form)
      : out_(dir, StagedOutput::Kind::kFolder), fs_(out_.path()), form_(form) {}

  void BeginTable(const std::string& name, const std::vector<OutColumn>& columns,
                  bool /*keyed*/) override {
    name_ = name + ".csv";
    if (Status s = fs_.Create(name_, &file_); !s.ok()) Fail(s.os_code());
    offset_ = 0;
    for (size_t i = 0; i < columns.size(); ++i) {
      if (i) buffer_ += ',';
      AppendCsvText(buffer_, columns[i].name, CsvForm::kExact);
    }
    buffer_ += "\r\n";
  }

  void Row(const std::vector<Value>& values) override {
    for (size_t i = 0; i < values.size(); ++i) {
      if (i) buffer_ += ',';
      const Value& v = values[i];
      switch (v.kind) {
        case Value::kNull:
          break;
        case Value::kInteger:
          buffer_ += std::to_string(v.integer);
          break;
        case Value::kReal: {
          char digits[64];
          auto end = std::to_chars(digits, digits + sizeof digits, v.real).ptr;
          buffer_.append(digits, end);
          break;
        }
        case Value::kText:
          AppendCsvText(buffer_, v.text, form_);
          break;
      }
    }
    buffer_ += "\r\n";
    if (buffer_.size() >= kBufferBytes) Drain();
  }

  void EndTable() override {
    Drain();
    file_.reset();
  }

  void Commit() override { out_.Publish(); }

 private:
  void Drain() {
    if (buffer_.empty()) return;
    if (Status s = file_->WriteAt(offset_, buffer_.data(), buffer_.size()); !s.ok()) {
      Fail(s.os_code());
    }
    offset_ += buffer_.size();
    buffer_.clear();
  }

  [[noreturn]] void Fail(int err) {
    throw ExportError(CommandFailure::kFileFailure, "cannot write " + out_.final_path() + "/" +
                                                        name_ + ": " + std::strerror(err));
  }

  StagedOutput out_;
  PosixFileSystem fs_;
  CsvForm form_;
  std::unique_ptr<File> file_;
  std::string name_;
  std::string buffer_;
  uint64_t offset_ = 0;
};

}  // namespace

std::unique_ptr<TableSink> MakeCsvSink(const std::string& dir, CsvForm form) {
  return std::make_unique<CsvSink>(dir, form);
}

}  // namespace bib
