// A table store in a fresh scratch folder, with a failure box that answers
// from a queue and records what it was shown.
#ifndef BIBCOUPLE_TESTS_TABLESTORE_STORE_FIXTURE_H_
#define BIBCOUPLE_TESTS_TABLESTORE_STORE_FIXTURE_H_

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tablestore/failure.h"
#include "tablestore/file_system.h"
#include "tablestore/table_store.h"
#include "tests/support/fixed_date_file_system.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/scripted_box.h"
#include "tests/support/tables.h"

namespace bib {

using testing::FixedDateFileSystem;
using testing::ScratchDir;
using testing::ScriptedBox;

class StoreTest : public ::testing::Test {
 protected:
  StoreTest() : fs_(dir_.path()), failures_(&box_), db_(fs_, failures_) {}

  std::string Path(const std::string& name) const { return dir_.PathOf(name); }
  std::string ReadFile(const std::string& name) const { return dir_.Read(name); }
  void WriteFile(const std::string& name, const std::string& bytes) const {
    dir_.Write(name, bytes);
  }
  bool Exists(const std::string& name) const { return dir_.Exists(name); }

  // Creates `name` with the given columns ("name", "c"/"n"/"m", width,
  // decimals), leaving it open in the current slot of `db` (the fixture's
  // store unless another is given).
  using Col = testing::TestColumn;
  void Create(const std::string& name, const std::vector<Col>& cols) { Create(db_, name, cols); }
  static void Create(TableStore& db, const std::string& name, const std::vector<Col>& cols) {
    testing::MakeTable(db, name, cols);
  }
  // Appends one row per value to the single character column `col`.
  void Fill(const std::string& col, const std::vector<std::string>& values) {
    for (const std::string& v : values) {
      db_.AppendBlank();
      db_.Put(col, v);
    }
  }
  // The record numbers met by walking from the top.
  std::vector<long> Walk() {
    std::vector<long> seen;
    for (db_.GoTop(); !db_.Eof(); db_.Skip()) seen.push_back(db_.RecNo());
    return seen;
  }

  ScratchDir dir_;
  FixedDateFileSystem fs_;
  ScriptedBox box_;
  Failures failures_;
  TableStore db_;
};

}  // namespace bib

#endif  // BIBCOUPLE_TESTS_TABLESTORE_STORE_FIXTURE_H_
