// A scratch folder with a table store and a console that records what the
// passes draw, for running import passes on small hand-made exports.
#ifndef BIBCOUPLE_TESTS_IMPORT_PASS_FIXTURE_H_
#define BIBCOUPLE_TESTS_IMPORT_PASS_FIXTURE_H_

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "import/passes.h"
#include "stage/run_context.h"
#include "support/scripted_box.h"

namespace bib::testing {

struct ScreenWrite {
  int row, col;
  std::string text;
  bool operator==(const ScreenWrite&) const = default;
};

// Records positioned writes; failures go to the scripted box `box`, which
// answers Quit.
class RecordingConsole : public Console {
 public:
  void ClearScreen() override { writes.clear(); }
  void ClearLinePart(int, int) override {}
  void WriteAt(int row, int col, std::string_view text) override {
    writes.push_back({row, col, std::string(text)});
  }
  void WaitKey(std::string_view) override {}
  void CharField(std::string&) override {}
  void NumericField(Number&) override {}
  void ScreenLine(std::string_view) override {}
  Choice Ask(const StoreError& error, Choices allowed) override { return box.Ask(error, allowed); }

  std::vector<ScreenWrite> writes;  // since the last clear screen
  ScriptedBox box;
};

class PassTest : public ::testing::Test {
 protected:
  PassTest() {
    char tmpl[] = "/tmp/bib-import-XXXXXX";
    dir_ = mkdtemp(tmpl);
    fs_ = std::make_unique<PosixFileSystem>(dir_);
    failures_ = std::make_unique<Failures>(&console_);
    db_ = std::make_unique<TableStore>(*fs_, *failures_);
    db_->out().set_screen(&console_);
    ctx_ = std::make_unique<RunContext>(RunContext{*db_, console_});
  }
  ~PassTest() override {
    ctx_.reset();
    db_.reset();
    std::filesystem::remove_all(dir_);
  }

  void WriteFile(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ + "/" + name, std::ios::binary) << bytes;
  }
  std::string ReadFile(const std::string& name) {
    std::ifstream in(dir_ + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // data.txt -> data2.txt -> the empty tables -> data.dbf.
  void Stage(const std::string& export_bytes) {
    WriteFile("data.txt", export_bytes);
    PrepareInput(*ctx_);
    GENERATE(*ctx_);
    StagingLoad(*ctx_);
  }
  // The prepared lines as they are, each ended CR LF, loaded as staging rows.
  void StageLines(const std::vector<std::string>& lines) {
    std::string bytes;
    for (const std::string& line : lines) bytes += line + "\r\n";
    WriteFile("data2.txt", bytes);
    GENERATE(*ctx_);
    StagingLoad(*ctx_);
  }
  void RunCorePasses() {
    CorePass1(*ctx_);
    CorePass2(*ctx_);
  }

  // The named columns of every row of `table`, read through the store:
  // character and memo values with trailing blanks removed unless
  // `keep_blanks`, numeric columns as their stored text without blanks.
  std::vector<std::vector<std::string>> Rows(const std::string& table,
                                             const std::vector<std::string>& columns,
                                             bool keep_blanks = false) {
    std::vector<std::vector<std::string>> rows;
    db_->Select(9);
    db_->Use(table);
    for (db_->GoTop(); !db_->Eof(); db_->Skip()) {
      std::vector<std::string> row;
      for (const std::string& c : columns) {
        Column col = db_->Col(c);
        EXPECT_TRUE(col) << table << " has no column " << c;
        if (!col) return rows;
        if (db_->Columns()[col.index - 1].type == ColumnType::kNumeric) {
          row.emplace_back(AllTrim(db_->Raw(col)));
        } else {
          std::string v = db_->Str(col);
          row.push_back(keep_blanks ? v : std::string(RTrim(v)));
        }
      }
      rows.push_back(row);
    }
    db_->Close();
    db_->Select(1);
    return rows;
  }

  std::string dir_;
  RecordingConsole console_;
  std::unique_ptr<PosixFileSystem> fs_;
  std::unique_ptr<Failures> failures_;
  std::unique_ptr<TableStore> db_;
  std::unique_ptr<RunContext> ctx_;
};

}  // namespace bib::testing

#endif  // BIBCOUPLE_TESTS_IMPORT_PASS_FIXTURE_H_
