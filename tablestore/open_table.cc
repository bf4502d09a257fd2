/*
 * Keeps a cursor on one table: the current record is reached by record number or through the order
 * in force, and edits to it wait until Commit writes them. Each move commits first, then loads
 * candidates until Accept takes one, and otherwise ends past the last record. File calls run
 * through Guard, so a record that fails to read is treated as blank and work goes on. A remembered
 * order position saves a key search and is dropped when an index changes.
 */
#include "tablestore/open_table.h"

#include <cstring>

#include "tablestore/dbf_format.h"

namespace bib {

namespace {
constexpr size_t kPackChunkBytes = 1 << 20;  // moved records written together
}  // namespace

OpenTable::OpenTable(Failures& failures, std::unique_ptr<DbfTable> file)
    : failures_(failures), file_(std::move(file)) {
  const auto& columns = file_->columns();
  // Columns count from 1, which leaves 0 free for Find to mean no such column; of two equal names
  // the first is kept.
  for (size_t i = 0; i < columns.size(); ++i)
    by_name_.emplace(columns[i].name, static_cast<int>(i) + 1);
  record_.assign(file_->record_length(), ' ');
  blank_.assign(file_->record_length(), ' ');
  Load(1);
}

int OpenTable::Find(const std::string& upper_name) const {
  auto it = by_name_.find(upper_name);
  return it == by_name_.end() ? 0 : it->second;
}

// Clears dirty_ without writing, so callers commit first or lose the edit. With 5 records, both 0
// and 9 give the blank record, numbered 6.
void OpenTable::Load(uint32_t n) {
  if (n >= 1 && n <= file_->count()) {
    const char* bytes = nullptr;
    // Default on a record that cannot be read: it reads as blanks.
    if (!failures_.Guard([&] { return file_->Record(n, &bytes); })) bytes = blank_.data();
    current_ = bytes;
    recno_ = n;
    eof_ = false;
  } else {
    current_ = blank_.data();
    recno_ = file_->count() + 1;
    eof_ = true;
  }
  dirty_ = false;
}

void OpenTable::Commit() {
  if (!dirty_) return;
  // Cleared before the write, so a write that fails is not repeated by the next Commit.
  dirty_ = false;
  if (eof_) return;
  if (!orders_.empty()) {
    // The stored record holds the old values until WriteRecord below, so the keys to remove are
    // taken from it first.
    const char* old = nullptr;
    if (!failures_.Guard([&] { return file_->Record(recno_, &old); })) old = blank_.data();
    for (OrderIndex& index : orders_) {
      std::string before = index.KeyOf(old, *file_);
      std::string after = index.KeyOf(current_, *file_);
      if (before != after) {
        index.Remove(before, recno_);
        index.Insert(after, recno_);
        pos_valid_ = false;
      }
    }
  }
  failures_.Guard([&] { return file_->WriteRecord(recno_, current_); });
}

void OpenTable::Append(const char* bytes) {
  Commit();
  if (!failures_.Guard([&] { return file_->AppendRecord(bytes); })) return;
  uint32_t n = file_->count();
  for (OrderIndex& index : orders_) index.Insert(index.KeyOf(bytes, *file_), n);
  Load(n);
  pos_valid_ = false;
}

void OpenTable::Pack() {
  Commit();
  // Live records are written at their new numbers, which never exceed the
  // number being read, so nothing is overwritten before it has been read.
  std::string out;
  uint32_t kept = 0;
  uint32_t out_first = 1;
  auto write_out = [&]() {
    if (!out.empty()) failures_.Guard([&] { return file_->WriteRecords(out_first, out); });
    out.clear();
    out_first = kept + 1;
  };
  const uint32_t count = file_->count();
  for (uint32_t n = 1; n <= count; ++n) {
    const char* r = nullptr;
    if (!failures_.Guard([&] { return file_->Record(n, &r); })) r = blank_.data();
    if (r[0] == dbf::kDeleted) continue;
    ++kept;
    // With record 2 of 5 deleted, record 1 stays put, records 3 to 5 are gathered and written from
    // number 2, and the table is cut to 4.
    if (kept == n && out.empty()) {  // nothing removed yet: the record stays put
      out_first = kept + 1;
      continue;
    }
    out.append(r, file_->record_length());
    if (out.size() >= kPackChunkBytes) write_out();
  }
  write_out();
  failures_.Guard([&] { return file_->Truncate(kept); });
}

void OpenTable::LoadOrderPos(size_t pos) {
  Load(orders_[order_].RecordAt(pos));
  pos_ = pos;
  pos_valid_ = true;
}

std::string_view OpenTable::OrderKey() {
  OrderIndex* index = order();
  if (!index || eof_) return {};
  Commit();
  bool exact = false;
  size_t pos = OrderPos(&exact);
  if (exact) return index->KeyAt(pos);
  // A record a unique index left out, reached by GoTo.
  key_ = index->KeyOf(current_, *file_);
  // Kept in a member because the caller gets a view of it; the next such call overwrites it.
  return key_;
}

size_t OpenTable::OrderPos(bool* exact) {
  OrderIndex& index = orders_[order_];
  if (pos_valid_ && pos_ < index.size() && index.RecordAt(pos_) == recno_) {
    *exact = true;
    return pos_;
  }
  // Callers have committed, so this key agrees with the index. If the record is not in the index,
  // the result is the place where it would stand.
  std::string key = index.KeyOf(current_, *file_);
  size_t pos = index.LowerBound(key, recno_);
  *exact = pos < index.size() && index.RecordAt(pos) == recno_;
  return pos;
}

void OpenTable::GoTop() {
  Commit();
  bof = false;
  if (OrderIndex* index = order()) {
    for (size_t i = 0; i < index->size(); ++i) {
      LoadOrderPos(i);
      if (Accept()) return;
    }
  } else {
    for (uint32_t n = 1; n <= file_->count(); ++n) {
      Load(n);
      if (Accept()) return;
    }
  }
  LoadEof();
}

void OpenTable::GoBottom() {
  Commit();
  bof = false;
  if (OrderIndex* index = order()) {
    for (size_t i = index->size(); i-- > 0;) {
      LoadOrderPos(i);
      if (Accept()) return;
    }
  } else {
    for (uint32_t n = file_->count(); n >= 1; --n) {
      Load(n);
      if (Accept()) return;
    }
  }
  LoadEof();
}

void OpenTable::GoTo(long n) {
  Commit();
  bof = false;
  pos_valid_ = false;
  if (n < 1 || n > static_cast<long>(file_->count()))
    LoadEof();
  else
    Load(static_cast<uint32_t>(n));
}

void OpenTable::Step(bool forward) {
  Commit();
  if (forward) {
    bof = false;
    if (eof_) return;
    if (OrderIndex* index = order()) {
      bool exact = false;
      size_t pos = OrderPos(&exact);
      // An inexact position already holds the following entry, so adding 1 would skip it.
      for (size_t i = exact ? pos + 1 : pos; i < index->size(); ++i) {
        LoadOrderPos(i);
        if (Accept()) return;
      }
    } else {
      for (uint32_t n = recno_ + 1; n <= file_->count(); ++n) {
        Load(n);
        if (Accept()) return;
      }
    }
    LoadEof();
    return;
  }
  // From past the end, one step back lands on the last accepted record.
  if (eof_) {
    GoBottom();
    return;
  }
  bof = false;
  if (order()) {
    bool exact = false;
    size_t pos = OrderPos(&exact);
    for (size_t i = pos; i-- > 0;) {
      LoadOrderPos(i);
      if (Accept()) return;
    }
  } else {
    for (uint32_t n = recno_ - 1; n >= 1; --n) {
      Load(n);
      if (Accept()) return;
    }
  }
  // Nothing before the first record: stay on it and mark the beginning.
  GoTop();
  // Set after GoTop, which clears it.
  bof = true;
}

void OpenTable::Skip(long n) {
  bool forward = n >= 0;
  long steps = forward ? n : -n;
  if (steps == 0) {
    Commit();
    return;
  }
  for (long i = 0; i < steps; ++i) Step(forward);
}

}  // namespace bib
