// The results of a run as one SQLite database or as a folder of CSV files.
//
// The folder's tables are read through the table store, each as it is (its
// live records, columns named in lower case) with typed values:
//   character  TEXT, trailing blanks removed, as valid UTF-8 (utf8_text.h)
//   numeric    INTEGER without decimals, REAL with them; a blank number is 0
//              as the program reads it, a number stored as asterisks NULL
//   memo       TEXT, the memo text inline
//   date       TEXT "YYYY-MM-DD"; logical INTEGER 1 or 0
// The analysis tables are written in long form instead of as matrices:
//   matrix    (reference, surname, count): one row per non-blank cell of
//             matrix.dbf; the reference is the cited-reference text of its
//             row, the surname the word of its column
//   coupling  (a, b, coocc, cosine, association_strength, jaccard): one
//             row per pair of surnames a before b in words order with a
//             co-occurrence above 0, from coocc.dbf and cosine.dbf, or from
//             pairs.dbf in the pairs form; the association strength
//             2 m c / (s_a s_b) (s the total of an author's co-occurrences,
//             m the total of all) and the Jaccard index c / (q_a + q_b - c)
//             (q the sums of squares, from matrix.dbf or wordsums.dbf)
//   map       (key, cluster, x, y): the authors of the map `bibcouple map`
//             made, when the folder holds one (vosviewer-map.txt); a map
//             whose authors are not the run's is refused (status 2)
//   run       one row about the run: its settings and how it ended from the
//             record of the run (stage/run_record.h), and what the folder
//             determines; NULL where they do not say, and every figure NULL
//             that the run did not finish (see results_export.cc)
#ifndef BIBCOUPLE_EXPORT_RESULTS_EXPORT_H_
#define BIBCOUPLE_EXPORT_RESULTS_EXPORT_H_

#include <functional>
#include <string>

#include "export/table_sink.h"
#include "tablestore/file_system.h"

namespace bib {

// kSpreadsheetCsv: the CSV folder for spreadsheets (CsvForm::kForSpreadsheets).
enum class ExportFormat { kSqlite, kCsv, kSpreadsheetCsv };

struct ExportRequest {
  ExportFormat format = ExportFormat::kSqlite;
  std::string target;   // the database file or the CSV folder, new
  std::string version;  // the program's version, for the table run
  // Asked every few thousand rows; when it returns a signal number the
  // export stops, removes what it wrote and throws ExportError
  // (kInterrupted, with that number).
  std::function<int()> interrupted;
};

struct ExportAccount {
  // Where the tables went, how many, and which tables of a finished run
  // the folder lacks.
  std::string line;
  // The analysis of the folder's last run went to its end; when not,
  // `unfinished` says why (RunRecord::Reason).
  bool finished = false;
  std::string unfinished;
};

// Writes the tables of the results folder `folder` (read, never changed) to
// `sink`, commits it and returns its account. Throws ExportError:
// kWrongRequest when the folder holds no core.dbf, kFileFailure when a
// table cannot be read or the output cannot be written.
ExportAccount ExportTables(FileSystem& folder, const ExportRequest& request, TableSink& sink);

// ExportTables from the folder `folder` into a new database or CSV folder.
ExportAccount ExportResults(const std::string& folder, const ExportRequest& request);

}  // namespace bib

#endif  // BIBCOUPLE_EXPORT_RESULTS_EXPORT_H_
