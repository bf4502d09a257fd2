#include "tablestore/text_file.h"

namespace bib {

TextFileWriter::TextFileWriter(FileSystem& fs, Failures& failures, std::string name)
    : failures_(failures), name_(std::move(name)) {
  if (!failures_.Guard([&] { return fs.Create(name_, &file_); })) file_.reset();
  if (file_) buffer_.reserve(kBlock);
}

TextFileWriter::~TextFileWriter() {
  if (file_ && !buffer_.empty())
    file_->WriteAt(offset_, buffer_.data(), buffer_.size()).IgnoreError();
}

void TextFileWriter::Write(std::string_view bytes) {
  if (!file_) return;
  buffer_.append(bytes);
  if (buffer_.size() >= kBlock) Flush();
}

void TextFileWriter::Flush() {
  if (!file_ || buffer_.empty()) return;
  // Nothing more goes to a file that could not be written: it is back only
  // once the write has gone through.
  std::unique_ptr<File> file = std::move(file_);
  if (!failures_.Guard([&] { return file->WriteAt(offset_, buffer_.data(), buffer_.size()); })) {
    return;
  }
  file_ = std::move(file);
  offset_ += buffer_.size();
  buffer_.clear();
}

void TextFileWriter::Close() {
  Flush();
  file_.reset();
}

}  // namespace bib
