#include "tablestore/dbf_table.h"

#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "tablestore/dbf_format.h"

namespace bib {

namespace {

constexpr size_t kWindowBytes = 1 << 20;   // for sequential walks and appends
constexpr size_t kRandomReadBytes = 4096;  // for a jump in a file without a map
// Jumps in files up to this size read through a map of the whole file;
// larger files are read a small window at a time, to keep memory bounded.
constexpr uint64_t kMaxMapBytes = uint64_t{1} << 30;
// Records read one after another after a jump, up to this many bytes, are
// read through the map; then a window takes over.
constexpr uint64_t kMapRunBytes = kWindowBytes / 16;

std::string MemoName(const std::string& table_file) {
  size_t dot = table_file.rfind('.');
  return (dot == std::string::npos ? table_file : table_file.substr(0, dot)) + ".dbt";
}

void EncodeHeader(unsigned char* h, bool memo, Date today, uint32_t count, uint32_t header_length,
                  uint32_t record_length) {
  h[dbf::kVersionOffset] = memo ? dbf::kVersionWithMemo : dbf::kVersionPlain;
  h[dbf::kDateOffset] = static_cast<unsigned char>(today.year - 1900);
  h[dbf::kDateOffset + 1] = static_cast<unsigned char>(today.month);
  h[dbf::kDateOffset + 2] = static_cast<unsigned char>(today.day);
  dbf::PutU32(h + dbf::kCountOffset, count);
  dbf::PutU16(h + dbf::kHeaderLengthOffset, header_length);
  dbf::PutU16(h + dbf::kRecordLengthOffset, record_length);
}

}  // namespace

void DbfTable::Layout() {
  offsets_.clear();
  uint32_t offset = 1;
  has_memo_ = false;
  for (const ColumnInfo& c : columns_) {
    offsets_.push_back(offset);
    offset += static_cast<uint32_t>(c.width);
    if (c.type == ColumnType::kMemo) has_memo_ = true;
  }
  record_length_ = offset;
  window_capacity_ = std::max<uint32_t>(1, static_cast<uint32_t>(kWindowBytes / record_length_));
}

Status DbfTable::Create(FileSystem& fs, const std::string& file_name,
                        const std::vector<ColumnInfo>& columns, std::unique_ptr<DbfTable>* out) {
  std::unique_ptr<DbfTable> t(new DbfTable(fs));
  t->file_name_ = file_name;
  t->columns_ = columns;
  t->Layout();
  t->header_length_ = static_cast<uint32_t>(dbf::HeaderLength(columns.size()));

  std::string bytes(t->header_length_ + 1, '\0');
  auto* h = reinterpret_cast<unsigned char*>(bytes.data());
  t->last_update_ = fs.Today();
  EncodeHeader(h, t->has_memo_, t->last_update_, 0, t->header_length_, t->record_length_);
  for (size_t i = 0; i < columns.size(); ++i) {
    unsigned char* d = h + dbf::kFixedHeaderSize + i * dbf::kDescriptorSize;
    const ColumnInfo& c = columns[i];
    std::memcpy(d + dbf::kNameOffset, c.name.data(), std::min(c.name.size(), dbf::kMaxNameLength));
    d[dbf::kTypeOffset] = static_cast<unsigned char>(c.type);
    if (c.type == ColumnType::kCharacter) {
      d[dbf::kWidthOffset] = static_cast<unsigned char>(c.width & 0xFF);
      d[dbf::kDecimalsOffset] = static_cast<unsigned char>((c.width >> 8) & 0xFF);
    } else {
      d[dbf::kWidthOffset] = static_cast<unsigned char>(c.width);
      d[dbf::kDecimalsOffset] =
          static_cast<unsigned char>(c.type == ColumnType::kNumeric ? c.decimals : 0);
    }
  }
  h[t->header_length_ - 2] = dbf::kHeaderEnd;
  h[t->header_length_] = dbf::kEndOfFile;

  if (Status s = fs.Create(file_name, &t->file_); !s.ok()) return s;
  // A header that cannot be written, or a memo file that cannot be made, is
  // a table that could not be created: no table file is left.
  Status s = t->file_->WriteAt(0, bytes.data(), bytes.size());
  if (s.ok() && t->has_memo_) {
    s = MemoFile::Create(fs, MemoName(file_name), &t->memo_);
  } else if (!s.ok()) {
    s = s.As(FailureKind::kCreate);
  }
  if (!s.ok()) {
    t.reset();
    fs.Remove(file_name).IgnoreError();
    return s;
  }
  *out = std::move(t);
  return Status::Ok();
}

namespace {

// The column a descriptor describes, or false when its type letter or width
// is not one the format allows.
bool ReadDescriptor(const unsigned char* d, ColumnInfo* c) {
  const char* name = reinterpret_cast<const char*>(d + dbf::kNameOffset);
  c->name.assign(name, strnlen(name, dbf::kNameField));
  const int width = d[dbf::kWidthOffset];
  const int high = d[dbf::kDecimalsOffset];
  c->decimals = 0;
  switch (d[dbf::kTypeOffset]) {
    case 'C':
      c->type = ColumnType::kCharacter;
      c->width = width | (high << 8);
      return c->width >= 1;
    case 'N':
      c->type = ColumnType::kNumeric;
      c->width = width;
      c->decimals = high;
      return width >= 1 && width <= dbf::kMaxNumericWidth;
    case 'M':
      c->type = ColumnType::kMemo;
      c->width = width;
      return width == dbf::kMemoColumnWidth;
    case 'L':
      c->type = ColumnType::kLogical;
      c->width = width;
      return width == dbf::kLogicalColumnWidth;
    case 'D':
      c->type = ColumnType::kDate;
      c->width = width;
      return width == dbf::kDateColumnWidth;
    default:
      return false;
  }
}

}  // namespace

Status DbfTable::Open(FileSystem& fs, const std::string& file_name,
                      std::unique_ptr<DbfTable>* out) {
  std::unique_ptr<DbfTable> t(new DbfTable(fs));
  t->file_name_ = file_name;
  if (Status s = fs.Open(file_name, true, &t->file_); !s.ok()) return s;
  const Status damaged = Status::Failure(FailureKind::kCorruption, file_name);

  uint64_t size = 0;
  if (Status s = t->file_->Size(&size); !s.ok()) return s.As(FailureKind::kOpen);
  if (size < dbf::kFixedHeaderSize) return damaged;
  unsigned char h[dbf::kFixedHeaderSize];
  size_t got = 0;
  if (Status s = t->file_->ReadAt(0, h, sizeof h, &got); !s.ok()) return s.As(FailureKind::kOpen);
  if (got < sizeof h) return damaged;
  const uint8_t version = h[dbf::kVersionOffset];
  if (version != dbf::kVersionPlain && version != dbf::kVersionWithMemo) return damaged;
  t->count_ = dbf::GetU32(h + dbf::kCountOffset);
  t->last_update_ =
      Date{1900 + h[dbf::kDateOffset], h[dbf::kDateOffset + 1], h[dbf::kDateOffset + 2]};
  t->header_length_ = dbf::GetU16(h + dbf::kHeaderLengthOffset);
  const uint32_t record_length = dbf::GetU16(h + dbf::kRecordLengthOffset);
  // At least one descriptor and the 0x0D after it, all within the file.
  if (t->header_length_ < dbf::HeaderLength(1) - 1 || t->header_length_ > size) return damaged;

  // The descriptors, read in one piece: everything up to the header length.
  std::string header(t->header_length_, '\0');
  if (Status s = t->file_->ReadAt(0, header.data(), header.size(), &got); !s.ok()) {
    return s.As(FailureKind::kOpen);
  }
  if (got < header.size()) return damaged;
  const auto* bytes = reinterpret_cast<const unsigned char*>(header.data());
  for (size_t at = dbf::kFixedHeaderSize;; at += dbf::kDescriptorSize) {
    // The 0x0D that ends the descriptors must lie within the header length.
    if (at >= header.size()) return damaged;
    if (bytes[at] == static_cast<unsigned char>(dbf::kHeaderEnd)) break;
    if (at + dbf::kDescriptorSize >= header.size()) return damaged;
    ColumnInfo c;
    if (!ReadDescriptor(bytes + at, &c)) return damaged;
    t->columns_.push_back(std::move(c));
  }
  if (t->columns_.empty()) return damaged;
  t->Layout();
  if (t->record_length_ != record_length) return damaged;
  if (uint64_t{t->header_length_} + uint64_t{t->count_} * t->record_length_ > size) return damaged;

  if (version == dbf::kVersionWithMemo || t->has_memo_) {
    if (Status s = MemoFile::Open(fs, MemoName(file_name), &t->memo_); !s.ok()) return s;
  }
  t->whole_ = t->count_;
  *out = std::move(t);
  return Status::Ok();
}

DbfTable::~DbfTable() {
  Flush().IgnoreError();
  Unmap();
}

void DbfTable::Unmap() {
  if (map_) munmap(const_cast<char*>(map_), map_length_);
  map_ = nullptr;
  map_length_ = 0;
}

const char* DbfTable::Mapped(uint32_t n) {
  uint64_t end = RecordOffset(n) + record_length_;
  if (end > map_length_) {
    int fd = file_->NativeHandle();
    uint64_t size = 0;
    if (fd < 0 || !file_->Size(&size).ok() || end > size || size > kMaxMapBytes) return nullptr;
    Unmap();
    void* p = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED) return nullptr;
    map_ = static_cast<const char*>(p);
    map_length_ = size;
  }
  return map_ + RecordOffset(n);
}

