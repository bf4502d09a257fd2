// Writing behind: a file written front to back in blocks by a thread of its
// own, while the caller fills the next block, so that making the bytes and
// the kernel's copying of them overlap.
//
// The blocks are reused: at most `blocks` of them exist (the one being
// filled and those waiting to be written), so memory is blocks x block size
// however much is written; a caller that runs ahead waits for a block to
// come free. The thread starts with the second block: a file that fits one
// block is written by the caller at Finish, with no thread at all (nor when
// the system gives none).
//
// A write that fails stops the writing: nothing handed on after it reaches
// the file, and the failure is returned to the caller at its next Hand or
// at Finish, for the caller to report through the failure guard on its own
// thread (the thread never shows anything). written() counts the bytes that
// reached the file in order from the start, the failed write's part
// included, so a table can tell which of its records are whole.
//
// Past its first `direct_after` bytes (256 MiB), a file written by the
// thread goes around the page cache (O_DIRECT) where the file system
// allows it: the bytes are gathered in a block aligned to the disk's pages
// and written from there, so the kernel copies nothing into its cache (the
// copy cost as much processor time as making the bytes) and a run of many
// gigabytes leaves the cache to the rest of the machine. The first bytes
// up to a page boundary, and the last part page, are written as before. A
// smaller file, a file system or file that refuses it, or a write around
// the cache that fails is written through the cache; a failure is then
// the one the ordinary write reports.
//
// The thread blocks every signal: the run's stop signals reach the thread
// that runs the stages.
#ifndef BIBCOUPLE_TABLESTORE_WRITE_BEHIND_H_
#define BIBCOUPLE_TABLESTORE_WRITE_BEHIND_H_

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "tablestore/file_system.h"
#include "tablestore/status.h"

namespace bib {

class WriteBehind {
 public:
  static constexpr size_t kBlockBytes = size_t{1} << 20;
  static constexpr int kBlocks = 4;
  static constexpr uint64_t kDirectAfter = uint64_t{256} << 20;

  // Writes to `file`, which must outlive this, from `offset` on.
  WriteBehind(File& file, uint64_t offset, size_t block_bytes = kBlockBytes, int blocks = kBlocks,
              uint64_t direct_after = kDirectAfter);
  // Waits until the blocks handed on are written (the block being filled is
  // not: Finish hands it on); a failure then goes unreported.
  ~WriteBehind();
  WriteBehind(const WriteBehind&) = delete;
  WriteBehind& operator=(const WriteBehind&) = delete;

  // The block being filled, block_bytes() long.
  char* block() { return block_; }
  size_t block_bytes() const { return block_bytes_; }

  // Hands on the first `bytes` of the block being filled, to be written
  // after everything handed on before, and makes an empty block the one
  // being filled (waiting while every other block is still to be written).
  // Returns the failure once a write has failed (the bytes are dropped).
  Status Hand(size_t bytes);
  // Hands on the first `bytes` of the block being filled and waits until
  // every block is written, or a write failed: returns the first failure.
  // Nothing is written after it.
  Status Finish(size_t bytes);
  // The bytes that reached the file in order from the start offset.
  uint64_t written();

 private:
  struct Pending {
    int block;
    size_t bytes;
  };
  // Writes a block at the next offset on the calling thread.
  void WriteNow(const char* bytes, size_t n);
  void Run();
  bool Start();
  // On the thread: writes n bytes after those before (around the cache
  // once past direct_after); adds to *done what reached the file.
  Status Put(const char* bytes, size_t n, uint64_t* done);
  // Writes the gathered bytes around the cache, or through it when that
  // fails (and from then on).
  Status WriteGathered(size_t n, uint64_t* done);
  // Writes what is still gathered, through the cache.
  Status Drain(uint64_t* done);

  File& file_;
  const size_t block_bytes_;
  const int blocks_;
  const uint64_t direct_after_;
  std::vector<std::unique_ptr<char[]>> buffers_;
  int current_ = 0;  // the block being filled
  char* block_;

  std::mutex mutex_;
  std::condition_variable work_;   // a block handed on, or the end
  std::condition_variable freed_;  // a block written (or dropped)
  std::deque<Pending> pending_;
  std::vector<int> free_;
  bool ending_ = false;
  uint64_t offset_;
  uint64_t written_ = 0;
  Status failure_;
  bool failed_ = false;
  std::thread thread_;
  bool threaded_ = false;  // false: every write on the caller's thread

  // The thread's own: where its next byte goes, the file around the cache
  // and the page-aligned block the bytes are gathered in for it.
  uint64_t next_ = 0;
  uint64_t start_;
  bool direct_tried_ = false;
  std::unique_ptr<File> direct_;
  struct FreeAligned {
    void operator()(char* p) const;
  };
  std::unique_ptr<char, FreeAligned> gathered_;
  size_t gathered_bytes_ = 0;
  size_t gather_size_ = 0;
};

}  // namespace bib

#endif  // BIBCOUPLE_TABLESTORE_WRITE_BEHIND_H_
