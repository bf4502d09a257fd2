/*
 * Puts a layer over a base file system that can fail calls on request and limit how far a file
 * grows. Creating or opening a file asks the matching fault first, then hands the base's file to
 * Wrap, which puts a FaultyFile around it. That file sends its reads and writes back through the
 * faults, counters and room of the file system that made it, under the one mutex they share.
 */
#include "tests/support/faulty_file_system.h"

#include <cerrno>

namespace bib::testing {

namespace {

// The call is counted before the fault is asked, and counted even when no fault is set, so the
// first call is number 1 and a fault set midway sees the true count.
int Check(const FaultyFileSystem::Fault& fault, const std::string& name, int* calls) {
  ++*calls;
  return fault ? fault(name, *calls) : 0;
}

}  // namespace

// Wraps a file of the base file system; reads and writes pass the faults.
class FaultyFileSystem::FaultyFile : public File {
 public:
  FaultyFile(std::unique_ptr<File> base, FaultyFileSystem& fs)
      : File(base->name()), base_(std::move(base)), fs_(fs) {}

  Status ReadAt(uint64_t offset, void* buf, size_t n, size_t* got) override {
    std::lock_guard<std::mutex> lock(fs_.mutex);
    if (int err = Check(fs_.read_fault, name(), &fs_.reads)) {
      *got = 0;
      return ReadFailure(err);
    }
    return base_->ReadAt(offset, buf, n, got);
  }
  using File::WriteAt;
  Status WriteAt(uint64_t offset, const void* buf, size_t n, size_t* written) override {
    std::lock_guard<std::mutex> lock(fs_.mutex);
    *written = 0;
    // An injected failure comes before the room is looked at: it stores nothing and uses up no
    // room.
    if (int err = Check(fs_.write_fault, name(), &fs_.writes)) return WriteFailure(err);
    uint64_t size = 0;
    long long* room = Room(&size);
    if (!room) return base_->WriteAt(offset, buf, n, written);
    // With a size of 100 and 50 bytes of room the limit is 150: 40 bytes at offset 120 would reach
    // 160, so 30 are stored and the write fails.
    const uint64_t limit = size + static_cast<uint64_t>(*room);
    if (offset + n > limit) {
      // What fits is written, as a disk that fills up takes it.
      if (offset < limit) {
        base_->WriteAt(offset, buf, static_cast<size_t>(limit - offset), written).IgnoreError();
      }
      *room = 0;
      return WriteFailure(ENOSPC);
    }
    // Only growth is charged. At size 100, 10 bytes at offset 120 cost 30, the gap included; a
    // rewrite within the file costs nothing.
    if (offset + n > size) *room -= static_cast<long long>(offset + n - size);
    return base_->WriteAt(offset, buf, n, written);
  }
  Status Truncate(uint64_t to) override {
    std::lock_guard<std::mutex> lock(fs_.mutex);
    uint64_t size = 0;
    long long* room = Room(&size);
    if (!room) return base_->Truncate(to);
    // At size 100 with 50 bytes of room, 150 is the longest allowed and leaves 0; a cut to 40
    // raises the room to 110.
    if (to > size + static_cast<uint64_t>(*room)) return WriteFailure(ENOSPC);
    *room += static_cast<long long>(size) - static_cast<long long>(to);
    return base_->Truncate(to);
  }
  Status Size(uint64_t* size) override {
    std::lock_guard<std::mutex> lock(fs_.mutex);
    return base_->Size(size);
  }
  // Reads through a memory map would pass the read faults by.
  int NativeHandle() const override { return fs_.read_fault ? -1 : base_->NativeHandle(); }

 private:
  // The room left to the file, *size its size now; nullptr when it has no
  // limit.
  long long* Room(uint64_t* size) {
    // Called with the mutex held, so the size comes from base_: this class's own Size would lock
    // the same mutex again. A size that cannot be had counts as no limit.
    auto room = fs_.room.find(name());
    if (room == fs_.room.end() || !base_->Size(size).ok()) return nullptr;
    return &room->second;
  }

  std::unique_ptr<File> base_;
  // A reference, so the file system must outlive the files it hands out.
  FaultyFileSystem& fs_;
};

FaultyFileSystem::Fault FaultyFileSystem::Times(std::string name, int times, int err) {
  // The count left lives in the function object, so a copy of the fault counts on its own. Calls
  // on other files do not use it up.
  return [name = std::move(name), left = times, err](const std::string& file, int) mutable {
    return file == name && left > 0 ? (--left, err) : 0;
  };
}

FaultyFileSystem::Fault FaultyFileSystem::After(std::string name, int passing, int err) {
  return [name = std::move(name), left = passing, err](const std::string& file, int) mutable {
    if (file != name) return 0;
    return left > 0 ? (--left, 0) : err;
  };
}

FaultyFileSystem::Fault FaultyFileSystem::Nth(int n, int err) {
  // Keeps no count of its own but relies on the number passed in, so with n = 3 the third call
  // alone fails.
  return [n, err](const std::string&, int call) { return call == n ? err : 0; };
}

Status FaultyFileSystem::Create(const std::string& name, std::unique_ptr<File>* out) {
  std::lock_guard<std::mutex> lock(mutex);
  // Asked before the base is touched, so a failed creation leaves no file. CreateNew shares this
  // fault and its counter.
  if (int err = Check(create_fault, name, &creates)) {
    return Status::Failure(FailureKind::kCreate, name, err);
  }
  return Wrap(base_.Create(name, out), out);
}

Status FaultyFileSystem::CreateNew(const std::string& name, std::unique_ptr<File>* out) {
  std::lock_guard<std::mutex> lock(mutex);
  if (int err = Check(create_fault, name, &creates)) {
    return Status::Failure(FailureKind::kCreate, name, err);
  }
  return Wrap(base_.CreateNew(name, out), out);
}

Status FaultyFileSystem::Open(const std::string& name, bool writable, std::unique_ptr<File>* out) {
  std::lock_guard<std::mutex> lock(mutex);
  if (int err = Check(open_fault, name, &opens)) {
    return Status::Failure(FailureKind::kOpen, name, err);
  }
  return Wrap(base_.Open(name, writable, out), out);
}

Status FaultyFileSystem::Wrap(Status opened, std::unique_ptr<File>* out) {
  // The base has already filled *out when this runs; its file moves into the wrapper, which then
  // owns it. After a failure *out is left alone.
  if (opened.ok()) *out = std::make_unique<FaultyFile>(std::move(*out), *this);
  return opened;
}

}  // namespace bib::testing
