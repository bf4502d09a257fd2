#include "tablestore/output_channels.h"

#include <cerrno>

namespace bib {

// A capture file: bytes are gathered in a buffer and written in large
// pieces. A write that does not complete (a full disk) is the write
// failure: the file would otherwise end short while the run reports success.
struct OutputChannels::Capture {
  std::unique_ptr<File> file;
  std::string name;
  uint64_t offset = 0;
  std::string buffer;

  static constexpr size_t kBlock = 1u << 16;

  // Returns the error of a write that did not complete, 0 otherwise. A
  // long text (a long abstract) is written at once rather than copied.
  int Append(std::string_view bytes) {
    if (bytes.size() >= kBlock) {
      if (int err = Flush()) return err;
      int err = file->WriteAt(offset, bytes.data(), bytes.size());
      if (err == 0) offset += bytes.size();
      return err;
    }
    buffer.append(bytes);
    return buffer.size() >= kBlock ? Flush() : 0;
  }
  int Flush() {
    if (buffer.empty()) return 0;
    int err = file->WriteAt(offset, buffer.data(), buffer.size());
    if (err == 0) offset += buffer.size();
    buffer.clear();
    return err;
  }
};

OutputChannels::OutputChannels(FileSystem& fs, Failures& failures) : fs_(fs), failures_(failures) {}

OutputChannels::~OutputChannels() {
  // Files still open at the end of the program are closed as on a reset;
  // the run is over, so a failing write can no longer be reported.
  if (alternate_) {
    alternate_->Append("\x1a");
    alternate_->Flush();
  }
  if (printer_) printer_->Flush();
}

void OutputChannels::Check(std::unique_ptr<Capture>& capture, int err) {
  if (err == 0) return;
  std::string name = capture->name;
  capture.reset();  // nothing more goes to a file that could not be written
  failures_.Raise(FailureKind::kWrite, name, err);
}

void OutputChannels::LineOut(std::string_view text) {
  if (echo_ && screen_) screen_->ScreenLine(text);
  if (alternate_on_ && alternate_) {
    int err = alternate_->Append("\r\n");
    if (err == 0) err = alternate_->Append(text);
    Check(alternate_, err);
  }
  if (printer_on_ && printer_) {
    int err = printer_->Append("\r\n");
    if (err == 0) err = printer_->Append(text);
    Check(printer_, err);
  }
}

std::unique_ptr<OutputChannels::Capture> OutputChannels::OpenCapture(std::string name,
                                                                     bool additive,
                                                                     bool alternate) {
  name = WithDefaultExtension(name, alternate ? ".txt" : ".prn");
  for (;;) {
    auto cap = std::make_unique<Capture>();
    cap->name = name;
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
    int err = alternate_->Append("\x1a");
    if (err == 0) err = alternate_->Flush();
    Check(alternate_, err);
    alternate_.reset();
  }
  if (!name.empty()) alternate_ = OpenCapture(std::string(name), additive, true);
}

void OutputChannels::SetPrinterFile(std::string_view name, bool additive) {
  if (printer_) {
    Check(printer_, printer_->Flush());
    printer_.reset();
  }
  if (!name.empty()) printer_ = OpenCapture(std::string(name), additive, false);
}

void OutputChannels::EndAlternate() {
  alternate_on_ = false;
  SetAlternateFile("");
}

}  // namespace bib
