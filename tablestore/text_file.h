// A text file written front to back with exactly the bytes given: no CR LF
// in front of the first line and no 0x1A at the end, unlike line output
// captured into a file. For files that other programs read as they are (the
// Pajek network of the pairs form).
//
// The bytes are gathered in blocks that a thread of their own writes behind
// the caller (see write_behind.h): memory stays a few blocks however long
// the file. A file that cannot be created gives the create failure (Retry
// tries again; after Default the writer writes nothing); a write that does
// not complete (a full disk) gives the write failure, on the caller's
// thread at its next block or at Close, and nothing more goes to that file.
//
// Many short pieces (the lines of a network) are written straight into the
// block: Reserve(n) gives room for up to n bytes, Commit(end) takes the
// bytes written there.
#ifndef BIBCOUPLE_TABLESTORE_TEXT_FILE_H_
#define BIBCOUPLE_TABLESTORE_TEXT_FILE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "tablestore/failure.h"
#include "tablestore/file_system.h"
#include "tablestore/write_behind.h"

namespace bib {

class TextFileWriter {
 public:
  // Creates `name`, replacing a file of that name.
  TextFileWriter(FileSystem& fs, Failures& failures, std::string name);
  // Writes what is still gathered; a failure can no longer be reported here,
  // so call Close to learn of it.
  ~TextFileWriter();
  TextFileWriter(const TextFileWriter&) = delete;
  TextFileWriter& operator=(const TextFileWriter&) = delete;

  void Write(std::string_view bytes);
  // Room for up to n bytes (n at most kMaxReserve); write them from the
  // pointer returned and pass the end of what was written to Commit.
  static constexpr size_t kMaxReserve = 4096;
  char* Reserve(size_t n) {
    if (static_cast<size_t>(end_ - at_) < n) NextBlock();
    return at_;
  }
  void Commit(char* end) { at_ = end; }
  // Writes what is gathered and closes the file.
  void Close();

 private:
  void NextBlock();
  // Takes the failure of a write: shown (Quit only, or taken as Default as
  // the run ends), and nothing more written.
  void Failed(const Status& failure);
  void Stop();

  Failures& failures_;
  std::string name_;
  std::unique_ptr<File> file_;  // null after Default, a failed write or Close
  std::unique_ptr<WriteBehind> writer_;
  char* start_ = nullptr;  // the block being filled
  char* at_ = nullptr;
  char* end_ = nullptr;
  std::string scratch_;  // where bytes go when the file takes no more
};

}  // namespace bib

#endif  // BIBCOUPLE_TABLESTORE_TEXT_FILE_H_
