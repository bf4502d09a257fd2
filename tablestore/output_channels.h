// Line output and the channels that receive it.
//
// Line output writes CR LF and then the text to every active channel: the
// screen (while screen echo is on), the alternate file (switch on and a file
// open) and the printer file (likewise). Capture files therefore begin with
// CR LF and end with the last text, or with CR LF after an empty line output.
// Closing an alternate file appends one 0x1A; a printer file gets nothing.
// A write to a capture file that does not complete is the write failure.
//
// The network files, the category vector, the batch file and the abstracts
// capture are all written this way.
#ifndef BIBCOUPLE_TABLESTORE_OUTPUT_CHANNELS_H_
#define BIBCOUPLE_TABLESTORE_OUTPUT_CHANNELS_H_

#include <memory>
#include <string>
#include <string_view>

#include "tablestore/failure.h"
#include "tablestore/file_system.h"

namespace bib {

// The screen side of line output (the console).
class ScreenSink {
 public:
  virtual ~ScreenSink() = default;
  // Moves to column 0 of the next row (scrolling at the bottom) and writes text.
  virtual void ScreenLine(std::string_view text) = 0;
};

class OutputChannels {
 public:
  OutputChannels(FileSystem& fs, Failures& failures);
  ~OutputChannels();
  OutputChannels(const OutputChannels&) = delete;
  OutputChannels& operator=(const OutputChannels&) = delete;

  void set_screen(ScreenSink* screen) { screen_ = screen; }

  // CR LF, then the text, to every active channel.
  void LineOut(std::string_view text);

  void SetEcho(bool on) { echo_ = on; }
  bool echo() const { return echo_; }

  // Closes the current alternate file (writing 0x1A to it), then opens `name`
  // (".txt" added when it has no extension) unless the name is empty. A file
  // that cannot be created gives the create failure; after Default no file is
  // open on the channel.
  void SetAlternateFile(std::string_view name, bool additive = false);
  void SetAlternate(bool on) { alternate_on_ = on; }
  // Closes the current printer file (nothing appended), then opens `name`
  // (".prn" added when it has no extension) unless the name is empty.
  void SetPrinterFile(std::string_view name, bool additive = false);
  void SetPrinter(bool on) { printer_on_ = on; }

  // Stage reset: alternate switch off, alternate file closed with its 0x1A.
  void EndAlternate();

  bool alternate_open() const { return alternate_ != nullptr; }
  bool printer_open() const { return printer_ != nullptr; }

 private:
  struct Capture;
  std::unique_ptr<Capture> OpenCapture(std::string name, bool additive, bool alternate);
  // Writes `a` and then `b` to the capture file; after a write failure the
  // file is closed.
  void Write(std::unique_ptr<Capture>& capture, std::string_view a, std::string_view b);
  // Writes what the capture file still gathers and closes it.
  bool Close(std::unique_ptr<Capture>& capture);

  FileSystem& fs_;
  Failures& failures_;
  ScreenSink* screen_ = nullptr;
  bool echo_ = true;
  bool alternate_on_ = false;
  bool printer_on_ = false;
  std::unique_ptr<Capture> alternate_;
  std::unique_ptr<Capture> printer_;
};

}  // namespace bib

#endif  // BIBCOUPLE_TABLESTORE_OUTPUT_CHANNELS_H_
