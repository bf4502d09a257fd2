// The memo file of a table (.dbt): memo values stored in 512-byte blocks.
// Every value stored is appended at the next free block; blocks are never
// reused, so the file only grows.
#ifndef BIBCOUPLE_TABLESTORE_MEMO_FILE_H_
#define BIBCOUPLE_TABLESTORE_MEMO_FILE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "tablestore/failure.h"
#include "tablestore/file_system.h"

namespace bib {

class MemoFile {
 public:
  // Creates `name` with its header block (next free block 1); replaces an
  // existing file. Returns an errno value.
  static int Create(FileSystem& fs, const std::string& name, Failures& failures,
                    std::unique_ptr<MemoFile>* out);
  // Opens an existing memo file for reading and writing.
  static int Open(FileSystem& fs, const std::string& name, Failures& failures,
                  std::unique_ptr<MemoFile>* out);
  ~MemoFile();

  // Stores a non-empty value at the next free block and returns the block.
  uint32_t Store(std::string_view value);
  // The bytes from block `block` up to the first 0x1A; `cut`, when given,
  // tells whether the file ended before that mark (a file cut off).
  std::string Read(uint32_t block, bool* cut = nullptr);
  // Writes buffered values and the header.
  void Flush();

  const std::string& name() const { return name_; }

 private:
  MemoFile(std::unique_ptr<File> file, std::string name, Failures& failures)
      : file_(std::move(file)), name_(std::move(name)), failures_(failures) {}
  void WriteOrFail(uint64_t offset, const void* data, size_t n);

  std::unique_ptr<File> file_;
  std::string name_;
  Failures& failures_;
  uint32_t next_free_ = 1;
  bool header_dirty_ = false;
  // Values not yet written: the bytes from pending_offset_ on.
  std::string pending_;
  uint64_t pending_offset_ = 0;
};

}  // namespace bib

#endif  // BIBCOUPLE_TABLESTORE_MEMO_FILE_H_
