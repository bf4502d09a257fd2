/*
 * Turns a test's column list into a table through the structure table, then deletes that.
 */
#include "tests/support/tables.h"

#include <cctype>

#include "stage/schema.h"

namespace bib::testing {

void MakeTable(TableStore& db, std::string_view name, const std::vector<TestColumn>& columns) {
  std::vector<ColumnInfo> infos;
  for (const TestColumn& c : columns) {
    // The enum's values are the capital letters, so "c" becomes 'C'; the type must not be empty.
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(c.type[0])));
    infos.push_back({c.name, static_cast<ColumnType>(letter), c.width, c.decimals});
  }
  db.CreateTable(name, kStructureTable, infos, StructureSpelling::kLowerCase);
  db.DeleteFile(TableFile(kStructureTable));
}

}  // namespace bib::testing
