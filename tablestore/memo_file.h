// The memo file of a table (.dbt): memo values stored in 512-byte blocks.
// Every value stored is appended at the next free block; blocks are never
// reused, so the file only grows. The layout is in dbf_format.h.
#ifndef BIBCOUPLE_TABLESTORE_MEMO_FILE_H_
#define BIBCOUPLE_TABLESTORE_MEMO_FILE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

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
  // table store flushes before it closes a table), and the file is settled.
  ~MemoFile();

  // Stores a non-empty value at the next free block, which *block receives.
  // When it fails nothing has changed, so it can be run again.
  Status Store(std::string_view value, uint32_t* block);
  // The bytes from block `block` up to the first 0x1A, or up to the end of
  // the file; `cut`, when given, tells whether the file ended before that
  // mark (a file cut off).
  Status Read(uint32_t block, std::string* value, bool* cut = nullptr);
  // Writes the buffered values, not the header: a table writes its records
  // only after the values they refer to are on disk.
  Status WriteValues();
  // Writes buffered values and the header; after an earlier write that
  // failed, also cuts the file after the last value wholly on disk.
  Status Flush();
  // After a write that failed, for good: the values not wholly on disk are
  // dropped, the file is cut after the last whole value (its end marks) and
  // the header's next free block is the one after it. What cannot be written
  // then is left as it is.
  void Settle();

  const std::string& name() const { return file_->name(); }

 private:
  explicit MemoFile(std::unique_ptr<File> file, uint64_t size, uint32_t next_free)
      : file_(std::move(file)), next_free_(next_free), whole_end_(size), whole_next_(next_free) {}

  std::unique_ptr<File> file_;
  uint32_t next_free_ = 1;
  bool header_dirty_ = false;
  // Values not yet written: the bytes from pending_offset_ on, and per
  // value where its end marks end and the next free block after it.
  std::string pending_;
  uint64_t pending_offset_ = 0;
  struct PendingValue {
    uint64_t end;
    uint32_t next_free;
  };
  std::vector<PendingValue> pending_values_;
  // The values wholly on disk end at whole_end_, the next free block after
  // them is whole_next_: the file as it is to be left after a failed write.
  uint64_t whole_end_ = 0;
  uint32_t whole_next_ = 1;
  bool failed_ = false;  // a write failed since the file was last whole
};

}  // namespace bib

#endif  // BIBCOUPLE_TABLESTORE_MEMO_FILE_H_
