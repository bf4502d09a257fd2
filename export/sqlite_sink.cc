// The SQLite database: one table per exported table, created and filled in
// one transaction, values bound as parameters, names always quoted (a
// column such as "is" is a keyword of SQL). The database is written under a
// temporary name without a rollback journal and put in place when complete.
#include <sqlite3.h>

#include <string>

#include "export/staged_output.h"
#include "export/table_sink.h"

namespace bib {

namespace {

// Turns the calls of a TableSink into SQLite statements on one connection. BeginTable creates the
// table and prepares the INSERT that Row fills and runs again for each row; EndTable discards it.
// Calls go BeginTable, Row, EndTable per table, then Commit once, which ends the transaction,
// closes the connection and lets StagedOutput give the file its final name. An SQLite error goes
// through Fail as an ExportError, and a sink destroyed before Commit takes its temporary file with
// it.
std::string Quoted(const std::string& name) {
  std::string q = "\"";
  for (char c : name) q += c == '"' ? std::string("\"\"") : std::string(1, c);
  return q + "\"";
}

const char* TypeName(ValueType t) {
  switch (t) {
    case ValueType::kInteger:
      return "INTEGER";
    case ValueType::kReal:
      return "REAL";
    case ValueType::kText:
      break;
  }
  return "TEXT";
}

class SqliteSink : public TableSink {
 public:
  explicit SqliteSink(const std::string& file) : out_(file, StagedOutput::Kind::kFile) {
    // No SQLITE_OPEN_CREATE: out_ has already made the file, and SQLite takes an empty file for an
    // empty database.
    if (sqlite3_open_v2(out_.path().c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
      Fail("cannot open");
    // The journal and sync modes must be set before BEGIN, as SQLite does not change them inside a
    // transaction. Doing without both is affordable because a failed file is thrown away and
    // Publish syncs the finished one.
    Exec("PRAGMA journal_mode=OFF");
    Exec("PRAGMA synchronous=OFF");
    Exec("PRAGMA locking_mode=EXCLUSIVE");
    Exec("BEGIN");
  }
  ~SqliteSink() override {
    sqlite3_finalize(insert_);
    sqlite3_close(db_);
  }

  void BeginTable(const std::string& name, const std::vector<OutColumn>& columns,
                  bool keyed) override {
    table_ = name;
    keyed_ = keyed;
    std::string create = "CREATE TABLE " + Quoted(name) + " (";
    std::string insert = "INSERT INTO " + Quoted(name) + " VALUES (";
    for (size_t i = 0; i < columns.size(); ++i) {
      // For columns nr (integer) and is (text) of table t this builds CREATE TABLE "t" ("nr"
      // INTEGER, "is" TEXT) and INSERT INTO "t" VALUES (?, ?).
      create += (i ? ", " : "") + Quoted(columns[i].name) + " " + TypeName(columns[i].type);
      insert += i ? ", ?" : "?";
    }
    Exec(create + ")");
    if (sqlite3_prepare_v2(db_, (insert + ")").c_str(), -1, &insert_, nullptr) != SQLITE_OK)
      Fail("cannot write");
  }

  void Row(const std::vector<Value>& values) override {
    for (size_t i = 0; i < values.size(); ++i) {
      const Value& v = values[i];
      int at = static_cast<int>(i) + 1;
      switch (v.kind) {
        case Value::kNull:
          sqlite3_bind_null(insert_, at);
          break;
        case Value::kInteger:
          sqlite3_bind_int64(insert_, at, v.integer);
          break;
        case Value::kReal:
          sqlite3_bind_double(insert_, at, v.real);
          break;
        case Value::kText:
          // SQLITE_STATIC makes SQLite keep the pointer without copying, so the text must stay
          // unchanged until the step below has run.
          sqlite3_bind_text(insert_, at, v.text.data(), static_cast<int>(v.text.size()),
                            SQLITE_STATIC);
          break;
      }
    }
    if (sqlite3_step(insert_) != SQLITE_DONE) Fail("cannot write");
    // Makes the statement ready for the next row but keeps its bindings, so a row needs a value
    // for each column to replace them all.
    sqlite3_reset(insert_);
  }

  void EndTable() override {
    sqlite3_finalize(insert_);
    insert_ = nullptr;
    // Indexing after the rows are in is cheaper than updating an index on each insert. Table au
    // gets the index au_nr.
    if (keyed_) Exec("CREATE INDEX " + Quoted(table_ + "_nr") + " ON " + Quoted(table_) + " (nr)");
  }

  void Commit() override {
    Exec("COMMIT");
    // Closing fails while a statement is still open, so EndTable must come first. db_ is cleared
    // only after success, so that Fail can still read the error text.
    if (sqlite3_close(db_) != SQLITE_OK) Fail("cannot write");
    db_ = nullptr;
    out_.Publish();
  }

 private:
  void Exec(const std::string& sql) {
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
      Fail("cannot write");
  }
  [[noreturn]] void Fail(const std::string& what) {
    std::string message = what + " " + out_.final_path();
    if (db_) message += ": " + std::string(sqlite3_errmsg(db_));
    throw ExportError(CommandFailure::kFileFailure, message);
  }

  StagedOutput out_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* insert_ = nullptr;
  std::string table_;
  bool keyed_ = false;
};

}  // namespace

std::unique_ptr<TableSink> MakeSqliteSink(const std::string& file) {
  return std::make_unique<SqliteSink>(file);
}

}  // namespace bib
