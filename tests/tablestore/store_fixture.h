// A table store in a fresh scratch folder, with a failure box that answers
// from a queue and records what it was shown.
#ifndef BIBCOUPLE_TESTS_TABLESTORE_STORE_FIXTURE_H_
#define BIBCOUPLE_TESTS_TABLESTORE_STORE_FIXTURE_H_

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/scripted_box.h"
#include "tablestore/failure.h"
#include "tablestore/file_system.h"
#include "tablestore/table_store.h"

namespace bib {

using testing::ScriptedBox;

// Today's date fixed, so table headers compare byte for byte.
class FixedDateFs : public PosixFileSystem {
 public:
  using PosixFileSystem::PosixFileSystem;
  Date Today() override { return today; }
  Date today{2024, 5, 17};
};

class StoreTest : public ::testing::Test {
 protected:
  StoreTest() : dir_(MakeDir()), fs_(dir_), failures_(&box_), db_(fs_, failures_) {}
  ~StoreTest() override { std::filesystem::remove_all(dir_); }

  static std::string MakeDir() {
    std::string templ = (std::filesystem::temp_directory_path() / "bibstore.XXXXXX").string();
    return mkdtemp(templ.data());
  }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  std::string ReadFile(const std::string& name) const {
    std::ifstream in(Path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void WriteFile(const std::string& name, const std::string& bytes) const {
    std::ofstream(Path(name), std::ios::binary) << bytes;
  }
  bool Exists(const std::string& name) const { return std::filesystem::exists(Path(name)); }

  // Creates `name` with the given columns ("name", "c"/"n"/"m", len, dec)
  // through a structure table, leaving it open in the current slot of `db`
  // (the fixture's store unless another is given).
  struct Col {
    std::string name, type;
    int len, dec;
  };
  void Create(const std::string& name, const std::vector<Col>& cols) { Create(db_, name, cols); }
  static void Create(TableStore& db, const std::string& name, const std::vector<Col>& cols) {
    db.CreateStructureTable("tmpstru");
    for (const Col& c : cols) {
      db.AppendBlank();
      db.Put("field_name", c.name);
      db.Put("field_type", c.type);
      db.PutInt("field_len", c.len);
      db.PutInt("field_dec", c.dec);
    }
    db.CreateFrom(name, "tmpstru");
    db.DeleteFile("tmpstru.dbf");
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

  std::string dir_;
  FixedDateFs fs_;
  ScriptedBox box_;
  Failures failures_;
  TableStore db_;
};

}  // namespace bib

#endif  // BIBCOUPLE_TESTS_TABLESTORE_STORE_FIXTURE_H_
