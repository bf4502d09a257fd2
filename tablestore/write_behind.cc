#include "tablestore/write_behind.h"

#include <signal.h>

#include <system_error>

namespace bib {

WriteBehind::WriteBehind(File& file, uint64_t offset, size_t block_bytes, int blocks)
    : file_(file), block_bytes_(block_bytes), blocks_(blocks < 2 ? 2 : blocks), offset_(offset) {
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
    if (pending_.empty()) return;
    const Pending p = pending_.front();
    pending_.pop_front();
    if (!failed_) {
      const uint64_t at = offset_;
      lock.unlock();
      size_t done = 0;
      Status s = file_.WriteAt(at, buffers_[p.block].get(), p.bytes, &done);
      lock.lock();
      written_ += done;
      offset_ += p.bytes;
      if (!s.ok()) {
        failure_ = std::move(s);
        failed_ = true;
      }
    }
    free_.push_back(p.block);
    freed_.notify_one();
  }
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
