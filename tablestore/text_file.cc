/*
 * Gathers bytes in the WriteBehind's current block and hands it on when the next piece does not
 * fit; after a failure or Close the same pointers run over scratch, so callers may keep writing
 * without effect.
 */
#include "tablestore/text_file.h"

#include <algorithm>
#include <cstring>

namespace bib {

TextFileWriter::TextFileWriter(FileSystem& fs, Failures& failures, std::string name)
    : failures_(failures), name_(std::move(name)) {
  if (!failures_.Guard([&] { return fs.Create(name_, &file_); })) file_.reset();
  if (file_) {
    writer_ = std::make_unique<WriteBehind>(*file_, 0);
    start_ = at_ = writer_->block();
    end_ = start_ + writer_->block_bytes();
  } else {
    Stop();
  }
}

TextFileWriter::~TextFileWriter() {
  if (writer_) writer_->Finish(static_cast<size_t>(at_ - start_)).IgnoreError();
}

void TextFileWriter::Stop() {
  // The writer goes before the file, since its thread may still be using the file until the
  // destructor joins it.
  writer_.reset();
  file_.reset();
  scratch_.assign(kMaxReserve, '\0');
  start_ = at_ = scratch_.data();
  end_ = start_ + scratch_.size();
}

void TextFileWriter::Failed(const Status& failure) {
  Stop();
  failures_.Report(failure);
}

void TextFileWriter::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    // 10000 bytes go as 4096, 4096 and 1808.
    const size_t n = std::min(bytes.size(), kMaxReserve);
    char* p = Reserve(n);
    std::memcpy(p, bytes.data(), n);
    Commit(p + n);
    bytes.remove_prefix(n);
  }
}

void TextFileWriter::NextBlock() {
  if (!writer_) {  // the file takes no more
    at_ = start_;
    return;
  }
  Status s = writer_->Hand(static_cast<size_t>(at_ - start_));
  // Hand may have switched blocks, even when it returns a failure.
  start_ = at_ = writer_->block();
  end_ = start_ + writer_->block_bytes();
  if (!s.ok()) Failed(s);
}

void TextFileWriter::Close() {
  if (!writer_) {
    Stop();
    return;
  }
  // Waits for blocks still queued, so their failures show here too.
  Status s = writer_->Finish(static_cast<size_t>(at_ - start_));
  if (s.ok())
    Stop();
  else
    Failed(s);
}

}  // namespace bib
