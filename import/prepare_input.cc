// Input preparation: data.txt -> data2.txt, one 100-byte chunk at a time.
//
// Each chunk is cleaned on its own: the bytes 0xFF and 0xFE go, a CR in the
// 100th position goes (its LF opens the next chunk and becomes CR LF there),
// every LF becomes CR LF and CR CR collapses to CR, so CR LF stays as it is.
// A chunk without any line end gets the forced line break "|||" CR LF and
// three blanks. The input is read and the output written through block
// buffers, so memory does not grow with the export.
#include "import/prepare_input.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "import/passes.h"

namespace bib {

namespace {

constexpr char kCR = '\r';
constexpr char kLF = '\n';
constexpr std::string_view kForcedBreak = "|||\r\n   ";
constexpr const char* kInputName = "data.txt";
constexpr const char* kPreparedName = "data2.txt";

// Hands out the input 100 bytes at a time; reads the file in large blocks.
class ChunkReader {
 public:
  explicit ChunkReader(File* file) : file_(file), block_(kBlockSize, '\0') {}

  // Fills `chunk` with up to 100 bytes of input; returns how many. Fewer
  // than 100 only at the end of the input. A read error ends the input.
  size_t Next(char* chunk) {
    size_t n = 0;
    while (n < kChunkSize) {
      if (pos_ == len_ && !Refill()) break;
      size_t take = std::min(kChunkSize - n, len_ - pos_);
      std::memcpy(chunk + n, block_.data() + pos_, take);
      pos_ += take;
      n += take;
    }
    return n;
  }

 private:
  static constexpr size_t kBlockSize = 1 << 16;

  bool Refill() {
    if (file_ == nullptr || ended_) return false;
    size_t got = 0;
    if (file_->ReadAt(offset_, block_.data(), block_.size(), &got) != 0 || got == 0) {
      ended_ = true;
      return false;
    }
    offset_ += got;
    pos_ = 0;
    len_ = got;
    return true;
  }

  File* file_;
  std::string block_;
  uint64_t offset_ = 0;
  size_t pos_ = 0;
  size_t len_ = 0;
  bool ended_ = false;
};

// Sequential writes of data2.txt through a block buffer. A write that does
// not complete raises the write failure and ends the output.
class PreparedWriter {
 public:
  PreparedWriter(File* file, Failures& failures) : file_(file), failures_(failures) {
    buffer_.reserve(kBlockSize + 2 * kChunkSize + kForcedBreak.size());
  }
  ~PreparedWriter() = default;

  std::string& buffer() { return buffer_; }

  // Writes the buffer out once it holds a block.
  void MaybeFlush() {
    if (buffer_.size() >= kBlockSize) Flush();
  }

  void Flush() {
    if (file_ != nullptr && !buffer_.empty()) {
      int err = file_->WriteAt(offset_, buffer_.data(), buffer_.size());
      if (err != 0) {
        file_ = nullptr;
        failures_.Raise(FailureKind::kWrite, kPreparedName, err);
      }
      offset_ += buffer_.size();
    }
    buffer_.clear();
  }

 private:
  static constexpr size_t kBlockSize = 1 << 16;

  File* file_;
  Failures& failures_;
  std::string buffer_;
  uint64_t offset_ = 0;
};

// Opens data.txt for reading. A missing file reads as an empty input; one
// that exists but cannot be opened is reported, and Default goes on as with
// an empty input.
std::unique_ptr<File> OpenInput(FileSystem& fs, Failures& failures) {
  for (;;) {
    std::unique_ptr<File> file;
    int err = fs.Open(kInputName, false, &file);
    if (err == 0) return file;
    if (!fs.Exists(kInputName)) return nullptr;
    if (failures.Raise(FailureKind::kOpen, kInputName, err) == Choice::kDefault) return nullptr;
  }
}

std::unique_ptr<File> CreatePrepared(FileSystem& fs, Failures& failures) {
  for (;;) {
    std::unique_ptr<File> file;
    int err = fs.Create(kPreparedName, &file);
    if (err == 0) return file;
    if (failures.Raise(FailureKind::kCreate, kPreparedName, err) == Choice::kDefault) {
      return nullptr;
    }
  }
}

}  // namespace

void AppendPreparedChunk(std::string_view chunk, size_t bytes_read, std::string& out) {
  // 0xFF and 0xFE removed wherever they occur.
  char buf[kChunkSize];
  size_t len = 0;
  for (char c : chunk.substr(0, kChunkSize)) {
    buf[len] = c;
    len += static_cast<unsigned char>(c) < 0xFE;  // 0xFE and 0xFF are not kept
  }
  // A CR still standing in the 100th position belongs to a CR LF pair cut by
  // the chunk boundary (or is a lone CR, which is lost).
  if (len == kChunkSize && buf[kChunkSize - 1] == kCR) --len;

  // LF -> CR LF, then one left-to-right pass turning CR CR into CR.
  char expanded[2 * kChunkSize];
  size_t elen = 0;
  bool has_lf = false;
  for (size_t i = 0; i < len; ++i) {
    if (buf[i] == kLF) {
      has_lf = true;
      expanded[elen++] = kCR;
    }
    expanded[elen++] = buf[i];
  }
  const size_t start = out.size();
  char collapsed[2 * kChunkSize];
  size_t clen = 0;
  for (size_t i = 0; i < elen; ++i) {
    collapsed[clen++] = expanded[i];
    if (expanded[i] == kCR && i + 1 < elen && expanded[i + 1] == kCR) ++i;
  }
  out.append(collapsed, clen);

  if (!has_lf) out += kForcedBreak;

  // The last chunk loses its trailing blanks: the padding, blanks at the
  // very end of the input, or the three blanks of its forced line break.
  if (bytes_read < kChunkSize) {
    while (out.size() > start && out.back() == ' ') out.pop_back();
  }
}

void PrepareInputFiles(FileSystem& fs, Failures& failures, Console* console) {
  std::unique_ptr<File> input = OpenInput(fs, failures);
  fs.Remove(kPreparedName);  // a missing data2.txt is no error
  std::unique_ptr<File> output = CreatePrepared(fs, failures);

  ChunkReader reader(input.get());
  PreparedWriter writer(output.get(), failures);
  char chunk[kChunkSize];
  for (long chunks = 1;; ++chunks) {
    std::memset(chunk, ' ', kChunkSize);
    size_t n = reader.Next(chunk);
    AppendPreparedChunk(std::string_view(chunk, kChunkSize), n, writer.buffer());
    if (n < kChunkSize) break;
    writer.MaybeFlush();
    if (console && chunks % 100000 == 0) console->Progress("Input MB", chunks / 10000);
  }
  writer.Flush();
  if (console) console->EndProgress();
}

void PrepareInput(RunContext& ctx) {
  PrepareInputFiles(ctx.db.fs(), ctx.db.failures(), &ctx.console);
}

}  // namespace bib
