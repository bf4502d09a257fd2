// The export of a run's results as a SQLite database and as CSV files.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>

#include "export/utf8_text.h"
#include "stage/schema.h"
#include "tests/export/export_fixture.h"
#include "tests/reliability/child_run.h"

namespace bib::testing {
namespace {

class ExportTest : public ::testing::TestWithParam<Export> {};

TEST_P(ExportTest, DatabaseAndCsvHoldTheTables) {
  std::string data = GetParam().bytes();
  ASSERT_FALSE(data.empty()) << "no bytes for " << GetParam().name;
  ExportAndCheck(data, GetParam().keys);
}

// The example with the threshold 0 (every table), and with the threshold
// 100, which removes every cited reference: the run ends at the
// no-reference stop without the analysis tables.
INSTANTIATE_TEST_SUITE_P(Example, ExportTest,
                         ::testing::Values(Export{"threshold_0", ExampleExport, ""},
                                           Export{"threshold_100", ExampleExport, "xx100\r"}),
                         ExportName);

// A larger export made by bench/gen-wos: long abstracts, accented names in
// UTF-8, hundreds of surnames.
TEST(ExportGenerated, DatabaseAndCsvHoldTheTables) {
  Shell gen =
      RunShell("/usr/bin/python3 " + Quoted(std::string(BIB_SOURCE_DIR) + "/bench/gen-wos") +
               " --records 400 --surnames 150 --seed 7");
  ASSERT_EQ(gen.status, 0);
  ExportAndCheck(gen.out, "");
}

// check_export.py keeps its own lists of the tables the export copies and of
// the matrix form's files: they are the program's.
TEST(ExportCheck, KnowsTheTablesAndFilesOfTheProgram) {
  Shell names =
      RunShell("/usr/bin/python3 " +
               Quoted(std::string(BIB_SOURCE_DIR) + "/tests/export/check_export.py") + " --names");
  ASSERT_EQ(names.status, 0) << names.out;
  auto line = [](const auto& names) {
    std::string joined;
    for (const auto& name : names) joined += (joined.empty() ? "" : " ") + std::string(name);
    return joined + "\n";
  };
  std::vector<std::string> tables(std::begin(kRecordTables), std::end(kRecordTables));
  tables.insert(tables.end(), {kWordsTable, kWordSumsTable, kPairsTable});
  EXPECT_EQ(names.out, line(tables) + line(MatrixFormFiles()));
}

// The value of a one-column query on a database, "NULL" for NULL.
std::string Query(const std::string& database, const std::string& sql) {
  sqlite3* db = nullptr;
  std::string value = "<no row>";
  sqlite3_stmt* st = nullptr;
  if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
      sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK &&
      sqlite3_step(st) == SQLITE_ROW) {
    const unsigned char* text = sqlite3_column_text(st, 0);
    value = text ? std::string(reinterpret_cast<const char*>(text),
                               static_cast<size_t>(sqlite3_column_bytes(st, 0)))
                 : "NULL";
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return value;
}

// The four summary figures of the table run as stored; none when they are
// NULL.
std::vector<double> RunFigures(const std::string& database) {
  std::vector<double> figures;
  sqlite3* db = nullptr;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
      sqlite3_prepare_v2(db,
                         "SELECT mean_cosine, mean_positive_cosine, pearson_zero_lower, "
                         "pearson_zero_upper FROM run",
                         -1, &st, nullptr) == SQLITE_OK &&
      sqlite3_step(st) == SQLITE_ROW) {
    for (int i = 0; i < 4; ++i) {
      if (sqlite3_column_type(st, i) == SQLITE_NULL) {
        figures.clear();
        break;
      }
      figures.push_back(sqlite3_column_double(st, i));
    }
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return figures;
}

// The pairs form: pairs.dbf and wordsums.dbf as they are, and a coupling
// table and a run row equal to the matrix form's on the same export, the
// four figures to the bit (and as the screen shows them: ExportAndCheck).
TEST(ExportPairs, CouplingAndFiguresAreTheSameInBothForms) {
  struct Case {
    std::string what;
    std::string data;
    std::vector<std::string> args;
  };
  const std::string generated = GeneratedExport("--records 400 --surnames 150 --seed 7");
  const Case cases[] = {
      {"the example", ExampleExport(), {"--threshold", "0"}},
      {"the example by initials",
       ExampleExport(),
       {"--min-citations", "3", "--author-key", "initials"}},
      {"a generated export", generated, {"--threshold", "0"}},
      // The co-occurrences are not the products of the counts alone.
      {"a generated export, co-authored records not coupling",
       generated,
       {"--threshold", "0", "--min-records", "2", "--coauthored", "skip"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Exported matrix = ExportAndCheck(c.data, "", c.args);
    std::vector<std::string> args = c.args;
    args.push_back("--pairs");
    Exported pairs = ExportAndCheck(c.data, "", args);
    for (const std::string& account : pairs.accounts)
      EXPECT_EQ(account.find("absent"), std::string::npos) << account;
    const std::string rows =
        "SELECT group_concat(a || ' ' || b || ' ' || coocc || ' ' || cosine || ' ' || "
        "association_strength || ' ' || jaccard, '; ') FROM (SELECT * FROM coupling ORDER BY "
        "rowid)";
    EXPECT_EQ(Query(pairs.Database(), rows), Query(matrix.Database(), rows));
    const std::string counts =
        "SELECT records || ' ' || cited_references || ' ' || "
        "distinct_references || ' ' || surnames || ' ' || couplings FROM run";
    EXPECT_EQ(Query(pairs.Database(), counts), Query(matrix.Database(), counts));
    const std::vector<double> figures = RunFigures(matrix.Database());
    EXPECT_EQ(figures.size(), 4u);
    EXPECT_EQ(RunFigures(pairs.Database()), figures);
    // The sums and sums of squares of the matrix's surname columns.
    EXPECT_EQ(Query(pairs.Database(),
                    "SELECT group_concat(word || ' ' || citations || ' ' || squares, '; ') "
                    "FROM wordsums"),
              Query(matrix.Database(),
                    "SELECT group_concat(s, '; ') FROM (SELECT w.word || ' ' || sum(m.count) || "
                    "' ' || sum(m.count * m.count) AS s FROM words w JOIN matrix m "
                    "ON m.surname = w.word GROUP BY w.rowid ORDER BY w.rowid)"));
    if (c.what == "the example") {
      EXPECT_EQ(Query(pairs.Database(), "SELECT count(*) FROM coupling"), "95");
    }
  }
}

// A folder whose pairs run did not go to its end has no figures, though an
// earlier run there went to its end: a run that stops at the no-reference
// stop, and one interrupted while it imports a larger export.
TEST(ExportPairs, AStoppedOrInterruptedRunHasNoFigures) {
  std::string many;  // an import of some seconds
  for (int i = 0; i < 20000; ++i) {
    const std::string n = std::to_string(i);
    many += "PT J\r\nAU Author" + std::to_string(i % 300) + ", A\r\nTI Title " + n + "\r\nCR Ref" +
            std::to_string(i % 50) + ", 1999, J\r\nER\r\n\r\n";
  }
  struct Case {
    const char* what;
    std::function<void(const ScratchDir&)> second_run;
  } cases[] = {
      {"the no-reference stop",
       [](const ScratchDir& d) {
         EXPECT_EQ(RunWithArgs(d.path(), {"--threshold", "100", "--pairs"}).exit_code, 4);
       }},
      {"Ctrl-C in the import",
       [&many](const ScratchDir& d) {
         d.Write("data.txt", many);
         BackgroundChild run(d.path(), {"--threshold", "0", "--pairs"});
         ASSERT_TRUE(WaitUntil([&] {
           std::error_code ec;
           return std::filesystem::file_size(d.PathOf("au.dbf"), ec) > (100u << 10) && !ec;
         }));
         run.Signal(SIGINT);
         EXPECT_EQ(run.Wait(), 128 + SIGINT) << run.Err();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir, out;
    dir.Write("data.txt", ExampleExport());
    ASSERT_EQ(RunWithArgs(dir.path(), {"--threshold", "0", "--pairs"}).exit_code, 0);
    ASSERT_EQ(RunExport(dir.path(), {"--sqlite", out.PathOf("finished.sqlite")}).exit_code, 0);
    ASSERT_EQ(RunFigures(out.PathOf("finished.sqlite")).size(), 4u);
    c.second_run(dir);
    EXPECT_FALSE(dir.Exists("wordsums.dbf"));
    ASSERT_EQ(RunExport(dir.path(), {"--sqlite", out.PathOf("stopped.sqlite")}).exit_code, 5);
    EXPECT_TRUE(RunFigures(out.PathOf("stopped.sqlite")).empty());
  }
}

// An old export in Latin-1 and a new one whose letters the columns cut in
// two: every text in the database is UTF-8, the cut letter is gone.
TEST(ExportText, Latin1IsConvertedAndACutLetterDropped) {
  const std::string x79(79, 'x');
  const std::string data =
      "PT J\nAU M\xFCller, K\nTI \xDC"
      "ber die Th\xE9orie\nCR Doe J, 1999, NATURE, V1, P1\n"
      "PY 1979\nER\n\n"
      "PT J\nAU Doe, J\nLA Fran\xC3\xA7"
      "ais\xC3\xA9\nDE " +
      x79 + "\xC3\xB6; Zweite\nCR Doe J, 1999, NATURE, V1, P1\nPY 2020\nER\n\nEF\n";
  ScratchDir dir, out;
  dir.Write("data.txt", data);
  BinaryRun run = RunBinary(dir.path(), "");
  ASSERT_EQ(run.exit_code, 0);
  std::string database = out.PathOf("results.sqlite");
  ASSERT_EQ(RunExport(dir.path(), {"--sqlite", database}).exit_code, 0);
  struct Case {
    const char* sql;
    std::string want;
  } cases[] = {
      {"SELECT ti FROM core WHERE nr = 'n1'",
       "\xC3\x9C"
       "ber die Th\xC3\xA9orie"},
      {"SELECT au FROM au WHERE nr = 'n1'", "M\xC3\xBCller, K"},
      {"SELECT la FROM core WHERE nr = 'n2'",
       "Fran\xC3\xA7"
       "ais"},  // la is 10 bytes wide
      {"SELECT au FROM de WHERE nr = 'n2' AND aunr = 1", x79},
      {"SELECT au FROM de WHERE nr = 'n2' AND aunr = 2", "Zweite"},
  };
  for (const Case& c : cases) EXPECT_EQ(Query(database, c.sql), c.want) << c.sql;
  std::string csv = out.PathOf("csv");
  ASSERT_EQ(RunExport(dir.path(), {"--csv", csv}).exit_code, 0);
  EXPECT_EQ(CheckExport(dir.path(), database, csv, ScreenFigures(run.out)), "");
}

// Texts of the data that a spreadsheet would run as formulas, a NUL byte and
// an escape: the database and the CSV folder hold the texts exactly (the
// NUL as U+FFFD, the escape as it is); the folder for spreadsheets puts an
// apostrophe in front of a text that begins with = + - @, and nowhere else.
TEST(ExportText, SpreadsheetFormulasStayTextAndNulBytesAreReplaced) {
  const std::string title = "=HYPERLINK(\"http://example.org\",\"x\")";
  const std::string data = "PT J\nAU -Deane, CD\n   @home, A\n   Smith, J\nTI " + title +
                           "\nSO +\nAB one" + std::string(1, '\0') +
                           "two\x1b[31mred\nPY 2001\nCR Doe J, 1999, NATURE, V1, P1\nER\n\nEF\n";
  ScratchDir dir, out;
  dir.Write("data.txt", data);
  ASSERT_EQ(RunWithArgs(dir.path(), {"--threshold", "0"}).exit_code, 0);
  for (auto [option, name] : {std::pair{"--sqlite", "results.sqlite"}, std::pair{"--csv", "csv"},
                              std::pair{"--spreadsheet-csv", "sheets"}})
    ASSERT_EQ(RunExport(dir.path(), {option, out.PathOf(name)}).exit_code, 0) << option;
  const std::string db = out.PathOf("results.sqlite");
  const std::string nul_as = "one\xEF\xBF\xBDtwo\x1b[31mred";
  struct Case {
    const char* sql;
    std::string exact;
  } cases[] = {
      {"SELECT ti FROM core", title},
      {"SELECT so FROM core", "+"},
      {"SELECT ab FROM core", nul_as},
      {"SELECT au FROM au WHERE aunr = 1", "-Deane, CD"},
      {"SELECT au FROM au WHERE aunr = 2", "@home, A"},
  };
  for (const Case& c : cases) EXPECT_EQ(Query(db, c.sql), c.exact) << c.sql;
  // The same cells in the two CSV folders: the texts exactly, and those that
  // begin like a formula with an apostrophe in front.
  auto quoted = [](const std::string& text) {
    std::string q = "\"";
    for (char c : text) q += c == '"' ? std::string("\"\"") : std::string(1, c);
    return q + "\"";
  };
  const std::string core = out.Read("csv/core.csv"), sheet_core = out.Read("sheets/core.csv");
  EXPECT_NE(core.find("\r\nn1," + quoted(title) + ",+,"), std::string::npos) << core;
  EXPECT_NE(sheet_core.find("\r\nn1," + quoted("'" + title) + ",'+,"), std::string::npos)
      << sheet_core;
  for (const std::string* csv : {&core, &sheet_core}) {
    EXPECT_EQ(csv->find('\0'), std::string::npos);
    EXPECT_NE(csv->find("," + nul_as + ","), std::string::npos);
  }
  EXPECT_EQ(out.Read("csv/au.csv"),
            "nr,au,aunr\r\nn1,\"-Deane, CD\",1\r\nn1,\"@home, A\",2\r\nn1,\"Smith, J\",3\r\n");
  EXPECT_EQ(out.Read("sheets/au.csv"),
            "nr,au,aunr\r\nn1,\"'-Deane, CD\",1\r\nn1,\"'@home, A\",2\r\nn1,\"Smith, J\",3\r\n");
}

// The results of a whole run on the example, copied into `dir`.
void CopyExampleResults(const ScratchDir& dir) {
  static ScratchDir results;
  static const bool made = [] {
    results.Write("data.txt", ExampleExport());
    return RunBinary(results.path(), "").exit_code == 0;
  }();
  ASSERT_TRUE(made);
  for (const std::string& f : results.Files()) dir.Write(f, results.Read(f));
}

// The account names the tables a run that stopped did not make. With -C
// the export reads that folder, and a relative FILE or DIR is made there.
TEST(ExportAccount, NamesTheAbsentTables) {
  std::string example = ExampleExport();
  for (const std::string& account : ExportAndCheck(example, "xx100\r").accounts) {
    EXPECT_NE(account.find(" tables, "), std::string::npos) << account;
    EXPECT_TRUE(account.ends_with("; absent: words.dbf, matrix.dbf, coocc.dbf, cosine.dbf\n"))
        << account;
  }
  ScratchDir dir, elsewhere;
  CopyExampleResults(dir);
  BinaryRun run = RunWithArgs(elsewhere.path(), {"-C", dir.path(), "export", "--csv", "csv"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "csv: 16 tables, 922 rows\n");
  EXPECT_TRUE(dir.Exists("csv/run.csv"));
  EXPECT_TRUE(elsewhere.Files().empty());
}

// The two forms of the command and the name each writes.
const std::pair<const char*, const char*> kForms[] = {{"--sqlite", "results.sqlite"},
                                                      {"--csv", "csv"}};

// Cuts a file to 1/n of its size.
void Cut(const std::string& path, int n) {
  std::filesystem::resize_file(path, std::filesystem::file_size(path) / n);
}

// A folder that is not a run's results, or a table that cannot be read:
// the export fails with the file named, and leaves nothing behind.
TEST(ExportErrors, ATableThatCannotBeReadLeavesNothing) {
  struct Case {
    const char* what;
    std::function<void(const ScratchDir&)> damage;
    int status;
    const char* named;
  } cases[] = {
      {"no core.dbf", [](const ScratchDir& d) { std::filesystem::remove(d.PathOf("core.dbf")); }, 2,
       "no core.dbf in /"},
      {"a table that is not dBASE",
       [](const ScratchDir& d) { d.Write("au.dbf", "PT J\nAU Doe\n"); }, 1, "au.dbf"},
      {"a table cut inside its header",
       [](const ScratchDir& d) { d.Write("core.dbf", d.Read("core.dbf").substr(0, 20)); }, 1,
       "core.dbf"},
      {"no memo file", [](const ScratchDir& d) { std::filesystem::remove(d.PathOf("core.dbt")); },
       1, "core.dbt"},
      {"a table cut inside its records", [](const ScratchDir& d) { Cut(d.PathOf("cr.dbf"), 2); }, 1,
       "Corruption detected: cr.dbf"},
      {"a memo file cut off", [](const ScratchDir& d) { Cut(d.PathOf("core.dbt"), 2); }, 1,
       "Corruption detected: core.dbt"},
  };
  for (const Case& c : cases) {
    for (auto [option, name] : kForms) {
      SCOPED_TRACE(std::string(c.what) + ", " + option);
      ScratchDir dir, out;
      CopyExampleResults(dir);
      c.damage(dir);
      BinaryRun run = RunExport(dir.path(), {option, out.PathOf(name)});
      EXPECT_EQ(run.exit_code, c.status);
      EXPECT_NE(run.err.find(c.named), std::string::npos) << run.err;
      EXPECT_EQ(run.out, "");
      EXPECT_TRUE(out.Files().empty());
    }
  }
}

TEST(ExportErrors, AnExistingOutputIsNeverReplaced) {
  ScratchDir dir, out;
  CopyExampleResults(dir);
  out.Write("results.sqlite", "mine");
  std::filesystem::create_directory(out.PathOf("csv"));
  for (auto [option, name] : kForms) {
    BinaryRun run = RunExport(dir.path(), {option, out.PathOf(name)});
    EXPECT_EQ(run.exit_code, 2) << option;
    EXPECT_NE(run.err.find(out.PathOf(name) + " exists"), std::string::npos) << run.err;
  }
  EXPECT_EQ(out.Read("results.sqlite"), "mine");
  EXPECT_EQ(out.Files(), (std::vector<std::string>{"csv", "results.sqlite"}));
}

// A disk that fills up while the export writes (a limit on the size of a
// file, 4 KiB, which core.csv alone exceeds): status 1, and nothing of the
// output stays.
TEST(ExportErrors, AFullDiskLeavesNothing) {
  ScratchDir dir, out;
  CopyExampleResults(dir);
  for (auto [option, name] : kForms) {
    Shell run = RunShell("cd " + Quoted(dir.path()) + " && trap '' XFSZ && ulimit -f 8 && exec " +
                         Quoted(BinaryPath()) + " export " + option + " " +
                         Quoted(out.PathOf(name)) + " 2>&1");
    EXPECT_EQ(run.status, 1) << option << ": " << run.out;
    EXPECT_NE(run.out.find("cannot write " + out.PathOf(name)), std::string::npos) << run.out;
    EXPECT_TRUE(out.Files().empty()) << option;
  }
}

// Ctrl-C while the export writes (sent as soon as its temporary output
// appears): status 130, and nothing of the output stays.
// Ctrl-C as the partial output appears (stop_at_partial, preloaded, sends
// it then): the export stops and removes what it wrote.
TEST(ExportErrors, AnInterruptLeavesNothing) {
  ScratchDir dir;
  CopyExampleResults(dir);
  for (auto [option, name] : kForms) {
    ScratchDir out;
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      std::string target = out.PathOf(name);
      // The sanitizer runtime must otherwise come first among the preloads.
      const char* asan = std::getenv("ASAN_OPTIONS");
      const std::string asan_options = std::string(asan ? asan : "") + ":verify_asan_link_order=0";
      if (::chdir(dir.path().c_str()) == 0 && ::setenv("LD_PRELOAD", BIB_STOP_AT_PARTIAL, 1) == 0 &&
          ::setenv("BIB_STOP_SIGNAL", std::to_string(SIGINT).c_str(), 1) == 0 &&
          ::setenv("ASAN_OPTIONS", asan_options.c_str(), 1) == 0) {
        ::execl(BinaryPath(), BinaryPath(), "export", option, target.c_str(),
                static_cast<char*>(nullptr));
      }
      ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 130) << option << ": " << status;
    EXPECT_TRUE(out.Files().empty()) << option;
  }
}

TEST(ExportErrors, UsageErrors) {
  ScratchDir dir;
  CopyExampleResults(dir);
  const std::vector<std::string> cases[] = {
      {"export"},
      {"export", "--sqlite"},
      {"export", "--csv="},
      {"export", "--csv", "a", "--sqlite", "b"},
      {"export", "--json", "a"},
      {"export", "a.sqlite"},
      {"--threshold", "1", "export", "--csv", "a"},
  };
  for (const std::vector<std::string>& args : cases) {
    BinaryRun run = RunWithArgs(dir.path(), args);
    EXPECT_EQ(run.exit_code, 2) << args.back();
    EXPECT_TRUE(run.err.starts_with("bibcouple: ")) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  }
  EXPECT_FALSE(dir.Exists("a"));
  EXPECT_FALSE(dir.Exists("b"));
}

TEST(Utf8Text, ValidUtf8StaysLatin1IsConvertedACutLetterIsDropped) {
  struct Case {
    std::string bytes;
    bool filled;
    std::string want;
  } cases[] = {
      {"", false, ""},
      {"Plain ASCII", false, "Plain ASCII"},
      {"B\xC3\xBCy\xC3\xBCkkidik \xE2\x80\x93 \xF0\x9F\x93\x9A", false,
       "B\xC3\xBCy\xC3\xBCkkidik \xE2\x80\x93 \xF0\x9F\x93\x9A"},
      {"M\xDCLLER", false, "M\xC3\x9CLLER"},                  // Latin-1
      {"caf\xE9", false, "caf\xC3\xA9"},                      // Latin-1 letter at the end
      {"caf\xC3", true, "caf"},                               // cut by its column
      {"G\xC3\xB6rg\xC3", false, "G\xC3\xB6rg"},              // cut, UTF-8 before it
      {"dash \xE2\x80", false, "dash "},                      // two bytes of three
      {"\xE9t\xC3\xA9", false, "\xC3\xA9t\xC3\x83\xC2\xA9"},  // invalid inside: all Latin-1
      {"\xC0\xAF", false, "\xC3\x80\xC2\xAF"},                // an overlong form is not UTF-8
      {"\xED\xA0\x80", false, "\xC3\xAD\xC2\xA0\xC2\x80"},    // nor a surrogate
  };
  for (const Case& c : cases) EXPECT_EQ(ToUtf8(c.bytes, c.filled), c.want) << c.bytes;
}

}  // namespace
}  // namespace bib::testing
