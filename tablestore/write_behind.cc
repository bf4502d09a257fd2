#include "tablestore/write_behind.h"

#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace bib {

void WriteBehind::FreeAligned::operator()(char* p) const { std::free(p); }

WriteBehind::WriteBehind(File& file, uint64_t offset, size_t block_bytes, int blocks,
                         uint64_t direct_after)
    : file_(file),
      block_bytes_(block_bytes),
      blocks_(blocks < 2 ? 2 : blocks),
      direct_after_(direct_after),
      offset_(offset),
      start_(offset) {
  buffers_.push_back(std::make_unique<char[]>(block_bytes_));
  block_ = buffers_[0].get();
}

WriteBehind::~WriteBehind() {
  if (!threaded_) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ending_ = true;
  }
  work_.notify_one();
  thread_.join();
}

bool WriteBehind::Start() {
  // The other blocks come with the thread: a file of one block needs none.
  while (static_cast<int>(buffers_.size()) < blocks_) {
    buffers_.push_back(std::make_unique<char[]>(block_bytes_));
    free_.push_back(static_cast<int>(buffers_.size()) - 1);
  }
  next_ = offset_;
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &old);  // the thread starts with every signal blocked
  try {
    thread_ = std::thread([this] { Run(); });
    threaded_ = true;
  } catch (const std::system_error&) {
    threaded_ = false;  // no thread to be had: the caller writes
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return threaded_;
}

void WriteBehind::WriteNow(const char* bytes, size_t n) {
  if (failed_ || n == 0) return;
  size_t done = 0;
  Status s = file_.WriteAt(offset_, bytes, n, &done);
  written_ += done;
  offset_ += n;
  if (!s.ok()) {
    failure_ = std::move(s);
    failed_ = true;
  }
}

void WriteBehind::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    work_.wait(lock, [&] { return !pending_.empty() || ending_; });
    if (pending_.empty()) {
      if (!failed_ && gathered_bytes_ > 0) {
        lock.unlock();
        uint64_t done = 0;
        Status s = Drain(&done);
        lock.lock();
        written_ += done;
        if (!s.ok()) {
          failure_ = std::move(s);
          failed_ = true;
        }
      }
      offset_ = next_;
      return;
    }
    const Pending p = pending_.front();
    pending_.pop_front();
    if (!failed_) {
      lock.unlock();
      uint64_t done = 0;
      Status s = Put(buffers_[p.block].get(), p.bytes, &done);
      lock.lock();
      written_ += done;
      if (!s.ok()) {
        failure_ = std::move(s);
        failed_ = true;
      }
    }
    free_.push_back(p.block);
    freed_.notify_one();
  }
}

Status WriteBehind::Put(const char* bytes, size_t n, uint64_t* done) {
  if (!direct_tried_ && next_ - start_ >= direct_after_) {
    direct_tried_ = true;
    const size_t align = File::kDirectAlign;
    const size_t size = (block_bytes_ + align - 1) / align * align;
    direct_ = file_.ReopenAroundCache();
    if (direct_) {
      gathered_.reset(static_cast<char*>(std::aligned_alloc(align, size)));
      gather_size_ = size;
      if (!gathered_) direct_.reset();  // no memory for it: through the cache
    }
  }
  // Through the cache before the switch, without a file around it, and up
  // to the first page boundary; gathered for it otherwise. Nothing stays
  // gathered once the writing goes through the cache again.
  while (n > 0) {
    size_t plain = 0;
    if (!direct_) {
      plain = n;
    } else if (gathered_bytes_ == 0 && next_ % File::kDirectAlign != 0) {
      plain = std::min<uint64_t>(n, File::kDirectAlign - next_ % File::kDirectAlign);
    }
    if (plain > 0) {
      size_t wrote = 0;
      Status s = file_.WriteAt(next_, bytes, plain, &wrote);
      *done += wrote;
      next_ += plain;
      if (!s.ok()) return s;
      bytes += plain;
      n -= plain;
      continue;
    }
    const size_t take = std::min(n, gather_size_ - gathered_bytes_);
    std::memcpy(gathered_.get() + gathered_bytes_, bytes, take);
    gathered_bytes_ += take;
    bytes += take;
    n -= take;
    if (gathered_bytes_ == gather_size_) {
      Status s = WriteGathered(gather_size_, done);
      if (!s.ok()) return s;
    }
  }
  return Status::Ok();
}

Status WriteBehind::WriteGathered(size_t n, uint64_t* done) {
  size_t wrote = 0;
  Status s = direct_->WriteAt(next_, gathered_.get(), n, &wrote);
  if (!s.ok()) {
    // Refused around the cache (or only part written): the rest, and all
    // that follows, through it, which also reports a real failure as such.
    direct_.reset();
    size_t more = 0;
    s = file_.WriteAt(next_ + wrote, gathered_.get() + wrote, n - wrote, &more);
    wrote += more;
  }
  *done += wrote;
  next_ += n;
  std::memmove(gathered_.get(), gathered_.get() + n, gathered_bytes_ - n);
  gathered_bytes_ -= n;
  return s;
}

Status WriteBehind::Drain(uint64_t* done) {
  // The whole pages around the cache, the part page through it.
  const size_t whole = direct_ ? gathered_bytes_ / File::kDirectAlign * File::kDirectAlign : 0;
  if (whole > 0) {
    Status s = WriteGathered(whole, done);
    if (!s.ok()) return s;
  }
  size_t wrote = 0;
  Status s = file_.WriteAt(next_, gathered_.get(), gathered_bytes_, &wrote);
  *done += wrote;
  next_ += gathered_bytes_;
  gathered_bytes_ = 0;
  return s;
}

Status WriteBehind::Hand(size_t bytes) {
  if (!threaded_ && (!free_.empty() || buffers_.size() > 1 || !Start())) {
    // Without a thread every block is written here and now.
    WriteNow(block_, bytes);
    return failed_ ? failure_ : Status::Ok();
  }
  std::unique_lock<std::mutex> lock(mutex_);
  if (!failed_ && bytes > 0) {
    pending_.push_back({current_, bytes});
    work_.notify_one();
    freed_.wait(lock, [&] { return !free_.empty(); });
    current_ = free_.back();
    free_.pop_back();
    block_ = buffers_[current_].get();
  }
  return failed_ ? failure_ : Status::Ok();
}

Status WriteBehind::Finish(size_t bytes) {
  if (!threaded_) {
    WriteNow(block_, bytes);
    return failed_ ? failure_ : Status::Ok();
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!failed_ && bytes > 0) pending_.push_back({current_, bytes});
    ending_ = true;
  }
  work_.notify_one();
  thread_.join();
  threaded_ = false;
  free_.clear();
  buffers_.resize(1);  // the thread's blocks go; a Hand after Finish writes here
  current_ = 0;
  block_ = buffers_[0].get();
  ending_ = false;
  return failed_ ? failure_ : Status::Ok();
}

uint64_t WriteBehind::written() {
  std::lock_guard<std::mutex> lock(mutex_);
  return written_;
}

}  // namespace bib
