// bibcouple explain through the built program: its figures worked out by
// hand on the fixture of author_fixture.h, adding up to the co-occurrence
// and cosine of the folder's tables for every pair (both forms, the run's
// choice of authors; the explanations made in this process, as the program
// makes them), its names, its errors and what reaches a terminal.
#include "driver/explain_command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "tests/coupling/author_fixture.h"
#include "tests/readers/store_view.h"
#include "tests/support/exports.h"
#include "tests/support/run_binary.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/shared_run.h"

namespace bib {
namespace {

using testing::BinaryRun;
using testing::RunWithArgs;
using testing::ScratchDir;

// The fields of the CSV lines of explain --csv (no field of the fixtures
// holds a comma but the quoted reference texts).
std::vector<std::vector<std::string>> CsvRows(const std::string& csv) {
  std::vector<std::vector<std::string>> rows;
  for (size_t at = 0; at < csv.size();) {
    size_t end = csv.find("\r\n", at);
    if (end == std::string::npos) end = csv.size();
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (size_t i = at; i < end; ++i) {
      const char c = csv[i];
      if (c == '"') {
        if (quoted && i + 1 < end && csv[i + 1] == '"') {
          fields.back() += '"';
          ++i;
        } else {
          quoted = !quoted;
        }
      } else if (c == ',' && !quoted) {
        fields.emplace_back();
      } else {
        fields.back() += c;
      }
    }
    rows.push_back(std::move(fields));
    at = end + 2;
  }
  return rows;
}

BinaryRun Explain(const testing::Folder& dir, std::vector<std::string> args) {
  args.insert(args.begin(), "explain");
  return RunWithArgs(dir.path(), args);
}

// What a reader of a terminal sees, worked out by hand (author_fixture.h):
// AMES and BELL share Ref2 (AMES in n1 and n5, BELL in n1 and n9: 2 x 2),
// Ref1 (n1 alone) and Ref3 (n2, n3); sums of squares 7 and 6. With skip the
// joint record n1 gives nothing: Ref2 keeps 4 - 1, Ref1 none at all.
TEST(Explain, FiguresWorkedOutByHand) {
  struct Case {
    std::vector<std::string> run, names;
    std::string out;
  } cases[] = {
      {{},
       {"AMES", "BELL"},
       "AMES and BELL: co-occurrence 6, cosine 0.925820 (sums of squares 7 and 6)\n"
       "3 references couple them:\n"
       "\n"
       "  #  AMES  BELL  coupling    share  reference\n"
       "  1     2     2         4   66.7 %  Ref2 B, 2002, J TWO, V2, P2\n"
       "  2     1     1         1   16.7 %  Ref1 A, 2001, J ONE, V1, P1\n"
       "  3     1     1         1   16.7 %  Ref3 C, 2003, J THREE, V3, P3\n"
       "                        6  100.0 %\n"
       "\n"
       "Records of AMES citing them (3):\n"
       "  WOS:000000000001  2001  Paper number 1 of the fixture  #1 2\n"
       "  WOS:000000000002  2002  Paper number 2 of the fixture  #3\n"
       "  WOS:000000000005  2005  Paper number 5 of the fixture  #1\n"
       "\n"
       "Records of BELL citing them (3):\n"
       "  WOS:000000000001  2001  Paper number 1 of the fixture  #1 2\n"
       "  WOS:000000000003  2003  Paper number 3 of the fixture  #3\n"
       "  WOS:000000000009  2009  Paper number 9 of the fixture  #1\n"},
      {{"--coauthored", "skip"},
       {"ames", "bel"},
       "AMES and BELL: co-occurrence 4, cosine 0.617213 (sums of squares 7 and 6)\n"
       "2 references couple them:\n"
       "1 reference cited by both only in records of both (co-authored records not coupling "
       "their authors) does not couple them.\n"
       "\n"
       "  #  AMES  BELL  coupling    share  reference\n"
       "  1     2     2         3   75.0 %  Ref2 B, 2002, J TWO, V2, P2\n"
       "  2     1     1         1   25.0 %  Ref3 C, 2003, J THREE, V3, P3\n"
       "                        4  100.0 %\n"
       "\n"
       "Records of AMES citing them (3):\n"
       "  WOS:000000000001  2001  Paper number 1 of the fixture  #1\n"
       "  WOS:000000000002  2002  Paper number 2 of the fixture  #2\n"
       "  WOS:000000000005  2005  Paper number 5 of the fixture  #1\n"
       "\n"
       "Records of BELL citing them (3):\n"
       "  WOS:000000000001  2001  Paper number 1 of the fixture  #1\n"
       "  WOS:000000000003  2003  Paper number 3 of the fixture  #2\n"
       "  WOS:000000000009  2009  Paper number 9 of the fixture  #1\n"},
      // FOX and GRAY share Ref5 only through their joint record n6.
      {{"--coauthored", "skip", "--pairs"},
       {"Fox", "gray"},
       "FOX and GRAY: co-occurrence 0, cosine 0.000000 (sums of squares 1 and 1)\n"
       "No reference couples them.\n"
       "1 reference cited by both only in records of both (co-authored records not coupling "
       "their authors) does not couple them.\n"},
      // By surname and initials; n5 has four authors and is left out.
      {{"--author-key", "initials", "--max-authors", "3"},
       {"Dunn, D.", "COLE"},
       "DUNN D and COLE C: co-occurrence 0, cosine 0.000000 (sums of squares 1 and 1)\n"
       "No reference couples them.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.names[0] + " " + c.names[1]);
    ScratchDir dir;
    dir.Write("data.txt", ExportOf(Records()));
    std::vector<std::string> run = {"--threshold", "0"};
    run.insert(run.end(), c.run.begin(), c.run.end());
    ASSERT_EQ(RunWithArgs(dir.path(), run).exit_code, 0);
    const BinaryRun got = Explain(dir, c.names);
    EXPECT_EQ(got.exit_code, 0) << got.err;
    EXPECT_EQ(got.err, "");
    EXPECT_EQ(got.out, c.out);
  }
}

// The folder's co-occurrence and cosine of every pair (a before b in words
// order), from coocc.dbf and cosine.dbf or from pairs.dbf: "coocc cosine"
// as the tables store them, the pairs of the pairs form above 0 only.
std::map<std::pair<size_t, size_t>, std::pair<std::string, std::string>> FolderPairs(
    const testing::Folder& dir, const std::vector<std::string>& words) {
  std::map<std::pair<size_t, size_t>, std::pair<std::string, std::string>> pairs;
  auto trimmed = [](std::string s) {
    s.erase(0, s.find_first_not_of(' '));
    return s.erase(s.find_last_not_of(' ') + 1);
  };
  if (dir.Exists("pairs.dbf")) {
    std::map<std::string, size_t> column;
    for (size_t i = 0; i < words.size(); ++i) column[words[i]] = i;
    for (const testing::StoreRecord& r : testing::ReadWithStore(dir.path(), "pairs").records)
      pairs[{column.at(trimmed(r.raw[0])), column.at(trimmed(r.raw[1]))}] = {trimmed(r.raw[2]),
                                                                             trimmed(r.raw[3])};
    return pairs;
  }
  const testing::StoreTable coocc = testing::ReadWithStore(dir.path(), "coocc");
  const testing::StoreTable cosine = testing::ReadWithStore(dir.path(), "cosine");
  for (size_t i = 0; i < words.size(); ++i) {
    for (size_t j = i + 1; j < words.size(); ++j)
      pairs[{i, j}] = {trimmed(coocc.records[i].raw[j]), trimmed(cosine.records[i].raw[j])};
  }
  return pairs;
}

// For every pair of the fixture, the example and a generated export (about
// three authors to a record), under the run's choices in both forms:
// explain's couplings add up to its co-occurrence, which is the folder's,
// each is count_a count_b (less the joint records' parts with skip), and
// its cosine is the folder's to the six decimals the tables keep.
TEST(Explain, FiguresAddUpToTheFoldersTables) {
  struct Export {
    std::string name, bytes;
    size_t most_pairs;  // explained, the strongest first; the rest only counted
  };
  const std::vector<Export> exports = {
      {"fixture", ExportOf(Records()), 1000},
      {"example", testing::ExampleExport(), 40},
      {"generated", testing::GeneratedExport("--records 200 --surnames 150 --seed 5"), 40},
  };
  const std::vector<std::vector<std::string>> options = {
      {},
      {"--pairs"},
      {"--coauthored", "skip"},
      {"--coauthored", "skip", "--pairs", "--author-key", "initials"},
      {"--min-records", "2", "--max-authors", "3", "--coauthored", "skip"},
  };
  for (const Export& e : exports) {
    for (const std::vector<std::string>& o : options) {
      std::string trace = e.name;
      for (const std::string& s : o) trace += " " + s;
      SCOPED_TRACE(trace);
      std::vector<std::string> run = {"--threshold", "0"};
      run.insert(run.end(), o.begin(), o.end());
      const testing::SharedRun analysis = testing::RunShared(e.bytes, run);
      ASSERT_EQ(analysis.run.exit_code, 0);
      const testing::Folder& dir = analysis.folder;
      const bool skip = std::find(o.begin(), o.end(), "skip") != o.end();
      const std::vector<std::string> words = WordsOf(dir);
      auto pairs = FolderPairs(dir, words);
      // The pairs of the pairs form are those above 0; a few pairs of 0 are
      // explained too.
      for (size_t i = 0; i + 1 < words.size() && i < 3; ++i) pairs.try_emplace({i, i + 1});
      std::vector<std::pair<long, std::pair<size_t, size_t>>> order;
      for (const auto& [ab, figures] : pairs)
        order.push_back({figures.first.empty() ? 0 : -std::stol(figures.first), ab});
      std::sort(order.begin(), order.end());
      if (order.size() > e.most_pairs) order.resize(e.most_pairs);
      for (const auto& [strength, ab] : order) {
        const auto& [coocc, cosine] = pairs[ab];
        const std::string &a = words[ab.first], &b = words[ab.second];
        SCOPED_TRACE(a + " " + b);
        // A prefix of a key can be the whole of another; the exact key is
        // always that key's. The figures are read from the explanation the
        // program prints, made in this process; the program itself prints
        // the same for the strongest pair.
        ExplainArgs request;
        ASSERT_EQ(ParseExplainArgs({"--csv", a, b}, request), "");
        std::string out, error;
        ASSERT_EQ(ExplainFolder(request, dir.path(), false, out, error), ExitStatus::kFinished)
            << error;
        if (ab == order.front().second) {
          const BinaryRun got = Explain(dir, {"--csv", a, b});
          ASSERT_EQ(got.exit_code, 0) << got.err;
          EXPECT_EQ(got.out, out);
        }
        const auto rows = CsvRows(out);
        ASSERT_GE(rows.size(), 2u);
        ASSERT_EQ(rows[1][0], "pair");
        EXPECT_EQ(rows[1][1], a);
        EXPECT_EQ(rows[1][2], b);
        long long total = 0;
        for (const auto& r : rows) {
          if (r[0] != "reference") continue;
          total += std::stoll(r[7]);
          const long long product = std::stoll(r[5]) * std::stoll(r[6]);
          if (skip) {
            EXPECT_LE(std::stoll(r[7]), product);
          } else {
            EXPECT_EQ(std::stoll(r[7]), product);
          }
        }
        EXPECT_EQ(std::to_string(total), rows[1][7]);
        EXPECT_EQ(rows[1][7], coocc.empty() ? "0" : coocc);
        char six[32];
        std::snprintf(six, sizeof six, "%.6f", std::stod(rows[1][9]));
        EXPECT_EQ(six, cosine.empty() ? "0.000000" : cosine);
      }
    }
  }
}

TEST(Explain, NamesAndUsageErrors) {
  ScratchDir dir;
  std::vector<FixtureRecord> records = Records();
  records.push_back(FixtureRecord{{"Amesbury, Q", "Belling, R"}, {kR3}});
  dir.Write("data.txt", ExportOf(records));
  ASSERT_EQ(RunWithArgs(dir.path(), {"--threshold", "0"}).exit_code, 0);
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string first_line;  // of the output, or the error line
  } cases[] = {
      // The exact key is the key even where it begins another.
      {{"AMES", "BELL"}, 0, "AMES and BELL: co-occurrence 6"},
      {{"amesb", "Belli"}, 0, "AMESBURY and BELLING: co-occurrence 1"},
      {{"Ames, A.", "bell"}, 0, "AMES and BELL: co-occurrence 6"},
      {{"am", "BELL"},
       2,
       "bibcouple: explain: 'am' fits 2 authors: AMES, AMESBURY; give more of the name"},
      {{"AMES", "ZORN"}, 2, "bibcouple: explain: no author 'ZORN' in words.txt"},
      {{"AMES", "ames"}, 2, "bibcouple: explain: 'AMES' and 'ames' are the same author, AMES"},
      // After "--" a name may begin with "-".
      {{"--", "AMES", "BELL"}, 0, "AMES and BELL: co-occurrence 6"},
      {{"AMES"},
       2,
       "bibcouple: explain: needs the names of two authors (bibcouple explain [--csv | "
       "--spreadsheet-csv] A B)"},
      {{"AMES", "BELL", "CARR"}, 2, "bibcouple: explain: unexpected argument 'CARR' ("},
      {{"--tsv", "AMES", "BELL"}, 2, "bibcouple: explain: unknown option '--tsv' ("},
      {{"--csv", "--spreadsheet-csv", "AMES", "BELL"},
       2,
       "bibcouple: explain: --csv and --spreadsheet-csv exclude each other ("},
      {{"--csv", "--csv", "AMES", "BELL"}, 2, "bibcouple: explain: --csv is given twice ("},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    const BinaryRun got = Explain(dir, c.args);
    EXPECT_EQ(got.exit_code, c.status);
    const std::string& shown = c.status == 0 ? got.out : got.err;
    EXPECT_EQ(shown.substr(0, c.first_line.size()), c.first_line) << shown;
    if (c.status != 0) {
      EXPECT_EQ(got.out, "");
    }
  }
}

// A folder whose last run did not finish is refused as export refuses it,
// with status 5 and one line naming why.
TEST(Explain, RefusesAFolderWhoseRunDidNotFinish) {
  ScratchDir dir;
  dir.Write("data.txt", ExportOf(Records()));
  ASSERT_EQ(RunWithArgs(dir.path(), {"--min-citations", "99"}).exit_code, 4);
  const BinaryRun got = Explain(dir, {"AMES", "BELL"});
  EXPECT_EQ(got.exit_code, 5);
  EXPECT_EQ(got.out, "");
  EXPECT_EQ(got.err, "bibcouple: explain: the last run in " + dir.path() +
                         " did not finish: it stopped: no cited reference was left\n");
}

// Text from the data never carries a control character to a terminal; the
// CSV gives it exactly to programs, and with an apostrophe in front to a
// spreadsheet that would run it as a formula.
TEST(Explain, DataReachesNeitherTerminalNorSpreadsheetAsCommands) {
  ScratchDir dir;
  dir.Write("data.txt", ExportOf(Records(), {{1, "=HYPERLINK(\"x\") \x1B]0;owned\x07 title"}}));
  ASSERT_EQ(RunWithArgs(dir.path(), {"--threshold", "0"}).exit_code, 0);
  const BinaryRun text = Explain(dir, {"AMES", "BELL"});
  ASSERT_EQ(text.exit_code, 0) << text.err;
  for (char c : text.out) EXPECT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20) << +c;
  EXPECT_NE(text.out.find("=HYPERLINK(\"x\") \\x1B]0;owned\\x07 title"), std::string::npos)
      << text.out;
  const struct {
    const char* flag;
    std::string field;  // the title's field, at the end of its record rows
  } forms[] = {
      {"--csv", ",\"=HYPERLINK(\"\"x\"\") \x1B]0;owned\x07 title\"\r\n"},
      {"--spreadsheet-csv", ",\"'=HYPERLINK(\"\"x\"\") \x1B]0;owned\x07 title\"\r\n"},
  };
  for (const auto& form : forms) {
    SCOPED_TRACE(form.flag);
    const BinaryRun csv = Explain(dir, {form.flag, "AMES", "BELL"});
    ASSERT_EQ(csv.exit_code, 0) << csv.err;
    EXPECT_NE(csv.out.find(form.field), std::string::npos) << csv.out;
  }
}

}  // namespace
}  // namespace bib
