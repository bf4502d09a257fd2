// A scratch working directory with a table store, a silent console and
// verbs to lay out import tables row by row and read them back, for the
// tests of the address pass, the list split and SC09.
#ifndef BIBCOUPLE_TESTS_IMPORT_LIST_FIXTURE_H_
#define BIBCOUPLE_TESTS_IMPORT_LIST_FIXTURE_H_

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "driver/console/run_context.h"

namespace bib::testing_support {

using Row = std::vector<std::string>;

// Every failure box fails the test and quits the run.
class SilentConsole : public Console {
 public:
  void ClearScreen() override {}
  void ClearLinePart(int, int) override {}
  void WriteAt(int, int, std::string_view) override {}
  void WaitKey(std::string_view) override {}
  void CharField(std::string&) override {}
  void NumericField(Number&) override {}
  void ScreenLine(std::string_view) override {}
  Choice Ask(const StoreError& error, Choices) override {
    ADD_FAILURE() << error.MessageLine();
    return Choice::kQuit;
  }
};

class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "bibimport.XXXXXX").string();
    path_ = mkdtemp(pattern.data());
  }
  ~ScratchDir() { std::filesystem::remove_all(path_); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

class ImportTablesTest : public ::testing::Test {
 protected:
  struct Field {
    std::string name, type;
    int width;
  };

  ImportTablesTest()
      : fs_(dir_.path()), failures_(&console_), db_(fs_, failures_), ctx_{db_, console_} {
    db_.out().set_screen(&console_);
    db_.out().SetEcho(false);
  }

  // Creates `name` with these columns through a structure table.
  void MakeTable(std::string_view name, const std::vector<Field>& fields) {
    db_.Select(1);
    db_.CreateStructureTable("mk_struct");
    for (const Field& f : fields) {
      db_.AppendBlank();
      db_.Put("field_name", f.name);
      db_.Put("field_type", f.type);
      db_.PutInt("field_len", f.width);
    }
    db_.CreateFrom(name, "mk_struct");
    db_.CloseAll();
    db_.DeleteFile("mk_struct.dbf");
  }

  // The tables the import has made before the address pass, empty.
  void MakeImportTables() {
    MakeTable("data", {{"data", "c", 210}, {"fieldn", "c", 3}});
    for (const char* list : {"au", "af", "em"})
      MakeTable(list, {{"nr", "c", 8}, {"au", "c", 80}, {"aunr", "n", 4}});
    MakeTable("cs", {{"nr", "c", 8}, {"csnr", "n", 6}, {"cs", "c", 254}, {"country", "c", 80}});
    MakeTable("csau", {{"nr", "c", 8}, {"afnr", "n", 6}, {"csnr", "n", 6}});
    MakeTable("core", {{"nr", "c", 8},  {"ti", "c", 254}, {"so", "c", 154}, {"ab", "m", 10},
                       {"bp", "c", 10}, {"j9", "c", 40},  {"py", "c", 10},  {"vl", "c", 10},
                       {"de", "c", 254}, {"wc", "c", 254}, {"id", "c", 254}});
  }

  // Appends one row per entry, the values going to `columns` in order;
  // numeric columns take the numeric reading of their text.
  void Fill(std::string_view table, const std::vector<std::string>& columns,
            const std::vector<Row>& rows) {
    db_.Select(1);
    db_.Use(table);
    std::vector<Column> cols;
    std::vector<bool> numeric;
    for (const std::string& c : columns) {
      cols.push_back(db_.Col(c));
      numeric.push_back(db_.Columns()[cols.back().index - 1].type == ColumnType::kNumeric);
    }
    for (const Row& row : rows) {
      db_.AppendBlank();
      for (size_t i = 0; i < row.size(); ++i) {
        if (numeric[i]) {
          db_.Put(cols[i], ReadNumber(row[i]));
        } else {
          db_.Put(cols[i], row[i]);
        }
      }
    }
    db_.CloseAll();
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
    db_.Select(1);
    db_.Use(table);
    std::vector<Row> rows;
    for (; !db_.Eof(); db_.Skip()) {
      Row row;
      for (const std::string& c : columns) {
        const Column col = db_.Col(c);
        if (db_.Columns()[col.index - 1].type == ColumnType::kNumeric) {
          row.emplace_back(AllTrim(NumberText(db_.Num(col))));
        } else {
          row.emplace_back(RTrim(db_.Str(col)));
        }
      }
      rows.push_back(std::move(row));
    }
    db_.CloseAll();
    return rows;
  }

  std::string FileBytes(std::string_view name) const {
    std::ifstream in(std::filesystem::path(dir_.path()) / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  bool FileThere(std::string_view name) const {
    return std::filesystem::exists(std::filesystem::path(dir_.path()) / name);
  }

  ScratchDir dir_;
  PosixFileSystem fs_;
  SilentConsole console_;
  Failures failures_;
  TableStore db_;
  RunContext ctx_;
};

}  // namespace bib::testing_support

#endif  // BIBCOUPLE_TESTS_IMPORT_LIST_FIXTURE_H_
