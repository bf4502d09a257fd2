// The work files of a run, by their exact names: the index files and the
// work tables the stages make. The clean-ups delete these (whether this run
// or an earlier one that stopped made them) and nothing else, so a file of
// the user's in the folder, such as results.ntx, temp1.dbf or TEMP.DBF, is
// never touched.
#ifndef BIBCOUPLE_STAGE_WORK_FILES_H_
#define BIBCOUPLE_STAGE_WORK_FILES_H_

#include <array>

#include "tablestore/table_store.h"

namespace bib {

// Every index file a stage builds: the author lists (au, au8, au9), the
// record keys (nr), the categories (sc), the cited references (cr, crnr).
inline constexpr std::array<const char*, 7> kIndexFiles = {
    "au.ntx", "au8.ntx", "au9.ntx", "nr.ntx", "sc.ntx", "cr.ntx", "crnr.ntx",
};

// The structure table every stage makes its tables from, the work copy of
// the authors of the matrix step, and the work copy of the matrix that
// earlier versions of the program made.
inline constexpr std::array<const char*, 3> kWorkTables = {kStructureTable, "au1.dbf",
                                                           "matrix2.dbf"};

}  // namespace bib

#endif  // BIBCOUPLE_STAGE_WORK_FILES_H_
