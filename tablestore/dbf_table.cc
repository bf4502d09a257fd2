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

std::string MemoName(const std::string& table_file) {
  size_t dot = table_file.rfind('.');
  return (dot == std::string::npos ? table_file : table_file.substr(0, dot)) + ".dbt";
}

void EncodeHeader(unsigned char* h, bool memo, Date today, uint32_t count, uint32_t header_length,
                  uint32_t record_length) {
  h[0] = memo ? dbf::kVersionWithMemo : dbf::kVersionPlain;
  h[1] = static_cast<unsigned char>(today.year - 1900);
  h[2] = static_cast<unsigned char>(today.month);
  h[3] = static_cast<unsigned char>(today.day);
  dbf::PutU32(h + 4, count);
  dbf::PutU16(h + 8, header_length);
  dbf::PutU16(h + 10, record_length);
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

int DbfTable::Create(FileSystem& fs, Failures& failures, const std::string& file_name,
                     const std::vector<ColumnInfo>& columns, std::unique_ptr<DbfTable>* out,
                     std::string* failed_name) {
  std::unique_ptr<DbfTable> t(new DbfTable(fs, failures));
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
    std::memcpy(d, c.name.data(), std::min(c.name.size(), dbf::kMaxNameLength));
    d[11] = static_cast<unsigned char>(c.type);
    if (c.type == ColumnType::kCharacter) {
      d[16] = static_cast<unsigned char>(c.width & 0xFF);
      d[17] = static_cast<unsigned char>((c.width >> 8) & 0xFF);
    } else {
      d[16] = static_cast<unsigned char>(c.width);
      d[17] = static_cast<unsigned char>(c.type == ColumnType::kNumeric ? c.decimals : 0);
    }
  }
  h[t->header_length_ - 2] = dbf::kHeaderEnd;
  h[t->header_length_] = dbf::kEndOfFile;

  *failed_name = file_name;
  if (int err = fs.Create(file_name, &t->file_)) return err;
  if (int err = t->file_->WriteAt(0, bytes.data(), bytes.size())) return err;
  if (t->has_memo_) {
    *failed_name = MemoName(file_name);
    if (int err = MemoFile::Create(fs, *failed_name, failures, &t->memo_)) return err;
  }
  *out = std::move(t);
  return 0;
}

DbfTable::OpenStatus DbfTable::Open(FileSystem& fs, Failures& failures,
                                    const std::string& file_name, std::unique_ptr<DbfTable>* out,
                                    int* os_error, std::string* failed_name) {
  std::unique_ptr<DbfTable> t(new DbfTable(fs, failures));
  t->file_name_ = file_name;
  *failed_name = file_name;
  if (int err = fs.Open(file_name, true, &t->file_)) {
    *os_error = err;
    return OpenStatus::kMissing;
  }
  unsigned char h[dbf::kFixedHeaderSize];
  size_t got = 0;
  if (t->file_->ReadAt(0, h, sizeof h, &got) != 0 || got < sizeof h) return OpenStatus::kCorrupt;
  if (h[0] != dbf::kVersionPlain && h[0] != dbf::kVersionWithMemo) return OpenStatus::kCorrupt;
  t->count_ = dbf::GetU32(h + 4);
  t->last_update_ = Date{1900 + h[1], h[2], h[3]};
  t->header_length_ = dbf::GetU16(h + 8);
  uint32_t record_length = dbf::GetU16(h + 10);

  for (uint64_t at = dbf::kFixedHeaderSize;; at += dbf::kDescriptorSize) {
    unsigned char d[dbf::kDescriptorSize];
    if (t->file_->ReadAt(at, d, sizeof d, &got) != 0 || got == 0) return OpenStatus::kCorrupt;
    if (d[0] == static_cast<unsigned char>(dbf::kHeaderEnd)) break;
    if (got < sizeof d) return OpenStatus::kCorrupt;
    ColumnInfo c;
    c.name.assign(reinterpret_cast<const char*>(d), strnlen(reinterpret_cast<const char*>(d), 11));
    c.type = static_cast<ColumnType>(d[11]);
    if (c.type == ColumnType::kCharacter) {
      c.width = d[16] | (d[17] << 8);
    } else {
      c.width = d[16];
      c.decimals = c.type == ColumnType::kNumeric ? d[17] : 0;
    }
    t->columns_.push_back(c);
  }
  t->Layout();
  if (t->record_length_ != record_length || t->columns_.empty() ||
      t->header_length_ < dbf::HeaderLength(t->columns_.size()) - 1) {
    return OpenStatus::kCorrupt;
  }
  if (h[0] == dbf::kVersionWithMemo || t->has_memo_) {
    *failed_name = MemoName(file_name);
    if (int err = MemoFile::Open(fs, *failed_name, failures, &t->memo_)) {
      *os_error = err;
      return OpenStatus::kMemoMissing;
    }
  }
  *out = std::move(t);
  return OpenStatus::kOk;
}

DbfTable::~DbfTable() {
  try {
    Flush();
  } catch (...) {
    // The run is already ending; the failure has been reported.
  }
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
    if (fd < 0 || file_->Size(&size) != 0 || end > size || size > kMaxMapBytes) return nullptr;
    Unmap();
    void* p = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED) return nullptr;
    map_ = static_cast<const char*>(p);
    map_length_ = size;
  }
  return map_ + RecordOffset(n);
}

void DbfTable::WriteOrFail(uint64_t offset, const void* data, size_t n) {
  for (;;) {
    int err = file_->WriteAt(offset, data, n);
    if (err == 0) return;
    if (failures_.Raise(FailureKind::kWrite, file_name_, err) != Choice::kRetry) return;
  }
}

