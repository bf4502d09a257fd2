#include "tablestore/record_blocks.h"

#include <algorithm>
#include <cerrno>

#include "tablestore/open_table.h"
#include "tablestore/table_store.h"

namespace bib {

RecordBlocks::RecordBlocks(TableStore& db, int slot, OpenTable* table, bool one_by_one)
    : db_(db), slot_(slot), table_(table), one_by_one_(one_by_one) {
  if (!table_) return;  // length 0: every record is taken by nothing
  DbfTable& file = table_->file();
  if (one_by_one_) {
    length_ = file.record_length();
    return;  // room 0: every record goes through AppendSlowly
  }
  File* out = nullptr;
  uint64_t offset = 0;
  // Default on a buffered record that cannot be written: nothing goes on.
  if (!db_.failures().Guard([&] { return file.BeginBlocks(&out, &offset); })) {
    table_ = nullptr;
    return;
  }
  length_ = file.record_length();
  limit_ = UINT32_MAX - file.count();
  writer_ = std::make_unique<WriteBehind>(*out, offset);
  Reset();
}

RecordBlocks::~RecordBlocks() {
  try {
    End(false);
  } catch (...) {
    // Out of memory while settling: the table is settled when it closes.
  }
}

void RecordBlocks::Reset() {
  const uint64_t fit = writer_->block_bytes() / length_;
  const uint64_t records = std::min<uint64_t>(fit, limit_ - records_);
  start_ = at_ = writer_->block();
  room_ = static_cast<size_t>(records) * length_;
}

void RecordBlocks::AppendSlowly(RecordBuilder& record) {
  if (!table_) return;
  if (one_by_one_) {
    db_.AppendTo(*table_, record);
    return;
  }
  if (record.length() != length_) {
    db_.failures().Report(Status::Failure(FailureKind::kArgument, "append"));
    return;
  }
  if (!record.failure().ok()) {
    // As Put: the failure is shown and the value stays as built.
    Status failure = record.failure();
    record.ClearFailure();
    db_.failures().Report(failure);
  }
  // Twice when the next block has no room (the table counts no more
  // records): that ends the blocks with a failure.
  while (room_ < length_) NextBlock();
  std::memcpy(at_, record.data(), length_);
  at_ += length_;
  room_ -= length_;
}

char* RecordBlocks::NextSlowly() {
  if (!table_ || one_by_one_ || length_ == 0) return nullptr;
  while (room_ < length_) NextBlock();
  char* const record = at_;
  at_ += length_;
  room_ -= length_;
  return record;
}

void RecordBlocks::NextBlock() {
  if (!writer_) {  // after a failure: the records go nowhere
    at_ = start_;
    room_ = length_;
    return;
  }
  const size_t bytes = static_cast<size_t>(at_ - start_);
  Status s;
  if (bytes == 0) {
    // No room at all: the table counts as many records as it can.
    s = Status::Failure(FailureKind::kWrite, table_->file().file_name(), EFBIG);
  } else {
    s = writer_->Hand(bytes);
    records_ += bytes / length_;
  }
  if (s.ok()) {
    Reset();
    return;
  }
  // Quit ends the run here; after Default (the run is ending) nothing more
  // is written.
  const uint64_t whole = writer_->written() / length_;
  writer_.reset();
  table_->file().EndBlocks(static_cast<uint32_t>(records_), static_cast<uint32_t>(whole), true);
  records_ = 0;
  scratch_ = std::make_unique<char[]>(length_);
  start_ = at_ = scratch_.get();
  room_ = length_;
  db_.failures().Report(s);
}

void RecordBlocks::End(bool report) {
  if (db_.blocks_[slot_] == this) db_.blocks_[slot_] = nullptr;
  if (!table_) return;
  OpenTable* table = table_;
  table_ = nullptr;
  const size_t length = length_;
  length_ = 0;           // what comes after the end is taken by nothing
  if (!writer_) return;  // one by one, or ended by a failure and counted
  const size_t bytes = static_cast<size_t>(at_ - start_);
  Status s = writer_->Finish(bytes);
  records_ += bytes / length;
  const uint64_t whole = writer_->written() / length;
  writer_.reset();
  table->file().EndBlocks(static_cast<uint32_t>(records_), static_cast<uint32_t>(whole), !s.ok());
  // On the last record, as after AppendRecord; at the end of table when
  // the records are not all on disk (the table is settled as it closes).
  if (s.ok())
    table->Load(table->file().count());
  else
    table->LoadEof();
  start_ = at_ = nullptr;
  room_ = 0;
  if (report && !s.ok()) db_.failures().Report(s);
}

}  // namespace bib
