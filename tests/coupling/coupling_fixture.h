// A table store in a scratch folder with a console that keeps an 80 x 25
// screen, and the input tables of the coupling analysis (au and cr, with the
// import's columns) written straight through the store.
#ifndef BIBCOUPLE_TESTS_COUPLING_COUPLING_FIXTURE_H_
#define BIBCOUPLE_TESTS_COUPLING_COUPLING_FIXTURE_H_

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stage/run_context.h"
#include "tablestore/table_store.h"
#include "tests/support/fixed_date_file_system.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/scripted_box.h"
#include "tests/support/scripted_console.h"
#include "tests/support/tables.h"

namespace bib {

using testing::FixedDateFileSystem;
using testing::ScratchDir;
using testing::ScriptedBox;
using testing::ScriptedConsole;

// Keys are never pushed, so a wait for a key goes straight on; failure boxes
// are answered by the scripted box `box_` (Quit when its script is empty).
class CouplingTest : public ::testing::Test {
 protected:
  CouplingTest() : fs_(dir_.path()), failures_(&console_), db_(fs_, failures_) {
    console_.set_box(&box_);
    db_.out().set_screen(&console_);
  }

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

  // A column: name, type letter, width, decimals.
  using ColumnDef = testing::TestColumn;
  // Creates `name`; it stays open in the current slot.
  void Create(const std::string& name, const std::vector<ColumnDef>& columns) {
    testing::MakeTable(db_, name, columns);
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

  std::string ReadFile(const std::string& name) const { return dir_.Read(name); }
  void WriteFile(const std::string& name, const std::string& bytes) const {
    dir_.Write(name, bytes);
  }
  bool Exists(const std::string& name) const { return dir_.Exists(name); }

  ScratchDir dir_;
  FixedDateFileSystem fs_;
  ScriptedBox box_;
  ScriptedConsole console_;
  Failures failures_;
  TableStore db_;
  RunContext ctx_{db_, console_};
};

}  // namespace bib

#endif  // BIBCOUPLE_TESTS_COUPLING_COUPLING_FIXTURE_H_
