#include "tablestore/memo_file.h"

#include <cstring>

#include "tablestore/dbf_format.h"

namespace bib {

namespace {
constexpr size_t kFlushSize = 1 << 20;
}  // namespace

Status MemoFile::Create(FileSystem& fs, const std::string& name, std::unique_ptr<MemoFile>* out) {
  std::unique_ptr<File> file;
  if (Status s = fs.Create(name, &file); !s.ok()) return s;
  unsigned char header[dbf::kMemoBlockSize] = {};
  dbf::PutU32(header + dbf::kMemoNextFreeOffset, 1);
  dbf::PutU32(header + dbf::kMemoBlockSizeOffset, dbf::kMemoBlockSize);
  std::memcpy(header + dbf::kMemoSignatureOffset, dbf::kMemoSignature, 7);
  if (Status s = file->WriteAt(0, header, sizeof header); !s.ok()) {
    // No memo file rather than a header cut short.
    file.reset();
    fs.Remove(name).IgnoreError();
    return s.As(FailureKind::kCreate);
  }
  out->reset(new MemoFile(std::move(file), sizeof header, 1));
  return Status::Ok();
}

Status MemoFile::Open(FileSystem& fs, const std::string& name, std::unique_ptr<MemoFile>* out) {
  std::unique_ptr<File> file;
  if (Status s = fs.Open(name, true, &file); !s.ok()) return s;
  uint64_t size = 0;
  unsigned char header[4] = {};
  size_t got = 0;
  if (Status s = file->Size(&size); !s.ok()) return s.As(FailureKind::kOpen);
  if (Status s = file->ReadAt(dbf::kMemoNextFreeOffset, header, sizeof header, &got); !s.ok()) {
    return s.As(FailureKind::kOpen);
  }
  uint64_t next_free = dbf::GetU32(header);
  if (next_free == 0) next_free = 1;
  // The next value goes at the end of the file or in the block after it:
  // a header pointing further is not the header of this file, and would
  // let the block count run past its four bytes.
  if (size < dbf::kMemoBlockSize || got < sizeof header ||
      next_free * dbf::kMemoBlockSize > size + dbf::kMemoBlockSize - 1) {
    return Status::Failure(FailureKind::kCorruption, name);
  }
  out->reset(new MemoFile(std::move(file), size, static_cast<uint32_t>(next_free)));
  return Status::Ok();
}

MemoFile::~MemoFile() {
  if (!Flush().ok()) Settle();
}

Status MemoFile::Store(std::string_view value, uint32_t* block) {
  // Whatever could fail comes first, so a failure leaves nothing changed.
  if (pending_.size() >= kFlushSize || value.size() >= kFlushSize) {
    if (Status s = WriteValues(); !s.ok()) return s;
  }
  const uint32_t b = next_free_;
  const uint64_t offset = uint64_t{b} * dbf::kMemoBlockSize;
  const uint64_t end = offset + value.size() + 2;  // after its two end marks
  const bool at_once = value.size() >= kFlushSize;
  if (at_once) {
    // A long value is written at once rather than copied into the buffer.
    Status s = file_->WriteAt(offset, value.data(), value.size());
    if (s.ok()) s = file_->WriteAt(offset + value.size(), "\x1a\x1a", 2);
    if (!s.ok()) {
      failed_ = true;  // the bytes written past whole_end_ are cut off at the flush
      return s;
    }
  } else {
    if (pending_.empty()) {
      pending_offset_ = offset;
    } else {
      uint64_t end = pending_offset_ + pending_.size();
      // A value of 511 bytes leaves its second 0x1A on the first byte of the
      // next free block; the next value overwrites it.
      if (offset < end)
        pending_.resize(offset - pending_offset_);
      else
        pending_.append(offset - end, '\0');
    }
    pending_.append(value);
    pending_.append("\x1a\x1a");
  }
  next_free_ += static_cast<uint32_t>(value.size() / dbf::kMemoBlockSize + 1);
  if (at_once) {
    whole_end_ = end;
    whole_next_ = next_free_;
  } else {
    pending_values_.push_back(PendingValue{end, next_free_});
  }
  header_dirty_ = true;
  *block = b;
  return Status::Ok();
}

Status MemoFile::Read(uint32_t block, std::string* value, bool* cut) {
  uint64_t offset = uint64_t{block} * dbf::kMemoBlockSize;
  if (!pending_.empty() && offset + 1 >= pending_offset_) {
    if (Status s = WriteValues(); !s.ok()) return s;
  }
  value->clear();
  char buf[4096];
  if (cut) *cut = true;
  for (;;) {
    size_t got = 0;
    if (Status s = file_->ReadAt(offset, buf, sizeof buf, &got); !s.ok()) return s;
    if (got == 0) break;
    const char* end = static_cast<const char*>(std::memchr(buf, dbf::kEndOfFile, got));
    if (end) {
      value->append(buf, end - buf);
      if (cut) *cut = false;
      break;
    }
    value->append(buf, got);
    offset += got;
  }
  return Status::Ok();
}

Status MemoFile::WriteValues() {
  if (pending_.empty()) return Status::Ok();
  size_t written = 0;
  Status s = file_->WriteAt(pending_offset_, pending_.data(), pending_.size(), &written);
  // The values whose bytes and end marks reached the file are whole, also
  // when the write stopped part-way.
  for (const PendingValue& v : pending_values_) {
    if (v.end > pending_offset_ + written) break;
    whole_end_ = v.end;
    whole_next_ = v.next_free;
  }
  if (!s.ok()) {
    failed_ = true;
    return s;  // the values stay buffered for the next attempt
  }
  pending_.clear();
  pending_values_.clear();
  return Status::Ok();
}

Status MemoFile::Flush() {
  if (Status s = WriteValues(); !s.ok()) return s;
  if (header_dirty_) {
    unsigned char next[4];
    dbf::PutU32(next, next_free_);
    if (Status s = file_->WriteAt(dbf::kMemoNextFreeOffset, next, 4); !s.ok()) {
      failed_ = true;
      return s;
    }
    header_dirty_ = false;
  }
  if (failed_) {
    // Every value is on disk now; what an earlier failed write left after
    // the last of them goes.
    if (Status s = file_->Truncate(whole_end_); !s.ok()) return s;
    failed_ = false;
  }
  return Status::Ok();
}

void MemoFile::Settle() {
  pending_.clear();
  pending_values_.clear();
  next_free_ = whole_next_;
  header_dirty_ = true;
  failed_ = true;
  if (!file_->Truncate(whole_end_).ok()) return;
  unsigned char next[4];
  dbf::PutU32(next, next_free_);
  if (!file_->WriteAt(dbf::kMemoNextFreeOffset, next, 4).ok()) return;
  header_dirty_ = false;
  failed_ = false;
}

}  // namespace bib
