#include "tablestore/output_channels.h"

#include "tablestore/dbf_format.h"

namespace bib {

// A capture file: bytes are gathered in a buffer and written in large
// pieces. A write that does not complete (a full disk) is the write
// failure: the file would otherwise end short while the run reports success.
struct OutputChannels::Capture {
  std::unique_ptr<File> file;
  uint64_t offset = 0;
  std::string buffer;

  static constexpr size_t kBlock = 1u << 16;

  // Takes `bytes` into the file: a long text (a long abstract) is written at
  // once rather than copied, the rest is gathered in the buffer. Either all
  // of `bytes` is taken or, on a failure, none of it.
  Status Add(std::string_view bytes) {
    if (buffer.size() >= kBlock || bytes.size() >= kBlock) {
      if (Status s = Flush(); !s.ok()) return s;
    }
    if (bytes.size() >= kBlock) {
      if (Status s = file->WriteAt(offset, bytes.data(), bytes.size()); !s.ok()) return s;
      offset += bytes.size();
      return Status::Ok();
    }
    buffer.append(bytes);
    return Status::Ok();
  }
  // Writes the buffer; what could not be written stays in it.
  Status Flush() {
    if (buffer.empty()) return Status::Ok();
    if (Status s = file->WriteAt(offset, buffer.data(), buffer.size()); !s.ok()) return s;
    offset += buffer.size();
    buffer.clear();
    return Status::Ok();
  }
};

OutputChannels::OutputChannels(FileSystem& fs, Failures& failures) : fs_(fs), failures_(failures) {}

OutputChannels::~OutputChannels() {
  // Files still open at the end of the program are closed as on a reset;
  // the run is over, so a failing write can no longer be reported.
  if (alternate_) {
    alternate_->buffer.push_back(dbf::kEndOfFile);
    alternate_->Flush().IgnoreError();
  }
  if (printer_) printer_->Flush().IgnoreError();
}

void OutputChannels::Write(std::unique_ptr<Capture>& capture, std::string_view a,
                           std::string_view b) {
  // Nothing more goes to a file that could not be written: the capture is
  // back only once the write has gone through.
  std::unique_ptr<Capture> open = std::move(capture);
  for (std::string_view part : {a, b}) {
    if (!failures_.Guard([&] { return open->Add(part); })) return;
  }
  capture = std::move(open);
}

bool OutputChannels::Close(std::unique_ptr<Capture>& capture) {
  std::unique_ptr<Capture> closing = std::move(capture);
  return failures_.Guard([&] { return closing->Flush(); });
}

void OutputChannels::LineOut(std::string_view text) {
  if (echo_ && screen_) screen_->ScreenLine(text);
  if (alternate_on_ && alternate_) Write(alternate_, "\r\n", text);
  if (printer_on_ && printer_) Write(printer_, "\r\n", text);
}

std::unique_ptr<OutputChannels::Capture> OutputChannels::OpenCapture(std::string name,
                                                                     bool additive,
                                                                     bool alternate) {
  name = WithDefaultExtension(name, alternate ? ".txt" : ".prn");
  auto cap = std::make_unique<Capture>();
  auto open = [&]() -> Status {
    cap->offset = 0;
    if (!additive || !fs_.Exists(name)) return fs_.Create(name, &cap->file);
    if (Status s = fs_.Open(name, true, &cap->file); !s.ok()) return s;
    if (Status s = cap->file->Size(&cap->offset); !s.ok()) return s.As(FailureKind::kOpen);
    if (alternate && cap->offset > 0) {
      // The next write overwrites the 0x1A the file was closed with.
      char last = 0;
      size_t got = 0;
      if (Status s = cap->file->ReadAt(cap->offset - 1, &last, 1, &got); !s.ok()) {
        return s.As(FailureKind::kOpen);
      }
      if (got == 1 && last == dbf::kEndOfFile) --cap->offset;
    }
    return Status::Ok();
  };
  if (!failures_.Guard(open)) return nullptr;
  return cap;
}

void OutputChannels::SetAlternateFile(std::string_view name, bool additive) {
  if (alternate_) {
    Write(alternate_, std::string_view(&dbf::kEndOfFile, 1), {});
    if (alternate_) Close(alternate_);
  }
  if (!name.empty()) alternate_ = OpenCapture(std::string(name), additive, true);
}

void OutputChannels::SetPrinterFile(std::string_view name, bool additive) {
  if (printer_) Close(printer_);
  if (!name.empty()) printer_ = OpenCapture(std::string(name), additive, false);
}

void OutputChannels::EndAlternate() {
  alternate_on_ = false;
  SetAlternateFile("");
}

}  // namespace bib
