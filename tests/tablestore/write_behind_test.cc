// Files written behind, through the page cache and around it: the same
// bytes at the same offsets whatever the start, the block sizes and the
// point where the writing goes around the cache; a write the file system
// refuses around the cache goes through it; a file that reaches its size
// limit keeps exactly the bytes that fit, and the failure is the one an
// ordinary write reports.
#include "tablestore/write_behind.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "tests/tablestore/store_fixture.h"

namespace bib {
namespace {

// `n` bytes that differ from their neighbours, so a byte at the wrong
// offset shows.
std::string Pattern(size_t n, unsigned seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('!' + (i * 7 + seed + i / 4093) % 90);
  return s;
}

// Hands `bytes` on in pieces of varying length (1 byte up to a whole
// block), then finishes.
Status WriteInPieces(WriteBehind& out, const std::string& bytes) {
  size_t at = 0, piece = 1;
  while (at < bytes.size()) {
    const size_t n = std::min({piece, bytes.size() - at, out.block_bytes()});
    std::memcpy(out.block(), bytes.data() + at, n);
    at += n;
    piece = piece * 3 % (out.block_bytes() + 7) + 1;
    if (at == bytes.size()) return out.Finish(n);
    Status s = out.Hand(n);
    if (!s.ok()) return s;
  }
  return out.Finish(0);
}

// A real file whose writes around the cache are refused after `accept`
// bytes, as by a file system that takes some and then no more.
class RefusedAroundCache : public File {
 public:
  RefusedAroundCache(std::unique_ptr<File> file, size_t accept)
      : File(file->name()), file_(std::move(file)), accept_(accept) {}
  Status ReadAt(uint64_t offset, void* buf, size_t n, size_t* got) override {
    return file_->ReadAt(offset, buf, n, got);
  }
  using File::WriteAt;
  Status WriteAt(uint64_t offset, const void* buf, size_t n, size_t* written) override {
    return file_->WriteAt(offset, buf, n, written);
  }
  Status Truncate(uint64_t size) override { return file_->Truncate(size); }
  Status Size(uint64_t* size) override { return file_->Size(size); }
  std::unique_ptr<File> ReopenAroundCache() override {
    class Refusing : public File {
     public:
      Refusing(std::unique_ptr<File> direct, size_t accept)
          : File(direct->name()), direct_(std::move(direct)), left_(accept) {}
      Status ReadAt(uint64_t, void*, size_t, size_t* got) override {
        *got = 0;
        return ReadFailure(EBADF);
      }
      using File::WriteAt;
      Status WriteAt(uint64_t offset, const void* buf, size_t n, size_t* written) override {
        const size_t take = std::min(n, left_);
        left_ -= take;
        Status s = direct_->WriteAt(offset, buf, take, written);
        if (!s.ok() || take == n) return s;
        return WriteFailure(EINVAL);
      }
      Status Truncate(uint64_t) override { return WriteFailure(EBADF); }
      Status Size(uint64_t*) override { return ReadFailure(EBADF); }

     private:
      std::unique_ptr<File> direct_;
      size_t left_;
    };
    std::unique_ptr<File> direct = file_->ReopenAroundCache();
    if (!direct) return nullptr;
    return std::make_unique<Refusing>(std::move(direct), accept_);
  }

 private:
  std::unique_ptr<File> file_;
  size_t accept_;
};

class WriteBehindTest : public StoreTest {};

TEST_F(WriteBehindTest, SameBytesThroughTheCacheAndAroundIt) {
  struct Case {
    uint64_t offset;        // where the writing starts (a header before it)
    size_t block;           // block size
    uint64_t direct_after;  // bytes before going around the cache
    size_t accept;          // bytes written around the cache before it refuses
  } cases[] = {
      {0, 1 << 20, 0, SIZE_MAX},
      {1, 1 << 20, 0, SIZE_MAX},
      {4095, 10000, 0, SIZE_MAX},
      {4096, 4096, 0, SIZE_MAX},
      {193, 65536, 100000, SIZE_MAX},
      {193, 65536, 1 << 30, SIZE_MAX},  // never around it
      {193, 65536, 0, 0},
      {1, 10000, 50000, 3 * 4096},
      {33 + 32 * 5, 1 << 20, 0, 1 << 20},
  };
  const std::string bytes = Pattern(3 * (1 << 20) + 12345, 7);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.offset) + " " + std::to_string(c.block) + " " +
                 std::to_string(c.direct_after) + " " + std::to_string(c.accept));
    const std::string header = Pattern(c.offset, 3);
    WriteFile("out.dat", header);
    std::unique_ptr<File> file;
    ASSERT_TRUE(fs_.Open("out.dat", true, &file).ok());
    RefusedAroundCache refusing(std::move(file), c.accept);
    {
      WriteBehind out(refusing, c.offset, c.block, WriteBehind::kBlocks, c.direct_after);
      ASSERT_TRUE(WriteInPieces(out, bytes).ok());
      EXPECT_EQ(out.written(), bytes.size());
    }
    const std::string got = ReadFile("out.dat"), want = header + bytes;
    EXPECT_EQ(got.size(), want.size());
    EXPECT_EQ(std::mismatch(got.begin(), got.end(), want.begin(), want.end()).first - got.begin(),
              static_cast<long>(want.size()));
  }
}

// A file-size limit (ulimit -f) met around the cache: the file keeps the
// bytes up to the limit, written() counts them, and the failure is the
// size limit's, as through the cache. In a child process, which the limit
// binds alone.
TEST_F(WriteBehindTest, AFileSizeLimitAroundTheCacheKeepsWhatFits) {
  const std::string bytes = Pattern(3 << 20, 11);
  const uint64_t offset = 161, limit = (1 << 20) + 5000;
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit rl = {limit, limit};
    ::setrlimit(RLIMIT_FSIZE, &rl);
    std::unique_ptr<File> file;
    if (!fs_.Create("out.dat", &file).ok()) ::_exit(10);
    WriteBehind out(*file, offset, 65536, WriteBehind::kBlocks, 0);
    Status s = WriteInPieces(out, bytes);
    if (s.ok()) ::_exit(11);
    if (s.kind() != FailureKind::kWrite || s.os_code() != EFBIG) ::_exit(12);
    if (out.written() != limit - offset) ::_exit(13);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const std::string got = ReadFile("out.dat");
  ASSERT_EQ(got.size(), limit);
  EXPECT_TRUE(got.substr(offset) == bytes.substr(0, limit - offset));
}

}  // namespace
}  // namespace bib
