// Appending records in blocks: for a stage that appends many rows to one
// table (millions of pairs), the records are gathered in blocks and written
// behind (see write_behind.h) straight after the table's last record, on a
// thread of their own, instead of one by one through the current record.
//
//   std::unique_ptr<RecordBlocks> blocks = db.AppendInBlocks();  // current slot
//   RecordBuilder row = db.NewRecord();
//   for (...) { row.Text(name, ...); blocks->Append(row); }
//   blocks->Finish();  // the table counts the records; then db.Close()
//
// A stage that writes many records differing in a few columns may lay them
// out in the block itself: Next gives the room of the next record, filled
// from the bytes a builder stored (RecordBuilder::Offset, Stored) and the
// number rule's writers (text_rules.h), with no builder per record.
//
// Until Finish the slot's table is not used otherwise; closing it, or the
// table store going, finishes the blocks first. Memory is the write-behind
// blocks, whatever the count of records.
//
// Failures as for AppendRecord: a record whose builder remembers a failure
// reports it as it is appended (Default appends it as built); a write that
// fails is reported at the next block or at Finish on the caller's thread
// (the write failure: Quit only), and nothing more reaches the file. The
// table then keeps its records that reached the disk in full (see
// dbf_table.h). A table with memo columns or open indexes is appended to
// record by record instead, as TableStore::Append does, whose values and
// keys must be stored as each record comes.
#ifndef BIBCOUPLE_TABLESTORE_RECORD_BLOCKS_H_
#define BIBCOUPLE_TABLESTORE_RECORD_BLOCKS_H_

#include <cstdint>
#include <cstring>
#include <memory>

#include "tablestore/record_builder.h"
#include "tablestore/write_behind.h"

namespace bib {

class OpenTable;

class RecordBlocks {
 public:
  // Finishes without reporting a failure (the table is still settled).
  ~RecordBlocks();
  RecordBlocks(const RecordBlocks&) = delete;
  RecordBlocks& operator=(const RecordBlocks&) = delete;

  // Appends the builder's record after the last one.
  void Append(RecordBuilder& record) {
    if (room_ < length_ || record.length() != length_ || !record.failure().ok()) {
      AppendSlowly(record);
      return;
    }
    std::memcpy(at_, record.data(), length_);
    at_ += length_;
    room_ -= length_;
  }
  // Room for the next record in the block, record length bytes, which
  // count as appended: the caller writes all of them there before it calls
  // Next or Append again, or Finish. Null when the records do not go in
  // blocks (one by one, or to no table): Append takes them then.
  char* Next() {
    if (room_ < length_ || length_ == 0) return NextSlowly();
    char* const record = at_;
    at_ += length_;
    room_ -= length_;
    return record;
  }
  // Whether Next gives room (until Finish).
  bool InPlace() const { return table_ != nullptr && !one_by_one_ && length_ != 0; }
  // Writes what is gathered, waits until it is on disk and makes the table
  // count the records, positioned on the last; reports a failed write.
  void Finish() { End(true); }

 private:
  friend class TableStore;
  RecordBlocks(TableStore& db, int slot, OpenTable* table, bool one_by_one);
  // Append when the block is full, the record is not as it should be, or
  // the records go another way.
  void AppendSlowly(RecordBuilder& record);
  char* NextSlowly();
  void NextBlock();
  void End(bool report);
  // Makes the block being filled the one from start_ on, as many records
  // as fit (fewer at the count limit of the table).
  void Reset();

  TableStore& db_;
  const int slot_;
  OpenTable* table_;         // null when the records go nowhere
  bool one_by_one_ = false;  // appended through the table store, no blocks
  size_t length_ = 0;
  std::unique_ptr<WriteBehind> writer_;
  char* start_ = nullptr;
  char* at_ = nullptr;
  size_t room_ = 0;
  uint64_t records_ = 0;             // handed to the writer, before the block being filled
  uint64_t limit_ = 0;               // records the table can still count
  std::unique_ptr<char[]> scratch_;  // where records go after a failure
};

}  // namespace bib

#endif  // BIBCOUPLE_TABLESTORE_RECORD_BLOCKS_H_
