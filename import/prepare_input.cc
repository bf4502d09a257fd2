// Input preparation: data.txt -> data2.txt, one 100-byte chunk at a time.
//
// Each chunk is cleaned on its own: the bytes 0xFF and 0xFE go, a CR in the
// 100th position goes (its LF opens the next chunk and becomes CR LF there),
// every LF becomes CR LF and CR CR collapses to CR, so CR LF stays as it is.
// A chunk without any line end gets the forced line break "|||" CR LF and
// three blanks. The input is read and the output written through block
// buffers, so memory does not grow with the export. An export saved as
// UTF-16 is turned into UTF-8 block by block before the chunks are taken.
#include "import/prepare_input.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

#include "import/passes.h"
#include "stage/schema.h"

namespace bib {

namespace {

constexpr char kCR = '\r';
constexpr char kLF = '\n';
constexpr std::string_view kForcedBreak = "|||\r\n   ";

// Hands out the input 100 bytes at a time; reads the file in large blocks.
// An input that starts with a UTF-16 byte-order mark (FF FE little-endian,
// FE FF big-endian) is handed out as its UTF-8 form. The mark is a character
// like any other (U+FEFF, EF BB BF in UTF-8), so an export saved as UTF-16
// from a UTF-8 file with its mark gives back exactly the bytes of that file.
// A read that fails is the read failure; Default ends the input there.
class ChunkReader {
 public:
  ChunkReader(File* file, Failures& failures) : file_(file), failures_(failures) {
    unsigned char mark[2] = {0, 0};
    size_t got = 0;
    if (file_ != nullptr && failures_.Guard([&] { return file_->ReadAt(0, mark, 2, &got); }) &&
        got == 2) {
      if (mark[0] == 0xFF && mark[1] == 0xFE) utf16_.emplace(/*big_endian=*/false);
      if (mark[0] == 0xFE && mark[1] == 0xFF) utf16_.emplace(/*big_endian=*/true);
    }
  }

  // Fills `chunk` with up to 100 bytes of input; returns how many. Fewer
  // than 100 only at the end of the input.
  size_t Next(char* chunk) {
    size_t n = 0;
    while (n < kChunkSize) {
      if (pos_ == block_.size() && !Refill()) break;
      size_t take = std::min(kChunkSize - n, block_.size() - pos_);
      std::memcpy(chunk + n, block_.data() + pos_, take);
      pos_ += take;
      n += take;
    }
    return n;
  }

 private:
  static constexpr size_t kBlockSize = 1 << 16;

  // The next block of input bytes (decoded when the input is UTF-16).
  bool Refill() {
    pos_ = 0;
    block_.clear();
    if (file_ == nullptr) return false;
    while (block_.empty() && !ended_) {
      raw_.resize(kBlockSize);
      size_t got = 0;
      if (!failures_.Guard(
              [&] { return file_->ReadAt(offset_, raw_.data(), raw_.size(), &got); }) ||
          got == 0) {
        ended_ = true;
        if (utf16_) utf16_->Finish(block_);
        break;
      }
      offset_ += got;
      raw_.resize(got);
      if (utf16_) {
        utf16_->Feed(raw_, block_);
      } else {
        block_.swap(raw_);
      }
    }
    return !block_.empty();
  }

  File* file_;
  Failures& failures_;
  std::optional<Utf16Decoder> utf16_;
  std::string raw_;
  std::string block_;
  uint64_t offset_ = 0;
  size_t pos_ = 0;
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
      if (!failures_.Guard(
              [&] { return file_->WriteAt(offset_, buffer_.data(), buffer_.size()); })) {
        file_ = nullptr;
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
  std::unique_ptr<File> file;
  failures.Guard([&] {
    Status s = fs.Open(kInputFile, false, &file);
    if (!s.ok() && !fs.Exists(kInputFile)) return Status::Ok();  // no file, no question
    return s;
  });
  return file;
}

std::unique_ptr<File> CreatePrepared(FileSystem& fs, Failures& failures) {
  std::unique_ptr<File> file;
  if (!failures.Guard([&] { return fs.Create(kPreparedFile, &file); })) return nullptr;
  return file;
}

}  // namespace

Utf16Decoder::Utf16Decoder(bool big_endian) : big_endian_(big_endian) {}

namespace {

void AppendUtf8(uint32_t cp, std::string& out) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

constexpr uint32_t kReplacement = 0xFFFD;

bool IsHigh(uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLow(uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

void Utf16Decoder::Feed(std::string_view bytes, std::string& out) {
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (!has_byte_) {
      byte_ = b;
      has_byte_ = true;
      continue;
    }
    has_byte_ = false;
    const uint32_t unit = big_endian_ ? (uint32_t{byte_} << 8 | b) : (uint32_t{b} << 8 | byte_);
    if (high_ != 0) {
      if (IsLow(unit)) {
        AppendUtf8(0x10000 + ((high_ - 0xD800) << 10) + (unit - 0xDC00), out);
        high_ = 0;
        continue;
      }
      AppendUtf8(kReplacement, out);  // a high surrogate without its pair
      high_ = 0;
    }
    if (IsHigh(unit)) {
      high_ = unit;
    } else if (IsLow(unit)) {
      AppendUtf8(kReplacement, out);  // a low surrogate without its pair
    } else {
      AppendUtf8(unit, out);
    }
  }
}

void Utf16Decoder::Finish(std::string& out) {
  if (high_ != 0) AppendUtf8(kReplacement, out);
  if (has_byte_) AppendUtf8(kReplacement, out);  // half a code unit
  high_ = 0;
  has_byte_ = false;
}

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
  fs.Remove(kPreparedFile).IgnoreError();  // a missing data2.txt is no error
  std::unique_ptr<File> output = CreatePrepared(fs, failures);

  ChunkReader reader(input.get(), failures);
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
