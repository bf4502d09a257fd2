// A scratch folder with a table store and a console that records what the
// passes draw, for running import passes on small hand-made exports.
#ifndef BIBCOUPLE_TESTS_IMPORT_PASS_FIXTURE_H_
#define BIBCOUPLE_TESTS_IMPORT_PASS_FIXTURE_H_

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "import/passes.h"
#include "stage/run_context.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/scripted_box.h"
#include "tests/support/scripted_console.h"

namespace bib::testing {

// The console keeps the screen the passes draw; failures go to the
// scripted box `box_`, which answers Quit.
class PassTest : public ::testing::Test {
 protected:
  PassTest() {
    console_.set_box(&box_);
    fs_ = std::make_unique<PosixFileSystem>(dir_.path());
    failures_ = std::make_unique<Failures>(&console_);
    db_ = std::make_unique<TableStore>(*fs_, *failures_);
    db_->out().set_screen(&console_);
    ctx_ = std::make_unique<RunContext>(RunContext{*db_, console_});
  }
  ~PassTest() override {
    ctx_.reset();
    db_.reset();
  }

  void WriteFile(const std::string& name, const std::string& bytes) { dir_.Write(name, bytes); }
  std::string ReadFile(const std::string& name) { return dir_.Read(name); }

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

  ScratchDir dir_;
  ScriptedBox box_;
  ScriptedConsole console_;
  std::unique_ptr<PosixFileSystem> fs_;
  std::unique_ptr<Failures> failures_;
  std::unique_ptr<TableStore> db_;
  std::unique_ptr<RunContext> ctx_;
};

}  // namespace bib::testing

#endif  // BIBCOUPLE_TESTS_IMPORT_PASS_FIXTURE_H_
