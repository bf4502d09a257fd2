// A table store in a scratch folder with a console that keeps an 80 x 25
// screen, and the input tables of the coupling analysis (au and cr, with the
// import's columns) written straight through the store.
#ifndef BIBCOUPLE_TESTS_COUPLING_COUPLING_FIXTURE_H_
#define BIBCOUPLE_TESTS_COUPLING_COUPLING_FIXTURE_H_

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "stage/run_context.h"
#include "support/scripted_box.h"
#include "tablestore/table_store.h"

namespace bib {

// The screen as a grid of characters; keys are never waited for, failure
// boxes are answered by the scripted box `box` (Quit when its script is
// empty).
class GridConsole : public Console {
 public:
  GridConsole() { ClearScreen(); }

  void ClearScreen() override {
    for (std::string& row : grid_) row.assign(kCols, ' ');
    row_ = col_ = 0;
  }
  void ClearLinePart(int row, int col) override {
    grid_[row].replace(col, kCols - col, kCols - col, ' ');
    row_ = row;
    col_ = col;
  }
  void WriteAt(int row, int col, std::string_view text) override {
    row_ = row;
    col_ = col;
    Put(text);
  }
  void ScreenLine(std::string_view text) override {
    if (++row_ >= kRows) {
      for (int r = 1; r < kRows; ++r) grid_[r - 1] = grid_[r];
      grid_[kRows - 1].assign(kCols, ' ');
      row_ = kRows - 1;
    }
    col_ = 0;
    Put(text);
  }
  void WaitKey(std::string_view prompt) override {
    ScreenLine(prompt.empty() ? "Press any key to continue..." : prompt);
    ++keys_waited;
  }
  void CharField(std::string&) override {}
  void NumericField(Number&) override {}
  Choice Ask(const StoreError& error, Choices allowed) override { return box.Ask(error, allowed); }

  // Row `row` without its trailing blanks.
  std::string Row(int row) const { return std::string(RTrim(grid_[row])); }

  int keys_waited = 0;
  testing::ScriptedBox box;

 private:
  void Put(std::string_view text) {
    for (char c : text) {
      if (col_ >= kCols) break;
      grid_[row_][col_++] = c;
    }
  }
  std::array<std::string, kRows> grid_;
  int row_ = 0, col_ = 0;
};

class FixedDateFileSystem : public PosixFileSystem {
 public:
  using PosixFileSystem::PosixFileSystem;
  Date Today() override { return {2024, 5, 17}; }
};

class CouplingTest : public ::testing::Test {
 protected:
  CouplingTest() : dir_(MakeDir()), fs_(dir_), failures_(&console_), db_(fs_, failures_) {
    db_.out().set_screen(&console_);
  }
  ~CouplingTest() override { std::filesystem::remove_all(dir_); }

  struct Author {
    std::string nr, name;
  };
  struct Reference {
    std::string nr, text;
  };
  // au with the import's columns nr C8, au C80, aunr N4.
  void WriteAuthors(const std::vector<Author>& authors) {
    Create("au", {{"nr", "c", 8}, {"au", "c", 80}, {"aunr", "n", 4}});
    for (size_t i = 0; i < authors.size(); ++i) {
      db_.AppendBlank();
      db_.Put("nr", authors[i].nr);
      db_.Put("au", authors[i].name);
      db_.PutInt("aunr", static_cast<long long>(i + 1));
    }
    db_.Close();
  }
  // cr with the import's columns nr C8, cr C254, rau C254, rpy N5,
  // journalcr C40, doi C90.
  void WriteReferences(const std::vector<Reference>& references) {
    Create("cr", {{"nr", "c", 8},
                  {"cr", "c", 254},
                  {"rau", "c", 254},
                  {"rpy", "n", 5},
                  {"journalcr", "c", 40},
                  {"doi", "c", 90}});
    for (const Reference& r : references) {
      db_.AppendBlank();
      db_.Put("nr", r.nr);
      db_.Put("cr", r.text);
    }
    db_.Close();
  }

  struct ColumnDef {
    std::string name, type;
    int len = 0, dec = 0;
  };
  // Creates `name` through a structure table; it stays open in the current slot.
  void Create(const std::string& name, const std::vector<ColumnDef>& columns) {
    db_.CreateStructureTable("stru");
    for (const ColumnDef& c : columns) {
      db_.AppendBlank();
      db_.Put("FIELD_NAME", c.name);
      db_.Put("FIELD_TYPE", c.type);
      db_.PutInt("FIELD_LEN", c.len);
      db_.PutInt("FIELD_DEC", c.dec);
    }
    db_.CreateFrom(name, "stru");
    db_.DeleteFile("stru.dbf");
  }

  // A table's column names and its rows, each cell as stored without its
  // trailing blanks; read in slot 9 and closed again.
  struct Contents {
    std::vector<std::string> columns;
    std::vector<std::vector<std::string>> rows;
  };
  Contents Read(const std::string& name) {
    int slot = db_.current_slot();
    db_.Select(9);
    db_.Use(name);
    Contents t;
    for (int c = 1; c <= db_.ColumnCount(); ++c) t.columns.push_back(db_.ColumnName(c));
    for (db_.GoTo(1); !db_.Eof(); db_.Skip()) {
      std::vector<std::string> row;
      for (int c = 1; c <= db_.ColumnCount(); ++c) row.emplace_back(RTrim(db_.Raw(Column{c})));
      t.rows.push_back(std::move(row));
    }
    db_.Close();
    db_.Select(slot);
    return t;
  }
  // One column of a table, top to bottom.
  std::vector<std::string> ReadColumn(const std::string& table, const std::string& column) {
    Contents t = Read(table);
    std::vector<std::string> values;
    for (size_t c = 0; c < t.columns.size(); ++c) {
      if (t.columns[c] != column) continue;
      for (const auto& row : t.rows) values.push_back(row[c]);
    }
    return values;
  }

  std::string ReadFile(const std::string& name) const {
    std::ifstream in(dir_ + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void WriteFile(const std::string& name, const std::string& bytes) const {
    std::ofstream(dir_ + "/" + name, std::ios::binary) << bytes;
  }
  bool Exists(const std::string& name) const { return std::filesystem::exists(dir_ + "/" + name); }

  static std::string MakeDir() {
    std::string templ = (std::filesystem::temp_directory_path() / "bibcoupling.XXXXXX").string();
    return mkdtemp(templ.data());
  }

  std::string dir_;
  FixedDateFileSystem fs_;
  GridConsole console_;
  Failures failures_;
  TableStore db_;
  RunContext ctx_{db_, console_};
};

}  // namespace bib

#endif  // BIBCOUPLE_TESTS_COUPLING_COUPLING_FIXTURE_H_