uint32_t DbfTable::held() const {
  uint64_t size = 0;
  if (!file_->Size(&size).ok() || size < header_length_) return 0;
  return static_cast<uint32_t>(
      std::min<uint64_t>(count_, (size - header_length_) / record_length_));
}

Status DbfTable::FlushWindow() {
  if (dirty_lo_ > dirty_hi_) return Status::Ok();
  // The memo values first: a record on disk never refers to a value that is
  // not.
  if (memo_) {
    if (Status s = memo_->WriteValues(); !s.ok()) {
      failed_ = true;
      return s;
    }
  }
  const uint32_t first = window_first_ + dirty_lo_;
  size_t written = 0;
  Status s =
      file_->WriteAt(RecordOffset(first), window_.data() + size_t{dirty_lo_} * record_length_,
                     size_t{dirty_hi_ - dirty_lo_ + 1} * record_length_, &written);
  // The records written in full, also when the write stopped part-way, join
  // the whole ones when they follow on from them.
  if (first <= whole_ + 1) {
    whole_ =
        std::max<uint32_t>(whole_, first - 1 + static_cast<uint32_t>(written / record_length_));
  }
  if (!s.ok()) {
    failed_ = true;
    return s;
  }
  dirty_lo_ = UINT32_MAX;
  dirty_hi_ = 0;
  return Status::Ok();
}

