#include "tablestore/output_channels.h"

#include <cerrno>

namespace bib {

// A capture file: bytes are gathered in a buffer and written in large
// pieces. A write that fails on a capture file is not reported; the bytes
// are lost.
struct OutputChannels::Capture {
  std::unique_ptr<File> file;
  uint64_t offset = 0;
  std::string buffer;

  void Append(std::string_view bytes) {
    buffer.append(bytes);
    if (buffer.size() >= (1u << 16)) Flush();
  }
  void Flush() {
    if (buffer.empty()) return;
    if (file->WriteAt(offset, buffer.data(), buffer.size()) == 0) offset += buffer.size();
    buffer.clear();
  }
};

OutputChannels::OutputChannels(FileSystem& fs, Failures& failures)
    : fs_(fs), failures_(failures) {}

OutputChannels::~OutputChannels() {
  // Files still open at the end of the program are closed as on a reset.
  if (alternate_) {
    alternate_->Append("\x1a");
    alternate_->Flush();
  }
  if (printer_) printer_->Flush();
}

void OutputChannels::LineOut(std::string_view text) {
  if (echo_ && screen_) screen_->ScreenLine(text);
  if (alternate_on_ && alternate_) {
    alternate_->Append("\r\n");
    alternate_->Append(text);
  }
  if (printer_on_ && printer_) {
    printer_->Append("\r\n");
    printer_->Append(text);
  }
}

std::unique_ptr<OutputChannels::Capture> OutputChannels::OpenCapture(std::string name,
                                                                     bool additive,
                                                                     bool alternate) {
  name = WithDefaultExtension(name, alternate ? ".txt" : ".prn");
  for (;;) {
    auto cap = std::make_unique<Capture>();
    int err = 0;
    if (additive && fs_.Exists(name)) {
      err = fs_.Open(name, true, &cap->file);
      if (err == 0) {
        cap->file->Size(&cap->offset);
        if (alternate && cap->offset > 0) {
          char last = 0;
          size_t got = 0;
          cap->file->ReadAt(cap->offset - 1, &last, 1, &got);
          if (got == 1 && last == '\x1a') --cap->offset;
        }
      }
    } else {
      err = fs_.Create(name, &cap->file);
    }
    if (err == 0) return cap;
    if (failures_.Raise(FailureKind::kCreate, name, err) == Choice::kDefault) return nullptr;
  }
}

void OutputChannels::SetAlternateFile(std::string_view name, bool additive) {
  if (alternate_) {
    alternate_->Append("\x1a");
    alternate_->Flush();
    alternate_.reset();
  }
  if (!name.empty()) alternate_ = OpenCapture(std::string(name), additive, true);
}

void OutputChannels::SetPrinterFile(std::string_view name, bool additive) {
  if (printer_) {
    printer_->Flush();
    printer_.reset();
  }
  if (!name.empty()) printer_ = OpenCapture(std::string(name), additive, false);
}

void OutputChannels::EndAlternate() {
  alternate_on_ = false;
  SetAlternateFile("");
}

}  // namespace bib
