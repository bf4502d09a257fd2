// The two forms of the coupling on the same export, through the built
// program: the pairs form must agree exactly with the matrix form wherever
// the matrix form can run.
#ifndef BIBCOUPLE_TESTS_COUPLING_TWO_FORMS_H_
#define BIBCOUPLE_TESTS_COUPLING_TWO_FORMS_H_

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "stage/run_record.h"
#include "stage/run_settings.h"
#include "stage/schema.h"
#include "tests/readers/store_view.h"
#include "tests/support/files.h"
#include "tests/support/run_binary.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/shared_run.h"

namespace bib::testing {

// Every file of the folder but `left_out`, with its bytes; the date in a
// dBASE header (bytes 1 to 3) left out.
inline std::map<std::string, std::string> FilesBut(const Folder& dir,
                                                   const std::set<std::string>& left_out) {
  std::map<std::string, std::string> files;
  for (const std::string& name : dir.Files()) {
    if (left_out.count(name)) continue;
    std::string bytes = dir.Read(name);
    if (name.ends_with(".dbf") && bytes.size() > 4) bytes.erase(1, 3);
    files[name] = bytes;
  }
  return files;
}

// The same file names with the same bytes; a difference is named by the
// file, not printed whole (the tables run to megabytes).
inline void ExpectSameFiles(const std::map<std::string, std::string>& got,
                            const std::map<std::string, std::string>& want) {
  std::vector<std::string> got_names, want_names;
  for (const auto& [name, bytes] : got) got_names.push_back(name);
  for (const auto& [name, bytes] : want) want_names.push_back(name);
  ASSERT_EQ(got_names, want_names);
  for (const auto& [name, bytes] : want) EXPECT_TRUE(got.at(name) == bytes) << name << " differs";
}

// Runs `export_bytes` with `args` in both forms and checks that they agree.
// Where the matrix form stops at the author limit, the pairs form goes to
// its end on the same import tables. Otherwise: the same end, the same last
// screen, the same account line but for the pairs, the same files but for
// each form's own, the rows of pairs.dbf the cells above 0 over the
// diagonal of coocc.dbf, a and b the surnames in full from words.txt, the
// co-occurrence and the cosine as coocc.dbf and cosine.dbf store them, and
// the rows of wordsums.dbf the surnames with the sum and the sum of squares
// of their columns of matrix.dbf. Returns the number of pairs.
inline long ExpectTheFormsAgree(const std::string& export_bytes, std::vector<std::string> args) {
  const SharedRun matrix_run = RunShared(export_bytes, args);
  args.push_back("--pairs");
  const SharedRun pairs_run = RunShared(export_bytes, args);
  const Folder &matrix_dir = matrix_run.folder, &pairs_dir = pairs_run.folder;
  const BinaryRun &matrix = matrix_run.run, &pairs = pairs_run.run;
  // Nothing on standard error but, after the author-limit stop, the line
  // that names the columns and the ways on.
  if (matrix.exit_code == 3)
    EXPECT_NE(matrix.err.find(" at most; go on with --pairs"), std::string::npos) << matrix.err;
  else
    EXPECT_EQ(matrix.err, "");
  EXPECT_EQ(pairs.err, "");
  if (matrix.exit_code == 3) {
    // The matrix form stopped at the author limit, which the pairs form
    // does not have: it goes to its end on the same import.
    EXPECT_EQ(pairs.exit_code, 0);
    EXPECT_TRUE(pairs_dir.Exists("wordsums.dbf"));
    std::set<std::string> analysis;
    // The stop leaves the work files of the matrix step as they are.
    for (const auto& files : {MatrixFormFiles(), PairsFormFiles(), WorkTableFiles(), IndexFiles()})
      analysis.insert(files.begin(), files.end());
    analysis.insert(kRunRecordFile);  // each run's own
    ExpectSameFiles(FilesBut(pairs_dir, analysis), FilesBut(matrix_dir, analysis));
    return 0;
  }
  EXPECT_EQ(pairs.exit_code, matrix.exit_code);
  if (matrix.exit_code != 0 && matrix.exit_code != 4) {
    ADD_FAILURE() << "the matrix form ended with " << matrix.exit_code;
    return 0;
  }

  long expected_pairs = 0;
  if (matrix.exit_code == 0) {
    const std::string words = matrix_dir.Read("words.txt");
    std::vector<std::string> surnames;  // lines of 80 characters and CR LF
    for (size_t at = 0; at + 82 <= words.size(); at += 82) {
      std::string s = words.substr(at, 80);
      surnames.push_back(s.erase(s.find_last_not_of(' ') + 1));
    }
    const StoreTable coocc = ReadWithStore(matrix_dir.path(), "coocc");
    const StoreTable cosine = ReadWithStore(matrix_dir.path(), "cosine");
    const StoreTable got = ReadWithStore(pairs_dir.path(), "pairs");
    EXPECT_EQ(coocc.records.size(), surnames.size());
    std::vector<std::vector<std::string>> want, have;
    for (size_t i = 0; i < coocc.records.size(); ++i) {
      for (size_t j = i + 1; j < coocc.records.size(); ++j) {
        if (coocc.records[i].number[j] == 0) continue;
        want.push_back(
            {surnames[i], surnames[j], coocc.records[i].raw[j], cosine.records[i].raw[j]});
      }
    }
    for (const StoreRecord& r : got.records) {
      std::vector<std::string> row = r.raw;
      for (int c : {0, 1}) row[c].erase(row[c].find_last_not_of(' ') + 1);
      have.push_back(row);
    }
    EXPECT_EQ(have, want);
    expected_pairs = static_cast<long>(want.size());

    const StoreTable matrix = ReadWithStore(matrix_dir.path(), "matrix");
    const StoreTable sums = ReadWithStore(pairs_dir.path(), "wordsums");
    std::vector<std::vector<std::string>> want_sums, have_sums;
    for (size_t c = 0; c < surnames.size(); ++c) {
      long long sum = 0, squares = 0;
      for (const StoreRecord& r : matrix.records) {
        sum += static_cast<long long>(r.number[c]);
        squares += static_cast<long long>(r.number[c] * r.number[c]);
      }
      want_sums.push_back({surnames[c], std::to_string(sum), std::to_string(squares)});
    }
    for (const StoreRecord& r : sums.records) {
      std::vector<std::string> row = r.raw;
      row[0].erase(row[0].find_last_not_of(' ') + 1);
      for (int c : {1, 2}) row[c].erase(0, row[c].find_first_not_of(' '));
      have_sums.push_back(row);
    }
    EXPECT_EQ(have_sums, want_sums);
  }

  // The last screen and the account line, which the pairs form ends with
  // the number of pairs.
  EXPECT_EQ(pairs.out, matrix.out.substr(0, matrix.out.size() - 1) + "; " +
                           std::to_string(expected_pairs) +
                           (expected_pairs == 1 ? " pair\n" : " pairs\n"));
  // The records of the runs differ in their form and times.
  EXPECT_EQ(FilesBut(pairs_dir, {"pairs.dbf", "coupling.net", "wordsums.dbf", kRunRecordFile}),
            FilesBut(matrix_dir, {"matrix.dbf", "coocc.dbf", "cosine.dbf", "coocc.dat",
                                  "cosine.dat", kRunRecordFile}));
  return expected_pairs;
}

}  // namespace bib::testing

#endif  // BIBCOUPLE_TESTS_COUPLING_TWO_FORMS_H_
