// The two forms of the coupling on the same export, through the built
// program: the pairs form must agree exactly with the matrix form wherever
// the matrix form can run.
#ifndef BIBCOUPLE_TESTS_COUPLING_TWO_FORMS_H_
#define BIBCOUPLE_TESTS_COUPLING_TWO_FORMS_H_

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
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

// Every file of `got` but `got_left_out` against every file of `want` but
// `want_left_out`: the same names, and the same bytes but the date in a
// dBASE header (bytes 1 to 3). A difference is named by the file, not
// printed (the tables run to megabytes); the files are compared a block at
// a time in two buffers, not read whole.
inline void ExpectSameFilesBut(const Folder& got, const std::set<std::string>& got_left_out,
                               const Folder& want, const std::set<std::string>& want_left_out) {
  auto names = [](const Folder& dir, const std::set<std::string>& left_out) {
    std::vector<std::string> kept;
    for (const std::string& name : dir.Files())
      if (!left_out.count(name)) kept.push_back(name);
    std::sort(kept.begin(), kept.end());
    return kept;
  };
  const std::vector<std::string> got_names = names(got, got_left_out);
  ASSERT_EQ(got_names, names(want, want_left_out));
  constexpr size_t kBlock = 1 << 20;
  std::vector<char> a(kBlock), b(kBlock);
  for (const std::string& name : got_names) {
    std::ifstream got_file(got.PathOf(name), std::ios::binary);
    std::ifstream want_file(want.PathOf(name), std::ios::binary);
    ASSERT_TRUE(got_file && want_file) << name;
    bool same = true;
    for (size_t at = 0; same;) {
      got_file.read(a.data(), kBlock);
      want_file.read(b.data(), kBlock);
      const size_t n = static_cast<size_t>(got_file.gcount());
      if (n != static_cast<size_t>(want_file.gcount())) {
        same = false;
        break;
      }
      if (n == 0) break;
      if (at == 0 && name.ends_with(".dbf") && n > 4)
        std::copy(b.begin() + 1, b.begin() + 4, a.begin() + 1);
      same = std::equal(a.begin(), a.begin() + static_cast<long>(n), b.begin());
      at += n;
    }
    EXPECT_TRUE(same) << name << " differs";
  }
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
    ExpectSameFilesBut(pairs_dir, analysis, matrix_dir, analysis);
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
    // The cells above 0 over the diagonal of coocc.dbf with cosine.dbf's at
    // the same places, read cell by cell (the tables hold a cell for every
    // pair of surnames).
    struct Cell {
      size_t i, j;
    };
    std::vector<Cell> cells;
    std::vector<std::vector<std::string>> want, have;
    size_t row = 0;
    ForEachRecord(matrix_dir.path(), "coocc", [&](TableStore& db) {
      const size_t i = row++;
      for (size_t j = i + 1; j < surnames.size(); ++j) {
        const Column c{static_cast<int>(j) + 1};
        if (db.Num(c).value == 0) continue;
        cells.push_back({i, j});
        want.push_back({surnames[i], surnames[j], std::string(db.Raw(c)), ""});
      }
    });
    EXPECT_EQ(row, surnames.size());
    row = 0;
    size_t next = 0;
    ForEachRecord(matrix_dir.path(), "cosine", [&](TableStore& db) {
      for (; next < cells.size() && cells[next].i == row; ++next)
        want[next][3] = db.Raw(Column{static_cast<int>(cells[next].j) + 1});
      ++row;
    });
    EXPECT_EQ(next, cells.size());
    ForEachRecord(pairs_dir.path(), "pairs", [&](TableStore& db) {
      std::vector<std::string> pair;
      for (int c = 1; c <= db.ColumnCount(); ++c) pair.emplace_back(db.Raw(Column{c}));
      for (int c : {0, 1}) pair[c].erase(pair[c].find_last_not_of(' ') + 1);
      have.push_back(std::move(pair));
    });
    EXPECT_EQ(have, want);
    expected_pairs = static_cast<long>(want.size());

    // The sum and the sum of squares of each column of matrix.dbf.
    std::vector<long long> sum(surnames.size()), squares(surnames.size());
    ForEachRecord(matrix_dir.path(), "matrix", [&](TableStore& db) {
      for (size_t c = 0; c < surnames.size(); ++c) {
        const auto v = static_cast<long long>(db.Num(Column{static_cast<int>(c) + 1}).value);
        sum[c] += v;
        squares[c] += v * v;
      }
    });
    std::vector<std::vector<std::string>> want_sums, have_sums;
    for (size_t c = 0; c < surnames.size(); ++c)
      want_sums.push_back({surnames[c], std::to_string(sum[c]), std::to_string(squares[c])});
    ForEachRecord(pairs_dir.path(), "wordsums", [&](TableStore& db) {
      std::vector<std::string> sums;
      for (int c = 1; c <= db.ColumnCount(); ++c) sums.emplace_back(db.Raw(Column{c}));
      sums[0].erase(sums[0].find_last_not_of(' ') + 1);
      for (int c : {1, 2}) sums[c].erase(0, sums[c].find_first_not_of(' '));
      have_sums.push_back(std::move(sums));
    });
    EXPECT_EQ(have_sums, want_sums);
  }

  // The last screen and the account line, which the pairs form ends with
  // the number of pairs.
  EXPECT_EQ(pairs.out, matrix.out.substr(0, matrix.out.size() - 1) + "; " +
                           std::to_string(expected_pairs) +
                           (expected_pairs == 1 ? " pair\n" : " pairs\n"));
  // The records of the runs differ in their form and times.
  ExpectSameFilesBut(
      pairs_dir, {"pairs.dbf", "coupling.net", "wordsums.dbf", kRunRecordFile}, matrix_dir,
      {"matrix.dbf", "coocc.dbf", "cosine.dbf", "coocc.dat", "cosine.dat", kRunRecordFile});
  return expected_pairs;
}

}  // namespace bib::testing

#endif  // BIBCOUPLE_TESTS_COUPLING_TWO_FORMS_H_
