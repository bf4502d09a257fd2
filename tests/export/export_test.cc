// The export of a run's results as a SQLite database and as CSV files.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "export/utf8_text.h"
#include "tests/export/export_fixture.h"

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
  ExportResults(dir.path(), ExportRequest{ExportFormat::kSqlite, database, "test"});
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
  ExportResults(dir.path(), ExportRequest{ExportFormat::kCsv, csv, "test"});
  EXPECT_EQ(CheckExport(dir.path(), database, csv, ScreenFigures(run.out)), "");
}

// The account names the tables a run that stopped did not make.
TEST(ExportAccount, NamesTheAbsentTables) {
  std::string example = ExampleExport();
  std::vector<std::string> accounts;
  ExportAndCheck(example, "xx100\r", &accounts);
  for (const std::string& account : accounts) {
    EXPECT_NE(account.find("; absent: words.dbf, matrix.dbf, coocc.dbf, cosine.dbf"),
              std::string::npos)
        << account;
  }
  accounts.clear();
  ExportAndCheck(example, "", &accounts);
  for (const std::string& account : accounts)
    EXPECT_EQ(account.find("absent"), std::string::npos) << account;
}

// The results of a whole run on the example, copied into `dir`.
void CopyExampleResults(const ScratchDir& dir) {
  static ScratchDir* results = [] {
    auto* d = new ScratchDir;
    d->Write("data.txt", ExampleExport());
    EXPECT_EQ(RunBinary(d->path(), "").exit_code, 0);
    return d;
  }();
  for (const std::string& f : results->Files()) dir.Write(f, results->Read(f));
}

const std::pair<ExportFormat, const char*> kFormats[] = {{ExportFormat::kSqlite, "results.sqlite"},
                                                         {ExportFormat::kCsv, "csv"}};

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
       "no core.dbf"},
      {"a table that is not dBASE",
       [](const ScratchDir& d) { d.Write("au.dbf", "PT J\nAU Doe\n"); }, 1, "au.dbf"},
      {"a table cut inside its header",
       [](const ScratchDir& d) { d.Write("core.dbf", d.Read("core.dbf").substr(0, 20)); }, 1,
       "core.dbf"},
      {"no memo file", [](const ScratchDir& d) { std::filesystem::remove(d.PathOf("core.dbt")); },
       1, "core.dbt"},
  };
  for (const Case& c : cases) {
    for (auto [format, name] : kFormats) {
      ScratchDir dir, out;
      CopyExampleResults(dir);
      c.damage(dir);
      try {
        ExportResults(dir.path(), ExportRequest{format, out.PathOf(name), "test"});
        ADD_FAILURE() << c.what << ": the export succeeds";
      } catch (const ExportError& e) {
        EXPECT_EQ(e.exit_status, c.status) << c.what;
        EXPECT_NE(std::string(e.what()).find(c.named), std::string::npos)
            << c.what << ": " << e.what();
      }
      EXPECT_TRUE(out.Files().empty()) << c.what << ", " << name;
    }
  }
}

TEST(ExportErrors, AnExistingOutputIsNeverReplaced) {
  ScratchDir dir, out;
  CopyExampleResults(dir);
  out.Write("results.sqlite", "mine");
  std::filesystem::create_directory(out.PathOf("csv"));
  for (auto [format, name] : kFormats) {
    try {
      ExportResults(dir.path(), ExportRequest{format, out.PathOf(name), "test"});
      ADD_FAILURE() << name << " replaced";
    } catch (const ExportError& e) {
      EXPECT_EQ(e.exit_status, 2);
      EXPECT_NE(std::string(e.what()).find("exists"), std::string::npos) << e.what();
    }
  }
  EXPECT_EQ(out.Read("results.sqlite"), "mine");
  EXPECT_EQ(out.Files(), (std::vector<std::string>{"csv", "results.sqlite"}));
}

// A disk that fills up while the export writes (a file size limit in a
// child process): status 1, and nothing of the output stays.
TEST(ExportErrors, AFullDiskLeavesNothing) {
  ScratchDir dir, out;
  CopyExampleResults(dir);
  for (auto [format, name] : kFormats) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::signal(SIGXFSZ, SIG_IGN);
      rlimit limit{4096, 4096};  // core.csv alone is larger
      ::setrlimit(RLIMIT_FSIZE, &limit);
      int status = 0;
      try {
        ExportResults(dir.path(), ExportRequest{format, out.PathOf(name), "test"});
      } catch (const ExportError& e) {
        status = e.exit_status;
      }
      ::_exit(status);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << name << ": " << status;
    EXPECT_TRUE(out.Files().empty()) << name;
  }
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
