// Tables a test makes for itself, created as the program creates its own:
// through the structure table.
#ifndef BIBCOUPLE_TESTS_SUPPORT_TABLES_H_
#define BIBCOUPLE_TESTS_SUPPORT_TABLES_H_

#include <string>
#include <string_view>
#include <vector>

#include "tablestore/table_store.h"

namespace bib::testing {

// A column as a test writes it: its name, its type letter ("c", "n", "m",
// "d" or "l", in either case), its width and decimals.
struct TestColumn {
  std::string name;
  std::string type;
  int width = 0;
  int decimals = 0;
};

// Creates `name` with `columns` and leaves it open in the current slot of
// `db`; the structure table is deleted again, so the folder holds just the
// table (and its memo file).
void MakeTable(TableStore& db, std::string_view name, const std::vector<TestColumn>& columns);

}  // namespace bib::testing

#endif  // BIBCOUPLE_TESTS_SUPPORT_TABLES_H_
