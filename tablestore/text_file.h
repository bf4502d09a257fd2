// A text file written front to back with exactly the bytes given: no CR LF
// in front of the first line and no 0x1A at the end, unlike line output
// captured into a file. For files that other programs read as they are (the
// Pajek network of the pairs form).
//
// The bytes are gathered and written in large pieces. A file that cannot be
// created gives the create failure (Retry tries again; after Default the
// writer writes nothing); a write that does not complete (a full disk) gives
// the write failure, and nothing more goes to that file.
#ifndef BIBCOUPLE_TABLESTORE_TEXT_FILE_H_
#define BIBCOUPLE_TABLESTORE_TEXT_FILE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "tablestore/failure.h"
#include "tablestore/file_system.h"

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
  // Writes what is gathered and closes the file.
  void Close();

 private:
  static constexpr size_t kBlock = 1u << 20;
  void Flush();

  Failures& failures_;
  std::string name_;
  std::unique_ptr<File> file_;  // null after Default, a failed write or Close
  uint64_t offset_ = 0;
  std::string buffer_;
};

}  // namespace bib

#endif  // BIBCOUPLE_TABLESTORE_TEXT_FILE_H_
