// A table as the table store reads it from the files of a finished run:
// every record with its deleted flag, stored bytes, texts and numbers.
#ifndef BIBCOUPLE_TESTS_READERS_STORE_VIEW_H_
#define BIBCOUPLE_TESTS_READERS_STORE_VIEW_H_

#include <string>
#include <utility>
#include <vector>

#include "tablestore/failure.h"
#include "tablestore/file_system.h"
#include "tablestore/table_store.h"
#include "tests/support/scripted_console.h"

namespace bib::testing {

struct StoreRecord {
  bool deleted = false;
  std::vector<std::string> raw;   // the stored bytes of each column
  std::vector<std::string> text;  // character: as stored; memo: the memo text
  std::vector<double> number;     // numeric columns: the value read
};

struct StoreTable {
  std::vector<ColumnInfo> columns;
  std::vector<StoreRecord> records;  // in record order

  int Column(const std::string& name) const {  // 0-based; -1 when absent
    for (size_t i = 0; i < columns.size(); ++i)
      if (columns[i].name == name) return static_cast<int>(i);
    return -1;
  }
  std::vector<const StoreRecord*> Live() const {
    std::vector<const StoreRecord*> live;
    for (const StoreRecord& r : records)
      if (!r.deleted) live.push_back(&r);
    return live;
  }
};

// A table of a finished run open in the table store (a failure is answered
// Quit), closed when dropped.
struct OpenTable {
  PosixFileSystem fs;
  ScriptedConsole console;
  Failures failures{&console};
  TableStore db{fs, failures};
  OpenTable(const std::string& dir, const std::string& table) : fs{dir} { db.Use(table); }
  ~OpenTable() { db.CloseAll(); }
};

// Calls `visit(db)` at every record of `table` in `dir` as the table store
// reads it, in record order.
template <typename Visit>
void ForEachRecord(const std::string& dir, const std::string& table, Visit visit) {
  OpenTable open(dir, table);
  for (long n = 1; n <= open.db.RecCount(); ++n) {
    open.db.GoTo(n);
    visit(open.db);
  }
}

// Every record of `table` in `dir` as the table store reads it.
inline StoreTable ReadWithStore(const std::string& dir, const std::string& table) {
  OpenTable open(dir, table);
  TableStore& db = open.db;
  StoreTable t;
  t.columns = db.Columns();
  t.records.reserve(static_cast<size_t>(db.RecCount()));
  for (long n = 1; n <= db.RecCount(); ++n) {
    db.GoTo(n);
    StoreRecord r;
    r.deleted = db.Deleted();
    r.raw.reserve(t.columns.size());
    r.text.reserve(t.columns.size());
    r.number.reserve(t.columns.size());
    for (size_t i = 0; i < t.columns.size(); ++i) {
      bib::Column c{static_cast<int>(i) + 1};
      r.raw.emplace_back(db.Raw(c));
      r.text.push_back(db.Str(c));
      r.number.push_back(t.columns[i].type == ColumnType::kNumeric ? db.Num(c).value : 0);
    }
    t.records.push_back(std::move(r));
  }
  return t;
}

}  // namespace bib::testing

#endif  // BIBCOUPLE_TESTS_READERS_STORE_VIEW_H_
