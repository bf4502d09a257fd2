// The memo file of a table (.dbt): memo values stored in 512-byte blocks.
// Every value stored is appended at the next free block; blocks are never
// reused, so the file only grows. The layout is in dbf_format.h.
#ifndef BIBCOUPLE_TABLESTORE_MEMO_FILE_H_
#define BIBCOUPLE_TABLESTORE_MEMO_FILE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "tablestore/file_system.h"
#include "tablestore/status.h"

namespace bib {

class MemoFile {
 public:
  // Creates `name` with its header block (next free block 1), replacing an
  // existing file. Any failure is a Create error.
  static Status Create(FileSystem& fs, const std::string& name, std::unique_ptr<MemoFile>* out);
  // Opens an existing memo file for reading and writing: an Open error when
  // it cannot be opened or its header read, Corruption detected when the
  // header is not a memo header (shorter than a block, or a next free block
  // beyond the end of the file).
  static Status Open(FileSystem& fs, const std::string& name, std::unique_ptr<MemoFile>* out);
  // Writes what is still buffered; a failure then is not reported (the
  // table store flushes before it closes a table).
  ~MemoFile();

  // Stores a non-empty value at the next free block, which *block receives.
  // When it fails nothing has changed, so it can be run again.
  Status Store(std::string_view value, uint32_t* block);
  // The bytes from block `block` up to the first 0x1A, or up to the end of
  // the file; `cut`, when given, tells whether the file ended before that
  // mark (a file cut off).
  Status Read(uint32_t block, std::string* value, bool* cut = nullptr);
  // Writes buffered values and the header.
  Status Flush();

  const std::string& name() const { return file_->name(); }

 private:
  explicit MemoFile(std::unique_ptr<File> file) : file_(std::move(file)) {}

  std::unique_ptr<File> file_;
  uint32_t next_free_ = 1;
  bool header_dirty_ = false;
  // Values not yet written: the bytes from pending_offset_ on.
  std::string pending_;
  uint64_t pending_offset_ = 0;
};

}  // namespace bib

#endif  // BIBCOUPLE_TABLESTORE_MEMO_FILE_H_