void DbfTable::GrowWindow(size_t bytes) {
  if (window_.size() >= bytes) return;
  size_t cap = size_t{window_capacity_} * record_length_;
  window_.resize(std::max(bytes, std::min(cap, 2 * window_.size())));
}

Status DbfTable::LoadWindow(uint32_t first, uint32_t records) {
  if (Status s = FlushWindow(); !s.ok()) return s;
  size_t bytes = size_t{records} * record_length_;
  GrowWindow(bytes);
  window_records_ = 0;  // until the read has succeeded
  size_t got = 0;
  if (Status s = file_->ReadAt(RecordOffset(first), window_.data(), bytes, &got); !s.ok()) return s;
  // The records lie within the file (checked when it was opened, and only
  // this table makes it grow); a file cut short since cannot be read.
  if (got < bytes) return Status::Failure(FailureKind::kRead, file_name_);
  window_first_ = first;
  window_records_ = records;
  return Status::Ok();
}

Status DbfTable::WindowRecord(uint32_t n, char** out) {
  if (!InWindow(n)) {
    bool sequential = n == window_first_ + window_records_ || n == last_read_ + 1;
    uint32_t want =
        sequential ? window_capacity_ : std::max<uint32_t>(1, kRandomReadBytes / record_length_);
    want = std::min(want, window_capacity_);
    if (Status s = LoadWindow(n, std::min(want, count_ - n + 1)); !s.ok()) return s;
  }
  *out = window_.data() + size_t{n - window_first_} * record_length_;
  return Status::Ok();
}

