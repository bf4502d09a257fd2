// The whole import on a whole export: every table reads back in an
// independent dBASE reader, batch.txt has one line per record, wc10.vec
// counts exactly the categories that fall under the fixed list,
// abstract.txt is its capture without the first line break, and every
// author-address link points to a numbered address of its record. A test
// program instantiates WholeImportTest with its exports (see
// support/exports.h).
#ifndef BIBCOUPLE_TESTS_IMPORT_WHOLE_IMPORT_CHECKS_H_
#define BIBCOUPLE_TESTS_IMPORT_WHOLE_IMPORT_CHECKS_H_

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "import/import.h"
#include "import/sc09.h"
#include "stage/schema.h"
#include "tests/import/list_fixture.h"
#include "tests/support/exports.h"

namespace bib::whole_import {

namespace fs = std::filesystem;
using testing::Export;
using testing_support::ImportTablesTest;
using testing_support::Row;

// Every table the import makes: the staging table and the records' tables.
inline std::vector<const char*> ImportTables() {
  std::vector<const char*> tables = {kStagingTable};
  tables.insert(tables.end(), std::begin(kRecordTables), std::end(kRecordTables));
  return tables;
}

// Records begin at lines tagged "PT ".
inline long RecordsIn(const std::string& export_text) {
  long records = 0;
  for (size_t at = 0; at < export_text.size();) {
    if (export_text.compare(at, 3, "PT ") == 0) ++records;
    size_t lf = export_text.find('\n', at);
    if (lf == std::string::npos) break;
    at = lf + 1;
  }
  return records;
}

inline bool CountedCategory(std::string_view stored) {
  const std::string category = Upper(RTrim(stored));
  return !category.empty() &&
         std::any_of(kCategories.begin(), kCategories.end(),
                     [&](std::string_view name) { return PrefixEq(name, category); });
}

class WholeImportTest : public ImportTablesTest, public ::testing::WithParamInterface<Export> {
 protected:
  long RowCount(const char* table) {
    db.Select(1);
    db.Use(table);
    const long n = db.RecCount();
    db.CloseAll();
    return n;
  }

  // "name rows" for every table, as python3-dbfread reads them.
  std::string ReadWithDbfread() {
    std::string script = "import dbfread\nfor name in [";
    for (const char* t : ImportTables()) script += std::string("'") + t + "', ";
    script +=
        "]:\n"
        "    table = dbfread.DBF('" +
        dir.path() +
        "/' + name + '.dbf', encoding='latin-1',\n"
        "                        char_decode_errors='strict')\n"
        "    print(name, len(list(table)))\n";
    std::ofstream(fs::path(dir.path()) / "read_tables.py") << script;
    const std::string command = "/usr/bin/python3 " + dir.path() + "/read_tables.py > " +
                                dir.path() + "/read_tables.out 2>&1";
    const int status = std::system(command.c_str());
    const std::string output = FileBytes("read_tables.out");
    EXPECT_EQ(status, 0) << output;
    return output;
  }
};

TEST_P(WholeImportTest, OutputsAgreeWithTheExport) {
  const bool have_dbfread = std::system("/usr/bin/python3 -c 'import dbfread' 2>/dev/null") == 0;
  if (!have_dbfread) std::cout << "python3-dbfread is missing: the tables are not read back\n";
  dir.Write("data.txt", GetParam().bytes());
  IMPORT(ctx);

  if (have_dbfread) {
    std::string listing;
    for (const char* t : ImportTables())
      listing += std::string(t) + " " + std::to_string(RowCount(t)) + "\n";
    EXPECT_EQ(ReadWithDbfread(), listing);
  }

  // batch.txt: line k ends with the key of record k.
  const long records = RecordsIn(FileBytes("data.txt"));
  ASSERT_GT(records, 0);
  const std::string batch = FileBytes("batch.txt");
  ASSERT_TRUE(batch.starts_with("\r\n"));
  ASSERT_TRUE(batch.ends_with("|\x1a"));
  std::vector<std::string> lines;
  for (size_t at = 2; at <= batch.size() - 1;) {
    size_t end = std::min(batch.find("\r\n", at), batch.size() - 1);
    lines.push_back(batch.substr(at, end - at));
    at = end + 2;
  }
  ASSERT_EQ(static_cast<long>(lines.size()), records);
  for (long k = 1; k <= records; ++k)
    EXPECT_TRUE(lines[k - 1].ends_with("|n" + std::to_string(k) + "|")) << lines[k - 1];

  // wc10.vec: the counts add up to the wc rows under the list.
  long under_list = 0;
  for (const Row& row : Read("wc", {"wc"})) under_list += CountedCategory(row[0]);
  const std::string vec = FileBytes("wc10.vec");
  ASSERT_TRUE(vec.starts_with("\r\n*Vertices 224\r\n"));
  ASSERT_TRUE(vec.ends_with("\r\n\x1a"));
  long sum = 0, values = 0;
  for (size_t at = vec.find("224") + 3; vec.compare(at, 2, "\r\n") == 0 && at + 5 < vec.size();) {
    size_t end = vec.find("\r\n", at + 2);
    sum += std::stol(vec.substr(at + 2, end - at - 2));
    ++values;
    at = end;
  }
  EXPECT_EQ(values, kCategoryCount);
  EXPECT_EQ(sum, under_list);

  EXPECT_EQ(FileBytes("abstract.txt"), FileBytes("temp.txt").substr(2));

  // Every link names a numbered address of its own record.
  std::set<Row> numbered;
  for (const Row& row : Read("cs", {"nr", "csnr"}))
    if (row[1] != "999") numbered.insert(row);
  for (const Row& link : Read("csau", {"nr", "csnr"}))
    EXPECT_TRUE(numbered.count(link)) << link[0] << " " << link[1];
}

}  // namespace bib::whole_import

#endif  // BIBCOUPLE_TESTS_IMPORT_WHOLE_IMPORT_CHECKS_H_
