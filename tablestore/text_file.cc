#include "tablestore/text_file.h"

namespace bib {

TextFileWriter::TextFileWriter(FileSystem& fs, Failures& failures, std::string name)
    : failures_(failures), name_(std::move(name)) {
  for (;;) {
    int err = fs.Create(name_, &file_);
    if (err == 0) break;
    file_.reset();
    if (failures_.Raise(FailureKind::kCreate, name_, err) != Choice::kRetry) break;
  }
  if (file_) buffer_.reserve(kBlock);
}

TextFileWriter::~TextFileWriter() {
  if (file_ && !buffer_.empty()) file_->WriteAt(offset_, buffer_.data(), buffer_.size());
}

void TextFileWriter::Write(std::string_view bytes) {
  if (!file_) return;
  buffer_.append(bytes);
  if (buffer_.size() >= kBlock) Flush();
}

void TextFileWriter::Flush() {
  if (!file_ || buffer_.empty()) return;
  const int err = file_->WriteAt(offset_, buffer_.data(), buffer_.size());
  offset_ += buffer_.size();
  buffer_.clear();
  if (err != 0) {
    file_.reset();  // nothing more goes to a file that could not be written
    failures_.Raise(FailureKind::kWrite, name_, err);
  }
}

void TextFileWriter::Close() {
  Flush();
  file_.reset();
}

}  // namespace bib