void DbfTable::NoteVisit(uint32_t n) {
  if (n != last_read_) run_ = last_read_ != 0 && n == last_read_ + 1 ? run_ + 1 : 0;
}

bool DbfTable::InRun() const { return uint64_t{run_} * record_length_ < kMapRunBytes; }

Status DbfTable::Record(uint32_t n, const char** out) {
  NoteVisit(n);
  if (InWindow(n)) {
    last_read_ = n;
    *out = window_.data() + size_t{n - window_first_} * record_length_;
    return Status::Ok();
  }
  // A jump reads through the map. So do the next records while they follow
  // it one by one, as the rows of one key do in an index walk, until the
  // run is long enough to be a sequential walk, which a window serves
  // better: a window loaded for every short run would read a megabyte for
  // a few records.
  if (InRun()) {
    if (const char* p = Mapped(n)) {
      last_read_ = n;
      *out = p;
      return Status::Ok();
    }
  }
  char* record = nullptr;
  if (Status s = WindowRecord(n, &record); !s.ok()) return s;
  last_read_ = n;
  *out = record;
  return Status::Ok();
}

Status DbfTable::WriteRecord(uint32_t n, const char* bytes) {
  NoteVisit(n);
  if (!InWindow(n) && InRun() && n <= whole_ && !failed_) {
    // A record changed away from the window by a walk that jumps (as an
    // index walk that marks rows deleted) goes straight to the file, after
    // the memo values it may refer to; the window stays where the walk
    // reads, and the map sees the change.
    if (memo_) {
      if (Status s = memo_->WriteValues(); !s.ok()) {
        failed_ = true;
        return s;
      }
    }
    last_read_ = n;
    Status s = file_->WriteAt(RecordOffset(n), bytes, record_length_);
    if (!s.ok()) failed_ = true;
    return s;
  }
  char* dest = nullptr;
  if (Status s = WindowRecord(n, &dest); !s.ok()) return s;
  last_read_ = n;
  if (dest != bytes) std::memcpy(dest, bytes, record_length_);
  uint32_t i = n - window_first_;
  dirty_lo_ = std::min(dirty_lo_, i);
  dirty_hi_ = std::max(dirty_hi_, i);
  return Status::Ok();
}

Status DbfTable::AppendRecord(const char* bytes) {
  if (count_ == UINT32_MAX) {  // the header counts the records in 32 bits
    return Status::Failure(FailureKind::kWrite, file_name_, EFBIG);
  }
  uint32_t n = count_ + 1;
  if (window_first_ + window_records_ != n || window_records_ >= window_capacity_) {
    if (Status s = FlushWindow(); !s.ok()) return s;
    window_first_ = n;
    window_records_ = 0;
  }
  uint32_t i = window_records_++;
  GrowWindow(size_t{i + 1} * record_length_);
  std::memcpy(window_.data() + size_t{i} * record_length_, bytes, record_length_);
  dirty_lo_ = std::min(dirty_lo_, i);
  dirty_hi_ = std::max(dirty_hi_, i);
  count_ = n;
  header_dirty_ = true;
  return Status::Ok();
}

Status DbfTable::AppendAllOf(DbfTable& from) {
  if (Status s = from.FlushWindow(); !s.ok()) return s;
  if (Status s = FlushWindow(); !s.ok()) return s;
  window_first_ = count_ + 1;
  window_records_ = 0;
  uint64_t bytes = uint64_t{from.count_} * record_length_;
  if (Status s =
          file_->CopyFrom(*from.file_, from.RecordOffset(1), RecordOffset(count_ + 1), bytes);
      !s.ok()) {
    failed_ = true;  // what the copy wrote is cut off at the flush
    return s;
  }
  if (whole_ == count_) whole_ += from.count_;
  count_ += from.count_;
  header_dirty_ = true;
  return Status::Ok();
}

