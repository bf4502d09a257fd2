#include "tablestore/memo_file.h"

#include <cstring>

#include "tablestore/dbf_format.h"

namespace bib {

namespace {
constexpr size_t kFlushSize = 1 << 20;
}  // namespace

int MemoFile::Create(FileSystem& fs, const std::string& name, Failures& failures,
                     std::unique_ptr<MemoFile>* out) {
  std::unique_ptr<File> file;
  if (int err = fs.Create(name, &file)) return err;
  unsigned char header[dbf::kMemoBlockSize] = {};
  dbf::PutU32(header, 1);
  dbf::PutU32(header + 4, dbf::kMemoBlockSize);
  std::memcpy(header + 8, dbf::kMemoSignature, 7);
  if (int err = file->WriteAt(0, header, sizeof header)) return err;
  out->reset(new MemoFile(std::move(file), name, failures));
  return 0;
}

int MemoFile::Open(FileSystem& fs, const std::string& name, Failures& failures,
                   std::unique_ptr<MemoFile>* out) {
  std::unique_ptr<File> file;
  if (int err = fs.Open(name, true, &file)) return err;
  unsigned char header[4] = {};
  size_t got = 0;
  if (int err = file->ReadAt(0, header, 4, &got)) return err;
  out->reset(new MemoFile(std::move(file), name, failures));
  (*out)->next_free_ = got == 4 ? dbf::GetU32(header) : 1;
  if ((*out)->next_free_ == 0) (*out)->next_free_ = 1;
  return 0;
}

MemoFile::~MemoFile() {
  try {
    Flush();
  } catch (...) {
    // The run is already ending; a failure here has been reported before.
  }
}

void MemoFile::WriteOrFail(uint64_t offset, const void* data, size_t n) {
  if (int err = file_->WriteAt(offset, data, n)) failures_.Raise(FailureKind::kWrite, name_, err);
}

uint32_t MemoFile::Store(std::string_view value) {
  uint32_t block = next_free_;
  uint64_t offset = uint64_t{block} * dbf::kMemoBlockSize;
  if (value.size() >= kFlushSize) {
    // A long value is written at once rather than copied into the buffer;
    // what the buffer holds goes first (its last 0x1A may stand where the
    // value begins).
    Flush();
    WriteOrFail(offset, value.data(), value.size());
    WriteOrFail(offset + value.size(), "\x1a\x1a", 2);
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
  header_dirty_ = true;
  if (pending_.size() >= kFlushSize) Flush();
  return block;
}

std::string MemoFile::Read(uint32_t block, bool* cut) {
  uint64_t offset = uint64_t{block} * dbf::kMemoBlockSize;
  if (!pending_.empty() && offset + 1 >= pending_offset_) Flush();
  std::string value;
  char buf[4096];
  if (cut) *cut = true;
  for (;;) {
    size_t got = 0;
    if (file_->ReadAt(offset, buf, sizeof buf, &got) != 0 || got == 0) break;
    const char* end = static_cast<const char*>(std::memchr(buf, dbf::kEndOfFile, got));
    if (end) {
      value.append(buf, end - buf);
      if (cut) *cut = false;
      break;
    }
    value.append(buf, got);
    offset += got;
  }
  return value;
}

void MemoFile::Flush() {
  if (!pending_.empty()) {
    WriteOrFail(pending_offset_, pending_.data(), pending_.size());
    pending_.clear();
  }
  if (header_dirty_) {
    unsigned char next[4];
    dbf::PutU32(next, next_free_);
    WriteOrFail(0, next, 4);
    header_dirty_ = false;
  }
}

}  // namespace bib