uint32_t DbfTable::held() const {
  uint64_t size = 0;
  if (file_->Size(&size) != 0 || size < header_length_) return 0;
  return static_cast<uint32_t>(
      std::min<uint64_t>(count_, (size - header_length_) / record_length_));
}

void DbfTable::FlushWindow() {
  if (dirty_lo_ > dirty_hi_) return;
  WriteOrFail(RecordOffset(window_first_ + dirty_lo_),
              window_.data() + size_t{dirty_lo_} * record_length_,
              size_t{dirty_hi_ - dirty_lo_ + 1} * record_length_);
  dirty_lo_ = UINT32_MAX;
  dirty_hi_ = 0;
}

void DbfTable::GrowWindow(size_t bytes) {
  if (window_.size() >= bytes) return;
  size_t cap = size_t{window_capacity_} * record_length_;
  window_.resize(std::max(bytes, std::min(cap, 2 * window_.size())));
}

void DbfTable::LoadWindow(uint32_t first, uint32_t records) {
  FlushWindow();
  size_t bytes = size_t{records} * record_length_;
  GrowWindow(bytes);
  size_t got = 0;
  file_->ReadAt(RecordOffset(first), window_.data(), bytes, &got);
  // Records the file does not hold (a header claiming more) read as blanks.
  if (got < bytes) std::memset(window_.data() + got, ' ', bytes - got);
  window_first_ = first;
  window_records_ = records;
}

char* DbfTable::WindowRecord(uint32_t n) {
  if (!InWindow(n)) {
    bool sequential = n == window_first_ + window_records_ || n == last_read_ + 1;
    uint32_t want =
        sequential ? window_capacity_ : std::max<uint32_t>(1, kRandomReadBytes / record_length_);
    want = std::min(want, window_capacity_);
    LoadWindow(n, std::min(want, count_ - n + 1));
  }
  return window_.data() + size_t{n - window_first_} * record_length_;
}

const char* DbfTable::Record(uint32_t n) {
  if (InWindow(n)) {
    last_read_ = n;
    return window_.data() + size_t{n - window_first_} * record_length_;
  }
  bool sequential =
      last_read_ != 0 && (n == last_read_ + 1 || n == window_first_ + window_records_);
  last_read_ = n;
  if (!sequential) {
    if (const char* p = Mapped(n)) return p;
  }
  return WindowRecord(n);
}

void DbfTable::WriteRecord(uint32_t n, const char* bytes) {
  char* dest = WindowRecord(n);
  last_read_ = n;
  if (dest != bytes) std::memcpy(dest, bytes, record_length_);
  uint32_t i = n - window_first_;
  dirty_lo_ = std::min(dirty_lo_, i);
  dirty_hi_ = std::max(dirty_hi_, i);
}

void DbfTable::AppendRecord(const char* bytes) {
  if (count_ == UINT32_MAX) {  // the header counts the records in 32 bits
    failures_.Raise(FailureKind::kWrite, file_name_, EFBIG);
    return;
  }
  uint32_t n = count_ + 1;
  if (window_first_ + window_records_ != n || window_records_ >= window_capacity_) {
    FlushWindow();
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
}

void DbfTable::AppendAllOf(DbfTable& from) {
  from.FlushWindow();
  FlushWindow();
  window_first_ = count_ + 1;
  window_records_ = 0;
  uint64_t bytes = uint64_t{from.count_} * record_length_;
  for (;;) {
    int err = file_->CopyFrom(*from.file_, from.RecordOffset(1), RecordOffset(count_ + 1), bytes);
    if (err == 0) break;
    if (failures_.Raise(FailureKind::kWrite, file_name_, err) != Choice::kRetry) break;
  }
  count_ += from.count_;
  header_dirty_ = true;
}

void DbfTable::Truncate(uint32_t n) {
  FlushWindow();
  Unmap();  // the file shrinks at the next flush
  window_records_ = 0;
  window_first_ = 1;
  last_read_ = 0;
  count_ = n;
  header_dirty_ = true;
}

void DbfTable::Pack() {
  FlushWindow();
  // Live records are written at their new numbers, which never exceed the
  // number being read, so nothing is overwritten before it has been read.
  std::string out;
  uint32_t kept = 0;
  uint32_t out_first = 1;
  auto write_out = [&]() {
    if (!out.empty()) WriteOrFail(RecordOffset(out_first), out.data(), out.size());
    out.clear();
    out_first = kept + 1;
  };
  for (uint32_t n = 1; n <= count_; ++n) {
    const char* r = Record(n);
    if (r[0] == dbf::kDeleted) continue;
    ++kept;
    if (kept == n && out.empty()) {  // nothing removed yet: the record stays put
      out_first = kept + 1;
      continue;
    }
    out.append(r, record_length_);
    if (out.size() >= kWindowBytes) write_out();
  }
  write_out();
  Truncate(kept);
}

void DbfTable::Flush() {
  FlushWindow();
  if (header_dirty_) {
    unsigned char h[12];
    last_update_ = fs_.Today();
    EncodeHeader(h, has_memo_, last_update_, count_, header_length_, record_length_);
    WriteOrFail(0, h, sizeof h);
    uint64_t end = RecordOffset(count_ + 1);
    char eof = dbf::kEndOfFile;
    WriteOrFail(end, &eof, 1);
    file_->Truncate(end + 1);
    header_dirty_ = false;
  }
  if (memo_) memo_->Flush();
}

}  // namespace bib
