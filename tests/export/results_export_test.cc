// How the export turns each kind of column into a typed value, on a table
// made for the purpose (with the date and logical columns no table of a run
// has), read by the export library into a sink that keeps the rows.
#include "export/results_export.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/support/run_fixture.h"
#include "tests/support/tables.h"

namespace bib::testing {
namespace {

class KeepingSink : public TableSink {
 public:
  struct Table {
    std::vector<OutColumn> columns;
    bool keyed = false;
    std::vector<std::vector<Value>> rows;
  };
  void BeginTable(const std::string& name, const std::vector<OutColumn>& columns,
                  bool keyed) override {
    current_ = &tables[name];
    current_->columns = columns;
    current_->keyed = keyed;
  }
  void Row(const std::vector<Value>& values) override { current_->rows.push_back(values); }
  void EndTable() override { current_ = nullptr; }
  void Commit() override { committed = true; }

  std::map<std::string, Table> tables;
  bool committed = false;

 private:
  Table* current_ = nullptr;
};

std::string Shown(const Value& v) {
  switch (v.kind) {
    case Value::kNull:
      return "NULL";
    case Value::kInteger:
      return "int " + std::to_string(v.integer);
    case Value::kReal:
      return "real " + std::to_string(v.real);
    case Value::kText:
      break;
  }
  return "'" + v.text + "'";
}

class ExportColumns : public RunFixture {};

TEST_F(ExportColumns, EachKindBecomesItsTypedValue) {
  MakeTable(db, "core",
            {{"nr", "c", 8, 0},
             {"ti", "c", 5, 0},
             {"ab", "m", 10, 0},
             {"tc", "n", 6, 0},
             {"few", "n", 3, 0},
             {"cos", "n", 10, 6},
             {"day", "d", 8, 0},
             {"ok", "l", 1, 0}});
  db.AppendBlank();
  db.Put("nr", "n1");
  db.Put("ti", "Title too long");
  db.Put("ab", "An abstract  ");
  db.PutInt("tc", 12);
  console.keys().Push("d");  // the data-width failure answered Default: asterisks
  db.PutInt("few", 1234);
  db.Put("cos", Number::Dec(0.5, 6));
  db.Put("day", "20240131");
  db.Put("ok", "T");
  db.AppendBlank();  // a new record: every column blank
  db.AppendBlank();
  db.Put("nr", "gone");
  db.Delete();
  db.CloseAll();

  KeepingSink sink;
  ExportTables(fs, ExportRequest{ExportFormat::kSqlite, "out.sqlite", "test", {}}, sink);
  EXPECT_TRUE(sink.committed);
  const KeepingSink::Table& core = sink.tables["core"];
  EXPECT_TRUE(core.keyed);
  const ValueType t = ValueType::kText, i = ValueType::kInteger, r = ValueType::kReal;
  const std::vector<std::pair<std::string, ValueType>> want_columns = {
      {"nr", t}, {"ti", t}, {"ab", t}, {"tc", i}, {"few", i}, {"cos", r}, {"day", t}, {"ok", i}};
  ASSERT_EQ(core.columns.size(), want_columns.size());
  for (size_t k = 0; k < want_columns.size(); ++k) {
    EXPECT_EQ(core.columns[k].name, want_columns[k].first);
    EXPECT_EQ(core.columns[k].type, want_columns[k].second) << want_columns[k].first;
  }
  const std::vector<std::vector<std::string>> want_rows = {
      {"'n1'", "'Title'", "'An abstract'", "int 12", "NULL", "real 0.500000", "'2024-01-31'",
       "int 1"},
      {"''", "''", "''", "int 0", "int 0", "real 0.000000", "NULL", "NULL"},
  };
  ASSERT_EQ(core.rows.size(), want_rows.size());  // the deleted record is left out
  for (size_t row = 0; row < want_rows.size(); ++row) {
    for (size_t k = 0; k < want_rows[row].size(); ++k)
      EXPECT_EQ(Shown(core.rows[row][k]), want_rows[row][k]) << row << " " << k;
  }
  // The run table counts the record table; without the analysis its
  // figures are NULL.
  const KeepingSink::Table& run = sink.tables["run"];
  ASSERT_EQ(run.rows.size(), 1u);
  EXPECT_EQ(Shown(run.rows[0][2]), "int 2");
  EXPECT_EQ(Shown(run.rows[0][7]), "NULL");
}

}  // namespace
}  // namespace bib::testing
