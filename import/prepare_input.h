// Input preparation: the export data.txt copied into data2.txt in 100-byte
// chunks with uniform CR LF line ends and long lines broken by a forced line
// break ("|||", CR LF and three blanks), so that no prepared line is longer
// than 202 bytes and every line fits the staging table.
#ifndef BIBCOUPLE_IMPORT_PREPARE_INPUT_H_
#define BIBCOUPLE_IMPORT_PREPARE_INPUT_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "stage/console.h"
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

// UTF-16 code units to UTF-8 bytes, fed in pieces of any size (a code unit
// or a surrogate pair may be split between two pieces). A surrogate without
// its partner, and a last odd byte, become U+FFFD.
class Utf16Decoder {
 public:
  explicit Utf16Decoder(bool big_endian);
  // Appends the UTF-8 form of the complete code units of `bytes` to `out`.
  void Feed(std::string_view bytes, std::string& out);
  // The input has ended: whatever is still pending goes out as U+FFFD.
  void Finish(std::string& out);

 private:
  bool big_endian_;
  bool has_byte_ = false;  // the first byte of a code unit is pending
  unsigned char byte_ = 0;
  uint32_t high_ = 0;  // a pending high surrogate, 0 when none
};

// data.txt -> data2.txt through `fs`. An export saved as UTF-16 (it starts
// with the byte-order mark FF FE or FE FF) is read as its UTF-8 form, the
// mark included (EF BB BF), so the field tags are found as in any other
// export and the prepared bytes are those of the same export saved as UTF-8
// with its mark; data.txt is only read.
// A data.txt that exists but cannot be opened raises the open failure
// (Retry opens again, Default goes on as with an empty input); data2.txt
// that cannot be created raises the create failure, a write that does not
// complete the write failure. The console, when given, shows the megabytes
// done on its status line.
void PrepareInputFiles(FileSystem& fs, Failures& failures, Console* console = nullptr);

}  // namespace bib

#endif  // BIBCOUPLE_IMPORT_PREPARE_INPUT_H_
