// Verbs to lay out import tables row by row in the scratch folder of a run
// fixture and to read them back, for the tests of the address pass, the
// list split and SC09.
#ifndef BIBCOUPLE_TESTS_IMPORT_LIST_FIXTURE_H_
#define BIBCOUPLE_TESTS_IMPORT_LIST_FIXTURE_H_

#include <string>
#include <string_view>
#include <vector>

#include "tests/support/run_fixture.h"
#include "tests/support/tables.h"

namespace bib::testing_support {

using Row = std::vector<std::string>;

class ImportTablesTest : public bib::testing::RunFixture {
 protected:
  // Line output reaches only the capture files, as during the import.
  ImportTablesTest() { db.out().SetEcho(false); }

  // Creates `name` with these columns (name, type letter, width), closed.
  void MakeTable(std::string_view name, const std::vector<bib::testing::TestColumn>& columns) {
    db.Select(1);
    bib::testing::MakeTable(db, name, columns);
    db.CloseAll();
  }

  // The tables the import has made before the address pass, empty.
  void MakeImportTables() {
    MakeTable("data", {{"data", "c", 210}, {"fieldn", "c", 3}});
    for (const char* list : {"au", "af", "em"})
      MakeTable(list, {{"nr", "c", 8}, {"au", "c", 80}, {"aunr", "n", 4}});
    MakeTable("cs", {{"nr", "c", 8}, {"csnr", "n", 6}, {"cs", "c", 254}, {"country", "c", 80}});
    MakeTable("csau", {{"nr", "c", 8}, {"afnr", "n", 6}, {"csnr", "n", 6}});
    MakeTable("core", {{"nr", "c", 8},
                       {"ti", "c", 254},
                       {"so", "c", 154},
                       {"ab", "m", 10},
                       {"bp", "c", 10},
                       {"j9", "c", 40},
                       {"py", "c", 10},
                       {"vl", "c", 10},
                       {"de", "c", 254},
                       {"wc", "c", 254},
                       {"id", "c", 254}});
  }

  // Appends one row per entry, the values going to `columns` in order;
  // numeric columns take the numeric reading of their text.
  void Fill(std::string_view table, const std::vector<std::string>& columns,
            const std::vector<Row>& rows) {
    db.Select(1);
    db.Use(table);
    std::vector<Column> cols;
    std::vector<bool> numeric;
    for (const std::string& c : columns) {
      cols.push_back(db.Col(c));
      numeric.push_back(db.Columns()[cols.back().index - 1].type == ColumnType::kNumeric);
    }
    for (const Row& row : rows) {
      db.AppendBlank();
      for (size_t i = 0; i < row.size(); ++i) {
        if (numeric[i]) {
          db.Put(cols[i], ReadNumber(row[i]));
        } else {
          db.Put(cols[i], row[i]);
        }
      }
    }
    db.CloseAll();
  }

  // Export lines into the staging table: the first three characters are
  // the field tag, the rest the text. "PT " lines also add the record's
  // core row n1, n2, ...
  void Staging(const std::vector<std::string>& lines) {
    std::vector<Row> rows, keys;
    for (const std::string& line : lines) {
      rows.push_back({std::string(Left(line, 3)), std::string(SubStr(line, 4))});
      if (PrefixEq(line, "PT ")) keys.push_back({"n" + std::to_string(keys.size() + 1)});
    }
    Fill("data", {"fieldn", "data"}, rows);
    Fill("core", {"nr"}, keys);
  }

  // The rows of `table` in record order: character values without trailing
  // blanks, numbers as their text without blanks.
  std::vector<Row> Read(std::string_view table, const std::vector<std::string>& columns) {
    db.Select(1);
    db.Use(table);
    std::vector<Row> rows;
    for (; !db.Eof(); db.Skip()) {
      Row row;
      for (const std::string& c : columns) {
        const Column col = db.Col(c);
        if (db.Columns()[col.index - 1].type == ColumnType::kNumeric) {
          row.emplace_back(AllTrim(NumberText(db.Num(col))));
        } else {
          row.emplace_back(RTrim(db.Str(col)));
        }
      }
      rows.push_back(std::move(row));
    }
    db.CloseAll();
    return rows;
  }

  std::string FileBytes(std::string_view name) const { return dir.Read(name); }
  bool FileThere(std::string_view name) const { return dir.Exists(name); }
};

}  // namespace bib::testing_support

#endif  // BIBCOUPLE_TESTS_IMPORT_LIST_FIXTURE_H_
