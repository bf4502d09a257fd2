// A whole run of the built program on one export, then its results exported
// as a SQLite database and as CSV files by `bibcouple export`, and both
// checked by check_export.py against the tables as python3-dbfread reads
// them.
//
//   ExportAndCheck(data, keys);   // on the bytes of an export
#ifndef BIBCOUPLE_TESTS_EXPORT_EXPORT_FIXTURE_H_
#define BIBCOUPLE_TESTS_EXPORT_EXPORT_FIXTURE_H_

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/exports.h"
#include "tests/support/run_binary.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/shell.h"

namespace bib::testing {

// The four summary figures as the last screen shows them, or none when the
// run did not reach the summary.
inline std::vector<std::string> ScreenFigures(const std::string& screen) {
  std::vector<std::string> figures;
  // Each figure follows its text and ends at a blank or a line end.
  for (const char* before :
       {"lower triangle is  :  ", "(cosine > 0) :  ", "Pearson's r = 0 for  ", " < cosine < "}) {
    size_t at = screen.find(before);
    if (at == std::string::npos) return {};
    at += std::string_view(before).size();
    figures.push_back(screen.substr(at, screen.find_first_of(" \r\n", at) - at));
  }
  return figures;
}

// Runs check_export.py on a results folder and its exports; "" when it
// finds nothing, else what it printed.
inline std::string CheckExport(const std::string& folder, const std::string& database,
                               const std::string& csv_dir,
                               const std::vector<std::string>& figures) {
  std::string command = "/usr/bin/python3 " +
                        Quoted(std::string(BIB_SOURCE_DIR) + "/tests/export/check_export.py") +
                        " " + Quoted(folder) + " " + Quoted(database) + " " + Quoted(csv_dir);
  for (const std::string& f : figures) command += " " + Quoted(f);
  Shell r = RunShell(command + " 2>&1");
  return r.status == 0 && r.out == "ok\n" ? "" : r.out;
}

// Runs `bibcouple [-C FOLDER] export ARGS...` from `cwd`.
inline BinaryRun RunExport(const std::string& cwd, const std::vector<std::string>& args) {
  std::vector<std::string> all;
  all.push_back("export");
  all.insert(all.end(), args.begin(), args.end());
  return RunWithArgs(cwd, all);
}

// A run's results and their exports: results.sqlite and csv in `out`.
struct Exported {
  std::unique_ptr<ScratchDir> dir = std::make_unique<ScratchDir>();  // the run's results
  std::unique_ptr<ScratchDir> out = std::make_unique<ScratchDir>();  // the exports
  std::vector<std::string> accounts;                                 // what the two exports print
  std::string Database() const { return out->PathOf("results.sqlite"); }
};

// Runs the program on `data` (with `keys` on standard input, or with the
// arguments `run_args` when given), exports its results both ways with the
// built program and checks them.
inline Exported ExportAndCheck(const std::string& data, const std::string& keys,
                               const std::vector<std::string>& run_args = {}) {
  Exported e;
  e.dir->Write("data.txt", data);
  BinaryRun run =
      run_args.empty() ? RunBinary(e.dir->path(), keys) : RunWithArgs(e.dir->path(), run_args);
  EXPECT_TRUE(run.exit_code == 0 || (!run_args.empty() && run.exit_code == 4)) << run.err;
  for (std::string option : {"--sqlite", "--csv"}) {
    std::string name = e.out->PathOf(option == "--csv" ? "csv" : "results.sqlite");
    BinaryRun x = RunExport(e.dir->path(), {option, name});
    // A run that stopped before the end of its analysis: status 5.
    EXPECT_EQ(x.exit_code, ScreenFigures(run.out).empty() ? 5 : 0) << x.err;
    EXPECT_EQ(x.out.rfind(name + ": ", 0), 0u) << x.out;
    e.accounts.push_back(x.out);
  }
  EXPECT_EQ(CheckExport(e.dir->path(), e.Database(), e.out->PathOf("csv"), ScreenFigures(run.out)),
            "");
  return e;
}

}  // namespace bib::testing

#endif  // BIBCOUPLE_TESTS_EXPORT_EXPORT_FIXTURE_H_
