// Input preparation: the export data.txt copied into data2.txt in 100-byte
// chunks with uniform CR LF line ends and long lines broken by a forced line
// break ("|||", CR LF and three blanks), so that no prepared line is longer
// than 202 bytes and every line fits the staging table.
#ifndef BIBCOUPLE_IMPORT_PREPARE_INPUT_H_
#define BIBCOUPLE_IMPORT_PREPARE_INPUT_H_

#include <string>
#include <string_view>

#include "driver/console/console.h"
#include "tablestore/failure.h"
#include "tablestore/file_system.h"

namespace bib {

inline constexpr size_t kChunkSize = 100;

// Appends the prepared form of one chunk to `out`. `chunk` is the 100-byte
// buffer (the bytes read, then blanks; bytes past the 100th are ignored);
// `bytes_read` how many were read.
// A chunk of fewer than 100 bytes read is the last one: its trailing blanks
// are dropped.
void AppendPreparedChunk(std::string_view chunk, size_t bytes_read, std::string& out);

// data.txt -> data2.txt through `fs`. A data.txt that exists but cannot be
// opened raises the open failure (Retry opens again, Default goes on as
// with an empty input); data2.txt that cannot be created raises the create
// failure, a write that does not complete the write failure. The console,
// when given, shows the megabytes done on its status line.
void PrepareInputFiles(FileSystem& fs, Failures& failures, Console* console = nullptr);

}  // namespace bib

#endif  // BIBCOUPLE_IMPORT_PREPARE_INPUT_H_