Status DbfTable::BeginBlocks(File** file, uint64_t* offset) {
  if (Status s = FlushWindow(); !s.ok()) return s;
  window_first_ = count_ + 1;
  window_records_ = 0;
  *file = file_.get();
  *offset = RecordOffset(count_ + 1);
  return Status::Ok();
}

void DbfTable::EndBlocks(uint32_t records, uint32_t whole, bool failed) {
  if (whole_ == count_) whole_ += std::min(whole, records);
  count_ += records;
  if (records > 0) header_dirty_ = true;
  // The records after a failed write never reach the disk: the table keeps
  // the whole ones now.
  if (failed) Settle();
}

Status DbfTable::WriteRecords(uint32_t first, std::string_view bytes) {
  if (Status s = FlushWindow(); !s.ok()) return s;
  Status s = file_->WriteAt(RecordOffset(first), bytes.data(), bytes.size());
  if (!s.ok()) failed_ = true;
  return s;
}

Status DbfTable::Truncate(uint32_t n) {
  if (Status s = FlushWindow(); !s.ok()) return s;
  Unmap();  // the file shrinks at the next flush
  window_records_ = 0;
  window_first_ = 1;
  last_read_ = 0;
  count_ = n;
  whole_ = std::min(whole_, n);
  header_dirty_ = true;
  return Status::Ok();
}

Status DbfTable::WriteHeader() {
  unsigned char h[dbf::kRewrittenHeaderSize];
  const Date today = fs_.Today();
  EncodeHeader(h, has_memo_, today, count_, header_length_, record_length_);
  if (Status s = file_->WriteAt(0, h, sizeof h); !s.ok()) return s;
  last_update_ = today;
  uint64_t end = RecordOffset(count_ + 1);
  char eof = dbf::kEndOfFile;
  if (Status s = file_->WriteAt(end, &eof, 1); !s.ok()) return s;
  if (Status s = file_->Truncate(end + 1); !s.ok()) return s;
  header_dirty_ = false;
  return Status::Ok();
}

Status DbfTable::Flush() {
  Status s = FlushWindow();
  if (s.ok() && memo_) s = memo_->Flush();
  // After a failed write the header is written (and the file cut) even
  // when the count has not changed: the write may have left bytes after it.
  if (s.ok() && (header_dirty_ || failed_)) s = WriteHeader();
  if (s.ok())
    failed_ = false;
  else
    Settle();
  return s;
}

void DbfTable::Settle() {
  Unmap();
  window_records_ = 0;
  window_first_ = 1;
  dirty_lo_ = UINT32_MAX;
  dirty_hi_ = 0;
  last_read_ = 0;
  if (memo_) memo_->Settle();
  header_dirty_ = true;
  failed_ = true;
  // The file is cut after the whole records and ends with the end-of-file
  // byte. On a full disk that byte may find no room after the last record
  // (nor past a file-size limit): the last record then gives up its place.
  // A disk that takes no write at all gets the cut only.
  count_ = whole_;
  auto end_after_last = [&] {
    const uint64_t end = RecordOffset(count_ + 1);
    char eof = dbf::kEndOfFile;
    return file_->Truncate(end + 1).ok() && file_->WriteAt(end, &eof, 1).ok();
  };
  bool ended = end_after_last();
  if (!ended && count_ > 0) {
    --count_;
    ended = end_after_last();
  }
  whole_ = count_;
  unsigned char h[dbf::kRewrittenHeaderSize];
  const Date today = fs_.Today();
  EncodeHeader(h, has_memo_, today, count_, header_length_, record_length_);
  if (!file_->WriteAt(0, h, sizeof h).ok()) return;
  last_update_ = today;
  if (!ended) return;
  header_dirty_ = false;
  failed_ = false;
}

}  // namespace bib
