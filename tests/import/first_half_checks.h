// The first half of the import (input preparation to the reference pass) on
// a whole export: one core row per record, one au row per author line and
// one cr row per reference row of each record, and every table readable by
// an independent dBASE reader. A test program instantiates FirstHalfTest
// with its exports (see support/exports.h).
#ifndef BIBCOUPLE_TESTS_IMPORT_FIRST_HALF_CHECKS_H_
#define BIBCOUPLE_TESTS_IMPORT_FIRST_HALF_CHECKS_H_

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "import/reference_text.h"
#include "stage/schema.h"
#include "tests/import/pass_fixture.h"
#include "tests/support/exports.h"

namespace bib::testing {

// The tables the first half makes or fills.
inline constexpr const char* kFirstHalfTables[] = {
    kStagingTable, kCoreTable,    kAuthorTable,    kFullNameTable,
    kEmailTable,   kAddressTable, kReferenceTable, kAuthorAddressTable};

// Rows per record key, counted from the lines of data2.txt: the rows of the
// AU fields, and the rows of the CR fields less the identifier rows that a
// reference ending in ", DOI" uses up.
struct ExpectedCounts {
  long records = 0;
  std::map<std::string, long> authors, references;
};

inline ExpectedCounts CountPreparedLines(const std::string& prepared) {
  std::vector<std::string> lines;
  for (size_t pos = 0; pos <= prepared.size();) {
    size_t end = prepared.find("\r\n", pos);
    if (end == std::string::npos) {
      std::string last = prepared.substr(pos);
      if (!last.empty() && last != "\x1A") lines.push_back(last);
      break;
    }
    lines.push_back(prepared.substr(pos, end - pos));
    pos = end + 2;
  }
  ExpectedCounts counts;
  std::string field;
  bool in_record = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string tag = (lines[i] + "   ").substr(0, 3);
    if (tag != "   ") field = tag;
    if (tag == "PT ") {
      ++counts.records;
      in_record = true;
      continue;
    }
    if (!in_record) continue;
    std::string key = "n" + std::to_string(counts.records);
    if (field == "AU ") ++counts.authors[key];
    if (field == "CR ") {
      ++counts.references[key];
      std::string text = lines[i].size() > 3 ? lines[i].substr(3) : "";
      if (DoiIdentifierOnNextRow(RTrim(text)) && i + 1 < lines.size()) ++i;
    }
  }
  return counts;
}

inline std::map<std::string, long> RowsPerKey(const std::vector<std::vector<std::string>>& rows) {
  std::map<std::string, long> per_key;
  for (const auto& row : rows) ++per_key[row[0]];
  return per_key;
}

class FirstHalfTest : public PassTest, public ::testing::WithParamInterface<Export> {
 protected:
  void RunFirstHalf() {
    WriteFile("data.txt", GetParam().bytes());
    PrepareInput(*ctx_);
    GENERATE(*ctx_);
    StagingLoad(*ctx_);
    CorePass1(*ctx_);
    CorePass2(*ctx_);
    ReferencePass(*ctx_);
  }

  // Opens every table with python3-dbfread and prints "name count" lines.
  std::string ReadWithDbfread() {
    std::string script = "import dbfread\nfor name in [";
    for (const char* t : kFirstHalfTables) script += std::string("'") + t + "', ";
    script +=
        "]:\n"
        "    table = dbfread.DBF('" +
        dir_.path() +
        "/' + name + '.dbf', encoding='latin-1',\n"
        "                        char_decode_errors='strict')\n"
        "    print(name, len(list(table)))\n";
    WriteFile("read_tables.py", script);
    std::string command = "/usr/bin/python3 " + dir_.path() + "/read_tables.py > " + dir_.path() +
                          "/read_tables.out 2>&1";
    int status = std::system(command.c_str());
    std::string output = ReadFile("read_tables.out");
    EXPECT_EQ(status, 0) << output;
    return output;
  }

  long Count(const std::string& table) {
    db_->Select(9);
    db_->Use(table);
    long n = db_->RecCount();
    db_->Close();
    db_->Select(1);
    return n;
  }
};

TEST_P(FirstHalfTest, TablesMatchTheExport) {
  bool have_dbfread = std::system("/usr/bin/python3 -c 'import dbfread' 2>/dev/null") == 0;
  if (!have_dbfread) std::cout << "python3-dbfread is missing: the tables are not read back\n";

  RunFirstHalf();
  ExpectedCounts expected = CountPreparedLines(ReadFile("data2.txt"));
  ASSERT_GT(expected.records, 0);

  auto core = Rows("core", {"nr"});
  ASSERT_EQ(static_cast<long>(core.size()), expected.records);
  for (long k = 1; k <= expected.records; ++k) EXPECT_EQ(core[k - 1][0], "n" + std::to_string(k));
  EXPECT_EQ(RowsPerKey(Rows("au", {"nr"})), expected.authors);
  EXPECT_EQ(RowsPerKey(Rows("cr", {"nr"})), expected.references);

  if (have_dbfread) {
    std::string listing;
    for (const char* t : kFirstHalfTables) {
      listing += std::string(t) + " " + std::to_string(Count(t)) + "\n";
    }
    EXPECT_EQ(ReadWithDbfread(), listing);
  }
}

}  // namespace bib::testing

#endif  // BIBCOUPLE_TESTS_IMPORT_FIRST_HALF_CHECKS_H_
