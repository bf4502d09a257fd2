// A whole run of the built program on one export, and its results read back
// by the programs users open them with: python3-dbfread, pgdbf into
// PostgreSQL, shapelib's dbfdump and python3-igraph. Every reader's view is
// compared with what the table store reads from the same files.
//
// A test program instantiates ReadersTest with its exports:
//
//   INSTANTIATE_TEST_SUITE_P(Example, ReadersTest,
//                            ::testing::Values(Export{"threshold_0", ExampleExport, ""}),
//                            ExportName);
//
// A reader that is not installed skips its test with a message.
#ifndef BIBCOUPLE_TESTS_READERS_READERS_FIXTURE_H_
#define BIBCOUPLE_TESTS_READERS_READERS_FIXTURE_H_

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "stage/schema.h"
#include "tablestore/table_store.h"
#include "tablestore/text_rules.h"
#include "tests/readers/store_view.h"
#include "tests/support/exports.h"
#include "tests/support/run_binary.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/shared_run.h"
#include "tests/support/shell.h"

namespace bib::testing {

// The helper script beside this file, under Debian's Python, which sees the
// Debian packages python3-dbfread and python3-igraph.
inline std::string ReadersPy() {
  return "/usr/bin/python3 " + Quoted(std::string(BIB_SOURCE_DIR) + "/tests/readers/readers.py");
}

inline double ToDouble(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

// A number with six decimals, as the network files write sizes.
inline std::string SixDecimals(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.6f", v);
  return buf;
}

class ReadersTest : public ::testing::TestWithParam<Export> {
 protected:
  void SetUp() override {
    std::string data = GetParam().bytes();
    ASSERT_FALSE(data.empty()) << "no bytes for " << GetParam().name;
    // The four readers read the same run.
    const SharedRun shared = RunShared(data, {}, GetParam().keys);
    dir_ = shared.folder;
    run_ = shared.run;
    ASSERT_EQ(run_.exit_code, 0) << run_.err;
  }

  // The tables the run left, without ".dbf".
  std::vector<std::string> Tables() const {
    std::vector<std::string> tables;
    for (const std::string& f : dir_.Files())
      if (f.size() > 4 && f.ends_with(".dbf")) tables.push_back(f.substr(0, f.size() - 4));
    return tables;
  }

  Folder dir_{""};  // the run's, read only
  BinaryRun run_;
};

// ---- python3-dbfread -------------------------------------------------------

// The tokens of `readers.py dbf`: each a byte length, ":" and the bytes.
inline std::vector<std::string> Tokens(const std::string& s) {
  std::vector<std::string> tokens;
  for (size_t at = 0; at < s.size();) {
    size_t colon = s.find(':', at);
    if (colon == std::string::npos) break;
    size_t n = std::stoul(s.substr(at, colon - at));
    tokens.push_back(s.substr(colon + 1, n));
    at = colon + 1 + n;
  }
  return tokens;
}

inline bool BlankNumber(const std::string& raw) {
  return raw.find_first_not_of(" *") == std::string::npos;
}

// Reads the tokens of one table from `readers.py dbf` at `at` and returns
// the first place where they differ from the store, or "" when they agree
// throughout.
inline std::string DbfreadDifference(const std::vector<std::string>& tok, size_t& at,
                                     const StoreTable& store) {
  auto next = [&]() -> std::string { return at < tok.size() ? tok[at++] : "<end of dump>"; };
  auto number = [&]() -> size_t { return std::strtoul(next().c_str(), nullptr, 10); };

  size_t ncols = number();
  if (ncols != store.columns.size())
    return "dbfread finds " + std::to_string(ncols) + " columns, the store " +
           std::to_string(store.columns.size());
  for (const ColumnInfo& c : store.columns) {
    std::string got[4];
    for (std::string& g : got) g = next();
    std::string want[4] = {c.name, std::string(1, static_cast<char>(c.type)),
                           std::to_string(c.width), std::to_string(c.decimals)};
    if (!std::equal(got, got + 4, want))
      return "column " + c.name + ": dbfread " + got[0] + " " + got[1] + " " + got[2] + " " +
             got[3] + ", store " + want[1] + " " + want[2] + " " + want[3];
  }

  for (bool deleted : {false, true}) {
    std::vector<const StoreRecord*> want;
    for (const StoreRecord& r : store.records)
      if (r.deleted == deleted) want.push_back(&r);
    const char* kind = deleted ? "deleted" : "live";
    size_t count = number();
    if (count != want.size())
      return std::string(kind) + " records: dbfread " + std::to_string(count) + ", store " +
             std::to_string(want.size());
    for (size_t r = 0; r < count; ++r) {
      for (size_t i = 0; i < ncols; ++i) {
        const ColumnInfo& c = store.columns[i];
        std::string raw = next();
        std::string shown = next();
        std::string where =
            std::string(kind) + " record " + std::to_string(r + 1) + ", " + c.name + ": ";
        if (raw != want[r]->raw[i])
          return where + "stored bytes '" + raw + "', store '" + want[r]->raw[i] + "'";
        switch (c.type) {
          case ColumnType::kNumeric:
            if (BlankNumber(raw) ? shown != "None"
                                 : std::fabs(ToDouble(shown) - want[r]->number[i]) > 1e-9)
              return where + "dbfread gives " + shown + ", the store " +
                     std::to_string(want[r]->number[i]);
            break;
          case ColumnType::kMemo:
            if (shown != (want[r]->text[i].empty() ? "None" : want[r]->text[i]))
              return where + "memo text: dbfread '" + shown + "', store '" + want[r]->text[i] + "'";
            break;
          default:
            if (shown != RTrim(want[r]->text[i])) return where + "dbfread gives '" + shown + "'";
        }
      }
    }
  }
  return "";
}

// ---- PostgreSQL through pgdbf ----------------------------------------------

// The tests' own server, which ctest starts before the reader tests
// (tests/readers/test_postgres.sh): its connection settings are in the file
// BIB_PG_ENV_FILE, which is absent where PostgreSQL is not installed.
// Each test works in a schema of its own, dropped at the end. The client
// encoding LATIN1 takes every byte as one character, so any text loads and
// lengths count bytes.
class Postgres {
 public:
  Postgres() : schema_("readers_" + std::to_string(::getpid())) {
    std::ifstream in(BIB_PG_ENV_FILE);
    std::string env;
    for (std::string line; std::getline(in, line);) {
      if (!line.starts_with("PG") || line.find('=') == std::string::npos) continue;
      size_t eq = line.find('=');
      env += line.substr(0, eq) + "=" + Quoted(line.substr(eq + 1)) + " ";
    }
    configured_ = !env.empty();
    if (!configured_) return;
    env += "PGCLIENTENCODING=LATIN1 PGCONNECT_TIMEOUT=5 ";
    env_ = env + "PGOPTIONS='-c client_min_messages=warning' ";
    reachable_ = Have(env_ + "psql -X -Atc 'select 1'");
    if (reachable_) {
      Sql("DROP SCHEMA IF EXISTS " + schema_ + " CASCADE; CREATE SCHEMA " + schema_);
      env_ = env + "PGOPTIONS='-c client_min_messages=warning -c search_path=" + schema_ + "' ";
    }
  }
  ~Postgres() {
    if (reachable_) Sql("DROP SCHEMA IF EXISTS " + schema_ + " CASCADE");
  }
  // Whether a server was started for the tests; where it was, it must answer.
  bool configured() const { return configured_; }
  bool reachable() const { return reachable_; }

  // Loads tables of `dir` with the script beside this file; true on success.
  bool Load(const std::string& dir, const std::vector<std::string>& tables) {
    std::string cmd = env_ + "bash " +
                      Quoted(std::string(BIB_SOURCE_DIR) + "/tests/readers/pgdbf_load.sh") + " " +
                      Quoted(dir);
    for (const std::string& t : tables) cmd += " " + t;
    return RunShell(cmd + " >&2").status == 0;
  }
  // The result rows of `query`, fields separated by "|".
  std::string Sql(const std::string& query) {
    return RunShell(env_ + "psql -X -q -At -v ON_ERROR_STOP=1 -c " + Quoted(query)).out;
  }

 private:
  std::string schema_;
  std::string env_;
  bool configured_ = false;
  bool reachable_ = false;
};

// Row count, column count, the sum of every number and the total length of
// every text and memo (trailing blanks dropped, as pgdbf drops them) of the
// live records (pgdbf passes over records marked deleted).
inline std::string StoreFigures(const StoreTable& t) {
  double numbers = 0;
  long long text = 0;
  std::vector<const StoreRecord*> live = t.Live();
  for (const StoreRecord* r : live)
    for (size_t i = 0; i < t.columns.size(); ++i) {
      if (t.columns[i].type == ColumnType::kNumeric)
        numbers += r->number[i];
      else
        text += static_cast<long long>(RTrim(r->text[i]).size());
    }
  char buf[128];
  std::snprintf(buf, sizeof buf, "%zu|%zu|%.6f|%lld", live.size(), t.columns.size(), numbers, text);
  return buf;
}

// The same figures from PostgreSQL, one line per table ("table|...").
inline std::string PostgresFigures(Postgres& pg, const std::vector<std::string>& tables) {
  std::string q;
  for (const std::string& t : tables) {
    if (!q.empty()) q += " UNION ALL ";
    q += "SELECT '" + t + "', (SELECT count(*) FROM " + t +
         "), "
         "(SELECT count(*) FROM information_schema.columns "
         " WHERE table_schema = current_schema() AND table_name = '" +
         t +
         "'), "
         "(SELECT to_char(coalesce(sum((v #>> '{}')::numeric), 0), 'FM999999999990.000000') "
         " FROM " +
         t +
         " t, json_each(row_to_json(t)) AS j(k, v) "
         " WHERE json_typeof(v) = 'number'), "
         "(SELECT coalesce(sum(length(v #>> '{}')), 0) "
         " FROM " +
         t +
         " t, json_each(row_to_json(t)) AS j(k, v) "
         " WHERE json_typeof(v) = 'string')";
  }
  return pg.Sql(q);
}

// ---- shapelib's dbfdump ------------------------------------------------------

// The column lines of `dbfdump -h` ("Field 0: Type=C/String, Title=`NR',
// Width=8, Decimals=0") as "NR C 8 0", one per line.
inline std::string DbfdumpColumns(const std::string& file) {
  Shell r =
      RunShell("dbfdump -h " + Quoted(file) + " | awk '/^Field [0-9]+: /{print; next} {exit}'");
  std::string out;
  std::istringstream in(r.out);
  for (std::string line; std::getline(in, line);) {
    char type = 0, title[64] = {0};
    int field = 0, width = 0, decimals = 0;
    if (std::sscanf(line.c_str(),
                    "Field %d: Type=%c/%*[^,], Title=`%63[^']', Width=%d, Decimals=%d", &field,
                    &type, title, &width, &decimals) != 5)
      return "unreadable line: " + line;
    out += std::string(title) + " " + type + " " + std::to_string(width) + " " +
           std::to_string(decimals) + "\n";
  }
  return out;
}

inline std::string StoreColumns(const StoreTable& t) {
  std::string out;
  for (const ColumnInfo& c : t.columns)
    out += c.name + " " + static_cast<char>(c.type) + " " + std::to_string(c.width) + " " +
           std::to_string(c.decimals) + "\n";
  return out;
}

// ---- python3-igraph -------------------------------------------------------------

struct Network {
  int vertices = -1;
  std::vector<std::string> labels;
  std::vector<std::string> xfact, yfact;        // as printed by Python, "-" when absent
  std::map<std::pair<int, int>, double> edges;  // (from, to), from 1 -> weight
};

// `readers.py net` output split by file name.
inline std::map<std::string, Network> ParseNetworks(const std::string& dump) {
  std::map<std::string, Network> nets;
  Network* net = nullptr;
  std::istringstream in(dump);
  for (std::string line; std::getline(in, line);) {
    std::istringstream f(line);
    std::string kind;
    f >> kind;
    if (kind == "file") {
      std::string name;
      f >> name;
      net = &nets[name];
      f >> net->vertices;
    } else if (net && kind == "v") {
      int n;
      std::string label, x, y;
      f >> n >> label >> x >> y;  // labels are surnames: no blanks
      net->labels.push_back(label);
      net->xfact.push_back(x);
      net->yfact.push_back(y);
    } else if (net && kind == "e") {
      int a, b;
      std::string w;
      f >> a >> b >> w;
      net->edges[{a, b}] = ToDouble(w);
    }
  }
  return nets;
}

// The cells of a square table that are not 0, as the edges of its network.
inline std::map<std::pair<int, int>, double> NonZeroCells(const StoreTable& t) {
  std::map<std::pair<int, int>, double> cells;
  for (size_t i = 0; i < t.records.size(); ++i)
    for (size_t j = 0; j < t.columns.size(); ++j)
      if (t.records[i].number[j] != 0)
        cells[{static_cast<int>(i) + 1, static_cast<int>(j) + 1}] = t.records[i].number[j];
  return cells;
}

// The first edge whose presence or weight differs, or "".
inline std::string EdgeDifference(const std::map<std::pair<int, int>, double>& got,
                                  const std::map<std::pair<int, int>, double>& want) {
  auto name = [](const std::pair<int, int>& e) {
    return std::to_string(e.first) + "-" + std::to_string(e.second);
  };
  for (const auto& [e, w] : want) {
    auto it = got.find(e);
    if (it == got.end()) return "edge " + name(e) + " missing";
    if (std::fabs(it->second - w) > 1e-9)
      return "edge " + name(e) + ": weight " + std::to_string(it->second) + ", table " +
             std::to_string(w);
  }
  for (const auto& [e, w] : got)
    if (!want.count(e)) return "edge " + name(e) + " not in the table";
  return "";
}

// ---- The tests -------------------------------------------------------------

TEST_P(ReadersTest, DbfreadReadsEveryTableAsTheStoreDoes) {
  if (!Have("/usr/bin/python3 -c 'import dbfread'"))
    GTEST_SKIP() << "python3-dbfread is not installed";
  std::string files;
  for (const std::string& table : Tables()) files += " " + Quoted(dir_.PathOf(table + ".dbf"));
  Shell dump = RunShell(ReadersPy() + " dbf" + files);
  ASSERT_EQ(dump.status, 0);
  std::vector<std::string> tokens = Tokens(dump.out);
  size_t at = 0;
  for (const std::string& table : Tables()) {
    SCOPED_TRACE(table);
    ASSERT_LT(at, tokens.size());
    ASSERT_EQ(tokens[at++], table + ".dbf");
    std::string diff = DbfreadDifference(tokens, at, ReadWithStore(dir_.path(), table));
    ASSERT_EQ(diff, "");  // the rest of the dump cannot be lined up after a difference
  }
  EXPECT_EQ(at, tokens.size());
}

TEST_P(ReadersTest, DbfdumpReportsTheColumnsTheStoreReads) {
  if (!Have("command -v dbfdump")) GTEST_SKIP() << "shapelib (dbfdump) is not installed";
  for (const std::string& table : Tables()) {
    SCOPED_TRACE(table);
    EXPECT_EQ(DbfdumpColumns(dir_.PathOf(table + ".dbf")),
              StoreColumns(ReadWithStore(dir_.path(), table)));
  }
}

TEST_P(ReadersTest, PgdbfDumpsLoadIntoPostgresWithTheStoresFigures) {
  if (!Have("command -v pgdbf && command -v psql")) GTEST_SKIP() << "pgdbf or psql is missing";
  Postgres pg;
  if (!pg.configured())
    GTEST_SKIP() << "no PostgreSQL server for the tests: ctest starts one where the Debian "
                    "package postgresql is installed (tests/readers/test_postgres.sh)";
  ASSERT_TRUE(pg.reachable()) << "the tests' PostgreSQL server does not answer";
  std::vector<std::string> tables;
  for (const char* t : {"core", "au", "cr", "cs", "csau", "wc10", "matrix", "cosine"})
    if (dir_.Exists(std::string(t) + ".dbf")) tables.push_back(t);
  ASSERT_TRUE(pg.Load(dir_.path(), tables));
  std::string want;
  for (const std::string& table : tables)
    want += table + "|" + StoreFigures(ReadWithStore(dir_.path(), table)) + "\n";
  EXPECT_EQ(PostgresFigures(pg, tables), want);
}

TEST_P(ReadersTest, IgraphReadsTheNetworkFilesWithTheTablesValues) {
  if (!dir_.Exists("cosine.dat")) {
    // The run ended at the no-reference stop or at the author limit: no
    // matrix, no network.
    EXPECT_TRUE(run_.out.find("There are no references in the file data.txt.") !=
                    std::string::npos ||
                run_.out.find("The program has a limit for 1024 authors.") != std::string::npos)
        << run_.out;
    for (const std::string& f : MatrixFormFiles()) EXPECT_FALSE(dir_.Exists(f)) << f;
    return;
  }
  if (!Have("/usr/bin/python3 -c 'import igraph'"))
    GTEST_SKIP() << "python3-igraph is not installed";
  Shell dump = RunShell(ReadersPy() + " net " + Quoted(dir_.path()));
  ASSERT_EQ(dump.status, 0);
  std::map<std::string, Network> nets = ParseNetworks(dump.out);

  StoreTable words = ReadWithStore(dir_.path(), "words");
  StoreTable matrix = ReadWithStore(dir_.path(), "matrix");
  std::vector<std::string> labels;
  std::vector<std::string> sizes;
  for (const StoreRecord& r : words.records) {
    std::string label = Lower(RTrim(r.text[0]));
    if (!label.empty()) label[0] = Upper(label.substr(0, 1))[0];
    labels.push_back(label);
    // The size: ln of the total count of the surname's matrix column, the
    // column at the row's place (two surnames that agree in their first 10
    // letters have columns of different names, not both the 10 letters).
    const size_t col = labels.size() - 1;
    ASSERT_LT(col, matrix.columns.size());
    double total = 0;
    for (const StoreRecord& m : matrix.records) total += m.number[col];
    sizes.push_back(SixDecimals(std::log(total)));
  }

  for (const char* file : {"coocc.dat", "cosine.dat"}) {
    SCOPED_TRACE(file);
    const Network& net = nets[file];
    EXPECT_EQ(net.vertices, static_cast<int>(words.records.size()));
    EXPECT_EQ(net.labels, labels);
    std::vector<std::string> xfact, yfact;
    for (size_t i = 0; i < net.xfact.size(); ++i) {
      bool sized = std::string(file) == "cosine.dat";
      xfact.push_back(sized ? SixDecimals(ToDouble(net.xfact[i])) : net.xfact[i]);
      yfact.push_back(sized ? SixDecimals(ToDouble(net.yfact[i])) : net.yfact[i]);
    }
    std::vector<std::string> want =
        std::string(file) == "cosine.dat" ? sizes : std::vector<std::string>(sizes.size(), "-");
    EXPECT_EQ(xfact, want);
    EXPECT_EQ(yfact, want);
    std::string table = std::string(file).substr(0, std::string(file).find('.'));
    EXPECT_EQ(EdgeDifference(net.edges, NonZeroCells(ReadWithStore(dir_.path(), table))), "");
  }
}

}  // namespace bib::testing

#endif  // BIBCOUPLE_TESTS_READERS_READERS_FIXTURE_H_
