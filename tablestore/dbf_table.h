// One open table file: its header, columns, records and memo file.
//
// Records are read and written through a window of consecutive records held
// in memory: a sequential walk reads the file in large pieces, appends are
// gathered and written together, and a record changed in place is written
// back when the window moves on or the table is flushed. A walk that jumps
// (index order, seeks) reads through a memory map of the file instead, and
// a record it changes outside the window goes straight to the file. The header (record
// count, date) and the end-of-file byte are rewritten only after records were
// appended, packed or emptied.
//
// A write that fails (a full disk, a file-size limit) leaves the table whole
// once it is flushed or closed: the records still buffered are dropped, the
// header counts the records that reached the disk in full, the file ends
// after the last of them with the end-of-file byte, and the memo file keeps
// the values wholly written. Records go to disk only after the memo values
// they refer to, so no record on disk refers to a value that was dropped.
#ifndef BIBCOUPLE_TABLESTORE_DBF_TABLE_H_
#define BIBCOUPLE_TABLESTORE_DBF_TABLE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tablestore/file_system.h"
#include "tablestore/memo_file.h"
#include "tablestore/status.h"
#include "tablestore/table_store.h"

namespace bib {

class DbfTable {
 public:
  // Creates the table file (and its memo file when a memo column exists),
  // replacing existing files. Any failure is a Create error naming the file
  // that could not be made.
  static Status Create(FileSystem& fs, const std::string& file_name,
                       const std::vector<ColumnInfo>& columns, std::unique_ptr<DbfTable>* out);
  // Opens an existing table file, and its memo file when the table has one.
  // An Open error when a file cannot be opened or its header read;
  // Corruption detected, naming the file, when the header and the column
  // descriptors do not describe a table the file can hold: a version other
  // than the two written here, a header or record length that disagrees
  // with the columns, a type letter other than C, N, M, L and D, a width
  // the format does not allow (memo 10, logical 1, date 8, numeric 1 to
  // 255, character at least 1), or more records than the file holds.
  // Nothing beyond what these checks covered is ever read.
  static Status Open(FileSystem& fs, const std::string& file_name, std::unique_ptr<DbfTable>* out);
  // Writes what is still buffered; a failure then is not reported (the
  // table store flushes before it closes a table) and the table is settled
  // as after a failed flush.
  ~DbfTable();

  const std::string& file_name() const { return file_name_; }
  const std::vector<ColumnInfo>& columns() const { return columns_; }
  // Byte offset of column i (0-based) within a record (after the flag byte).
  uint32_t offset(size_t i) const { return offsets_[i]; }
  uint32_t record_length() const { return record_length_; }
  uint32_t count() const { return count_; }
  // How many of the count's records the file holds in full as it is on
  // disk: fewer when the file was cut off (they read as blank records).
  uint32_t held() const;
  // The date of the last header write, as the header holds it.
  Date last_update() const { return last_update_; }
  MemoFile* memo() { return memo_.get(); }

  // Every operation below returns a Read or Write error naming the file
  // when it fails, and then leaves the table so that it can be run again.

  // *out receives the bytes of record n (1..count), valid until the next
  // call on the table. A sequential walk reads the file a window at a time;
  // a jump (index order, seek) reads the record through a memory map of the
  // file when it has one, and so do the records that follow it one by one
  // until they are many enough for a window.
  Status Record(uint32_t n, const char** out);
  // Replaces record n (1..count).
  Status WriteRecord(uint32_t n, const char* bytes);
  // Appends a record at count + 1.
  Status AppendRecord(const char* bytes);
  // Appends every record of `from`, a table of the same record layout
  // without memo columns, in record order, in one copy of the bytes.
  Status AppendAllOf(DbfTable& from);
  // Writes whole records, `bytes`, from record `first` on, straight to the
  // file; the records must lie within 1..count. For moving records in a pack.
  Status WriteRecords(uint32_t first, std::string_view bytes);
  // Keeps the first n records.
  Status Truncate(uint32_t n);
  // Appending in blocks (RecordBlocks): the caller writes whole records to
  // *file from *offset on, the place of record count + 1, while the table
  // is not otherwise used. BeginBlocks writes the buffered records first;
  // EndBlocks counts `records` more, of which the first `whole` are on
  // disk in full (all of them unless a write failed).
  Status BeginBlocks(File** file, uint64_t* offset);
  void EndBlocks(uint32_t records, uint32_t whole, bool failed);

  // Writes buffered records, and the header and end-of-file byte when the
  // record count changed. When a write fails, now or since the last flush,
  // the table is settled: the records not wholly on disk are dropped, the
  // header counts the others and the file is cut after them; the failure
  // is returned, and the table goes on from there.
  Status Flush();

 private:
  explicit DbfTable(FileSystem& fs) : fs_(fs) {}
  void Layout();
  Status FlushWindow();
  // The header with the record count, the end-of-file byte after the last
  // record, the file cut after it.
  Status WriteHeader();
  void Settle();
  Status LoadWindow(uint32_t first, uint32_t records);
  bool InWindow(uint32_t n) const {
    return n >= window_first_ && n < window_first_ + window_records_;
  }
  // Record n in the window, loading a window that starts there when needed.
  Status WindowRecord(uint32_t n, char** out);
  void GrowWindow(size_t bytes);
  // Counts the run of records visited one after another, for n.
  void NoteVisit(uint32_t n);
  // Whether the records visited since the last jump are still few enough
  // to be read through the map and written straight to the file.
  bool InRun() const;
  // Record n through the memory map, or nullptr when it cannot be mapped.
  const char* Mapped(uint32_t n);
  void Unmap();
  uint64_t RecordOffset(uint32_t n) const {
    return header_length_ + uint64_t{n - 1} * record_length_;
  }

  FileSystem& fs_;
  std::string file_name_;
  std::unique_ptr<File> file_;
  std::unique_ptr<MemoFile> memo_;
  std::vector<ColumnInfo> columns_;
  std::vector<uint32_t> offsets_;
  bool has_memo_ = false;
  uint32_t header_length_ = 0;
  uint32_t record_length_ = 1;
  uint32_t count_ = 0;
  Date last_update_;
  bool header_dirty_ = false;
  // Records 1..whole_ are on disk in full: those the file held when it was
  // opened and those a write has put there completely since; never more
  // than count_. After a failed write the table keeps only these.
  uint32_t whole_ = 0;
  bool failed_ = false;  // a write failed since the table was last whole

  // The window: records window_first_ .. window_first_ + window_records_ - 1.
  std::vector<char> window_;
  uint32_t window_capacity_ = 1;  // records
  uint32_t window_first_ = 1;
  uint32_t window_records_ = 0;
  uint32_t dirty_lo_ = UINT32_MAX;  // dirty record range within the window
  uint32_t dirty_hi_ = 0;
  uint32_t last_read_ = 0;
  // How many records were read one after another up to last_read_ since
  // the last jump.
  uint32_t run_ = 0;

  // Read-only map of the whole file for jumps (index order, seeks); the
  // kernel's page cache serves them without a system call each.
  const char* map_ = nullptr;
  size_t map_length_ = 0;
};

}  // namespace bib

#endif  // BIBCOUPLE_TABLESTORE_DBF_TABLE_H_
