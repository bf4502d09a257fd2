// Which authors and records take part in the coupling, and co-authored
// records, through the built program on an export whose figures are worked
// out by hand below; the pairs form agrees with the matrix form under every
// option, by both keys, here and on generated exports.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "coupling/author_records.h"
#include "tests/coupling/author_fixture.h"
#include "tests/coupling/two_forms.h"
#include "tests/readers/store_view.h"
#include "tests/support/exports.h"
#include "tests/support/run_binary.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/shared_run.h"
#include "tests/support/shell.h"

namespace bib {
namespace {

using testing::BinaryRun;
using testing::RunWithArgs;
using testing::ScratchDir;

// "AMES-BELL 6" for every pair above 0 of the matrix form's coocc.dbf.
std::map<std::string, long> CooccOf(const testing::Folder& dir,
                                    const std::vector<std::string>& keys) {
  const testing::StoreTable coocc = testing::ReadWithStore(dir.path(), "coocc");
  std::map<std::string, long> pairs;
  for (size_t i = 0; i < coocc.records.size(); ++i) {
    for (size_t j = i + 1; j < coocc.records.size(); ++j) {
      if (coocc.records[i].number[j] > 0)
        pairs[keys[i] + "-" + keys[j]] = static_cast<long>(coocc.records[i].number[j]);
    }
  }
  return pairs;
}

const std::string kAccount =
    "9 records; 10 of 10 cited-reference rows kept (cut-off 0 occurrences)";

TEST(AuthorChoice, FiguresWorkedOutByHand) {
  // The classic run: every author, each record coupling its authors.
  const std::vector<std::string> kAllAuthors = {"AMES", "BELL", "COLE", "DUNN",
                                                "EDDY", "FOX",  "GRAY"};
  const std::map<std::string, long> kClassic = {
      {"AMES-BELL", 6}, {"AMES-COLE", 4}, {"AMES-DUNN", 4}, {"AMES-EDDY", 3},
      {"BELL-COLE", 3}, {"BELL-DUNN", 2}, {"BELL-EDDY", 2}, {"COLE-DUNN", 3},
      {"COLE-EDDY", 2}, {"DUNN-EDDY", 3}, {"FOX-GRAY", 1}};
  struct Case {
    std::vector<std::string> options;
    std::vector<std::string> words;
    std::map<std::string, long> coocc;
    std::string account;  // after kAccount
  } cases[] = {
      {{}, kAllAuthors, kClassic, "; 7 surname columns"},
      // 1 is no choice: the classic run.
      {{"--min-records", "1"}, kAllAuthors, kClassic, "; 7 surname columns"},
      // The chosen columns keep their own counts.
      {{"--min-records", "2"},
       {"AMES", "BELL", "COLE", "DUNN"},
       {{"AMES-BELL", 6},
        {"AMES-COLE", 4},
        {"AMES-DUNN", 4},
        {"BELL-COLE", 3},
        {"BELL-DUNN", 2},
        {"COLE-DUNN", 3}},
       "; 4 surname columns; 4 of 7 authors with at least 2 records"},
      {{"--min-records", "3"},
       {"AMES", "BELL"},
       {{"AMES-BELL", 6}},
       "; 2 surname columns; 2 of 7 authors with at least 3 records"},
      // n5 left out: EDDY has no record left; Ref2 is AMES 1 BELL 2, Ref4
      // DUNN 1; AMES-BELL 1 + 2 + 1.
      {{"--max-authors", "3"},
       {"AMES", "BELL", "COLE", "DUNN", "FOX", "GRAY"},
       {{"AMES-BELL", 4}, {"AMES-COLE", 1}, {"BELL-COLE", 1}, {"FOX-GRAY", 1}},
       "; 6 surname columns; 1 record with more than 3 authors left out"},
      {{"--max-authors", "4"},
       kAllAuthors,
       kClassic,
       "; 7 surname columns; 0 records with more than 4 authors left out"},
      // Only pairs of two different records: AMES-BELL keeps Ref2's
      // (n1, n9), (n5, n1), (n5, n9) and Ref3's (n2, n3), 4 of 6; FOX and
      // GRAY, COLE and EDDY share references only through their joint
      // records and are not coupled.
      {{"--coauthored", "skip"},
       kAllAuthors,
       {{"AMES-BELL", 4},
        {"AMES-COLE", 2},
        {"AMES-DUNN", 2},
        {"AMES-EDDY", 1},
        {"BELL-COLE", 3},
        {"BELL-DUNN", 2},
        {"BELL-EDDY", 2},
        {"COLE-DUNN", 1},
        {"DUNN-EDDY", 1}},
       "; 7 surname columns; co-authored records not coupling their authors"},
      {{"--coauthored", "count"}, kAllAuthors, kClassic, "; 7 surname columns"},
      {{"--min-records", "2", "--max-authors", "3", "--coauthored", "skip"},
       {"AMES", "BELL"},
       {{"AMES-BELL", 2}},  // Ref2's (n1, n9) and Ref3's (n2, n3)
       "; 2 surname columns; 2 of 6 authors with at least 2 records; 1 record with more than 3 "
       "authors left out; co-authored records not coupling their authors"},
  };
  const std::string data = ExportOf(Records());
  // The import's tables of the classic run (the first case), past the date
  // of their header: the options choose what couples, never what the import
  // keeps, so the record left out by --max-authors keeps its rows.
  std::map<std::string, std::string> imported;
  for (const Case& c : cases) {
    std::string name;
    for (const std::string& o : c.options) name += o + " ";
    SCOPED_TRACE(name);
    ScratchDir dir;
    dir.Write("data.txt", data);
    std::vector<std::string> args = {"--threshold", "0"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const BinaryRun run = RunWithArgs(dir.path(), args);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out.substr(run.out.rfind('\n', run.out.size() - 2) + 1),
              kAccount + c.account + "\n");
    const std::vector<std::string> words = WordsOf(dir);
    EXPECT_EQ(words, c.words);
    EXPECT_EQ(CooccOf(dir, words), c.coocc);
    for (const char* table : {"core.dbf", "au.dbf", "cr.dbf"}) {
      const std::string bytes = dir.Read(table).substr(4);
      EXPECT_EQ(imported.try_emplace(table, bytes).first->second, bytes) << table;
    }
  }
}

// The cosines of skip keep the norms of the whole columns: AMES-BELL is
// 4 / sqrt(7 * 6), and every cosine stays within 0 and 1.
TEST(AuthorChoice, CoauthoredSkipKeepsTheNorms) {
  ScratchDir dir;
  dir.Write("data.txt", ExportOf(Records()));
  ASSERT_EQ(RunWithArgs(dir.path(), {"--threshold", "0", "--coauthored", "skip"}).exit_code, 0);
  const testing::StoreTable cosine = testing::ReadWithStore(dir.path(), "cosine");
  EXPECT_EQ(cosine.records[0].raw[1], "  0.617213");  // 4 / sqrt(42)
  EXPECT_EQ(cosine.records[5].raw[6], "  0.000000");  // FOX-GRAY
  for (const testing::StoreRecord& r : cosine.records) {
    for (double v : r.number) EXPECT_TRUE(v >= 0 && v <= 1) << v;
  }
}

// The export's coupling table beside the co-occurrence and the cosine: the
// association strength 2 m c / (s_a s_b) and the Jaccard index
// c / (q_a + q_b - c). AMES-BELL, classic: c 6; s_AMES 6 + 4 + 4 + 3 = 17,
// s_BELL 6 + 3 + 2 + 2 = 13, m 33 (all co-occurrences); q 7 and 6. With
// skip: c 4, s 9 and 11, m 18; the sums of squares stay.
TEST(AuthorChoice, AssociationStrengthAndJaccardWorkedOutByHand) {
  struct Case {
    std::vector<std::string> args;
    double strength, jaccard;
  } cases[] = {
      {{"--threshold", "0"}, 2.0 * 33 * 6 / (17 * 13), 6.0 / (7 + 6 - 6)},
      {{"--threshold", "0", "--pairs"}, 2.0 * 33 * 6 / (17 * 13), 6.0 / (7 + 6 - 6)},
      {{"--threshold", "0", "--coauthored", "skip"}, 2.0 * 18 * 4 / (9 * 11), 4.0 / (7 + 6 - 4)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    ScratchDir dir, out;
    dir.Write("data.txt", ExportOf(Records()));
    ASSERT_EQ(RunWithArgs(dir.path(), c.args).exit_code, 0);
    ASSERT_EQ(RunWithArgs(dir.path(), {"export", "--csv", out.PathOf("csv")}).exit_code, 0);
    const std::string table = out.Read("csv/coupling.csv");
    EXPECT_EQ(table.substr(0, table.find('\n')), "a,b,coocc,cosine,association_strength,jaccard\r");
    const size_t at = table.find("\nAMES,BELL,");
    ASSERT_NE(at, std::string::npos) << table;
    std::vector<std::string> fields;
    std::string line = table.substr(at + 1, table.find('\r', at) - at - 1);
    for (size_t from = 0, comma; from <= line.size(); from = comma + 1) {
      comma = line.find(',', from);
      if (comma == std::string::npos) comma = line.size();
      fields.push_back(line.substr(from, comma - from));
    }
    ASSERT_EQ(fields.size(), 6u) << line;
    EXPECT_NEAR(std::stod(fields[4]), c.strength, 1e-12);
    EXPECT_NEAR(std::stod(fields[5]), c.jaccard, 1e-12);
  }
}

// The export's author_records: every column's key with the records it
// comes from, under the run's choice. With --min-records 2 --max-authors 3
// n5 (four authors) is left out, and only AMES (n1 n2) and BELL (n1 n3 n9)
// keep two records.
TEST(AuthorChoice, TheExportNamesEachAuthorsRecords) {
  struct Case {
    std::vector<std::string> options;
    std::string table;
  } cases[] = {
      {{},
       "key,nr\r\nAMES,n1\r\nAMES,n2\r\nAMES,n5\r\nBELL,n1\r\nBELL,n3\r\nBELL,n9\r\n"
       "COLE,n4\r\nCOLE,n5\r\nDUNN,n5\r\nDUNN,n8\r\nEDDY,n5\r\nFOX,n6\r\nGRAY,n6\r\n"},
      {{"--min-records", "2", "--max-authors", "3", "--pairs"},
       "key,nr\r\nAMES,n1\r\nAMES,n2\r\nBELL,n1\r\nBELL,n3\r\nBELL,n9\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options.empty() ? "classic" : "chosen");
    ScratchDir dir, out;
    dir.Write("data.txt", ExportOf(Records()));
    std::vector<std::string> args = {"--threshold", "0"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    ASSERT_EQ(RunWithArgs(dir.path(), args).exit_code, 0);
    ASSERT_EQ(RunWithArgs(dir.path(), {"export", "--csv", out.PathOf("csv")}).exit_code, 0);
    EXPECT_EQ(out.Read("csv/author_records.csv"), c.table);
  }
}

// The authors' records as author_records.h works them out again from the
// folder after a run: the columns of words.txt, each with its records and
// its authors in each.
TEST(AuthorChoice, TheFoldersAuthorRecordsAreTheRunsColumns) {
  struct Case {
    std::vector<std::string> options;
    AuthorChoice choice;
  } cases[] = {
      {{}, {}},
      {{"--min-records", "2"}, {AuthorKeyKind::kSurname, 2, 0}},
      {{"--max-authors", "3", "--author-key", "initials"}, {AuthorKeyKind::kInitials, 1, 3}},
  };
  std::vector<FixtureRecord> records = Records();
  records.push_back({{"Ames, Z", "Ames, Y", "Fox, F"}, {kR5}});  // two AMES in one record
  for (const Case& c : cases) {
    ScratchDir dir;
    dir.Write("data.txt", ExportOf(records));
    std::vector<std::string> args = {"--threshold", "0"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    ASSERT_EQ(RunWithArgs(dir.path(), args).exit_code, 0);

    PosixFileSystem fs{dir.path()};
    testing::ScriptedConsole console;
    Failures failures{&console};
    TableStore db{fs, failures};
    const ChosenAuthors got = ReadAuthorRecords(db.Slot(1), c.choice);
    EXPECT_EQ(got.keys, WordsOf(dir));
    std::map<std::string, std::string> records_of;
    for (size_t k = 0; k < got.keys.size(); ++k) {
      for (const AuthorRecord& r : got.records[k])
        records_of[got.keys[k]] += r.record + "x" + std::to_string(r.authors) + " ";
    }
    if (c.choice.key == AuthorKeyKind::kSurname) {
      EXPECT_EQ(records_of["AMES"], "n1x1 n2x1 n5x1 n10x2 ");
      EXPECT_EQ(records_of.count("EDDY"), c.choice.min_records == 2 ? 0u : 1u);
    } else {
      EXPECT_EQ(records_of["AMES A"], "n1x1 n2x1 ");  // n5 left out
      EXPECT_EQ(records_of["AMES Z"], "n10x1 ");
      EXPECT_EQ(got.records_left_out, 1);
    }
  }
}

// The pairs form against the matrix form under every option, by both keys:
// on the fixture and the example, and on generated exports (about three
// authors to a record, so co-authored records abound).
TEST(AuthorChoice, TheTwoFormsAgreeUnderEveryOption) {
  const std::vector<std::vector<std::string>> options = {
      {"--min-records", "2"},
      {"--min-records", "3"},
      {"--max-authors", "2"},
      {"--coauthored", "skip"},
      {"--min-records", "2", "--max-authors", "3", "--coauthored", "skip"},
  };
  struct Export {
    std::string name, bytes;
  };
  std::vector<Export> exports = {
      {"fixture", ExportOf(Records())},
      {"example", testing::ExampleExport()},
      {"generated", testing::GeneratedExport("--records 300 --surnames 200 --seed 11")},
  };
  for (const Export& e : exports) {
    for (const char* key : {"surname", "initials"}) {
      for (const std::vector<std::string>& o : options) {
        std::vector<std::string> args = {"--threshold", "0", "--author-key", key};
        args.insert(args.end(), o.begin(), o.end());
        SCOPED_TRACE(e.name + " " + key + " " + o[0] + " " + o[1] + (o.size() > 2 ? " ..." : ""));
        const long pairs = testing::ExpectTheFormsAgree(e.bytes, args);
        EXPECT_GT(pairs, 0);
      }
    }
  }
}

// An export over the author limit: the console run stops there and says on
// standard error how many columns there are and how to go on; with
// --min-records the matrix form runs, on the columns chosen, and agrees
// with the pairs form.
TEST(AuthorChoice, MinRecordsTakesTheMatrixFormPastTheAuthorLimit) {
  const std::string data = testing::GeneratedExport("--records 900 --surnames 1500 --seed 4");
  const std::string way_on =
      ", the matrix form takes 1022 at most; go on with --pairs (any number) or --min-records N "
      "(the authors with at least N records), beside --threshold T or --min-citations K\n";
  ScratchDir console;
  console.Write("data.txt", data);
  const BinaryRun stopped = testing::RunBinary(console.path(), "");
  EXPECT_EQ(stopped.exit_code, 0);
  EXPECT_NE(stopped.out.find("The program has a limit for 1024 authors."), std::string::npos);
  EXPECT_EQ(stopped.err, "bibcouple: 1206 surname columns" + way_on);

  // The same run as the matrix form's below.
  const testing::SharedRun shared =
      testing::RunShared(data, {"--threshold", "0", "--min-records", "2"});
  const testing::Folder& chosen = shared.folder;
  const BinaryRun& run = shared.run;
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_NE(run.out.find("; 833 surname columns; 833 of 1206 authors with at least 2 records\n"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(WordsOf(chosen).size(), 833u);
  EXPECT_GT(testing::ExpectTheFormsAgree(data, {"--threshold", "0", "--min-records", "2"}), 1000);
}

// Skip takes off exactly the pairs of one record: on a generated export the
// co-occurrence of skip is at most that of count, pair by pair, and below it
// somewhere.
TEST(AuthorChoice, SkipTakesOffOnlyCoauthoredCoupling) {
  const std::string data = testing::GeneratedExport("--records 300 --surnames 200 --seed 11");
  const testing::SharedRun count_run = testing::RunShared(data, {"--threshold", "0"});
  const testing::SharedRun skip_run =
      testing::RunShared(data, {"--threshold", "0", "--coauthored", "skip"});
  ASSERT_EQ(count_run.run.exit_code, 0);
  ASSERT_EQ(skip_run.run.exit_code, 0);
  const testing::Folder &count = count_run.folder, &skip = skip_run.folder;
  const std::vector<std::string> keys = WordsOf(count);
  ASSERT_EQ(WordsOf(skip), keys);
  const std::map<std::string, long> all = CooccOf(count, keys), apart = CooccOf(skip, keys);
  long less = 0;
  for (const auto& [pair, x] : apart) {
    ASSERT_TRUE(all.count(pair)) << pair;
    EXPECT_LE(x, all.at(pair)) << pair;
  }
  for (const auto& [pair, x] : all) {
    auto it = apart.find(pair);
    less += it == apart.end() || it->second < x ? 1 : 0;
  }
  EXPECT_GT(less, 0);
  // The norms stay: matrix.dbf is the same.
  EXPECT_EQ(count.Read("matrix.dbf").substr(4), skip.Read("matrix.dbf").substr(4));
}

}  // namespace
}  // namespace bib
