/*
 * Two front ends that draw no full screen, each handing out itself as the key source. The scripted
 * one turns bytes read from a descriptor into keys and has no display; the batch one gives no keys
 * and shows at most a status line. Both print the screen only in Finish. Neither closes the
 * descriptor or streams it is given, so these must stay open until Finish is done.
 */
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "driver/front_end.h"
#include "driver/stop_signals.h"

namespace bib {

namespace {

// The last screen as plain text; bytes outside printable ASCII as '?' on a
// terminal. Returns 0 or the errno value of a failed write.
int PrintScreen(const VirtualScreen& screen, FILE* out) {
  std::string text = screen.Dump(::isatty(::fileno(out)) != 0);
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), out) == text.size() && std::fflush(out) == 0)
    return 0;
  // A short write that leaves errno at 0 must not return 0, which means success.
  return errno != 0 ? errno : EIO;
}

class ScriptedFrontEnd : public FrontEnd, public KeySource {
 public:
  ScriptedFrontEnd(int in_fd, FILE* out) : fd_(in_fd), out_(out) {}

  KeySource& keys() override { return *this; }
  Display* display() override { return nullptr; }

  std::optional<int> NextKey() override {
    if (pos_ == len_) {
      if (at_end_) return std::nullopt;
      ssize_t n;
      // An interrupted read is repeated unless a stop signal caused it; then the keys end here.
      do {
        n = ::read(fd_, buf_, sizeof buf_);
      } while (n < 0 && errno == EINTR && !StopSignal());
      if (n <= 0) {
        // A failed read counts as the end of input too, and the end is final: later calls do not
        // read again.
        at_end_ = true;
        return std::nullopt;
      }
      pos_ = 0;
      len_ = static_cast<size_t>(n);
    }
    return ScriptKey(buf_[pos_++]);
  }

  int Finish(const VirtualScreen& screen) override { return PrintScreen(screen, out_); }

 private:
  int fd_;
  FILE* out_;
  unsigned char buf_[4096];
  size_t pos_ = 0;
  size_t len_ = 0;
  bool at_end_ = false;
};

class BatchFrontEnd : public FrontEnd, public KeySource, public Display {
 public:
  BatchFrontEnd(FILE* out, FILE* progress) : out_(out), progress_(progress) {}

  KeySource& keys() override { return *this; }
  // ShowStatus writes to progress_ unchecked, so without that stream there is no display.
  Display* display() override { return progress_ ? this : nullptr; }

  std::optional<int> NextKey() override { return std::nullopt; }

  void Show(const VirtualScreen&, bool) override {}

  // One line, rewritten in place after a carriage return and padded with
  // blanks over a longer text before it; at most every tenth of a second.
  void ShowStatus(std::string_view text) override {
    const auto now = Clock::now();
    if (now - last_status_ < kRedraw) return;
    last_status_ = now;
    std::string line = "\r";
    for (char c : text) line.push_back(ShownByte(static_cast<unsigned char>(c)));
    // After a text of 12 bytes, one of 9 gets 3 blanks.
    if (text.size() < status_width_) line.append(status_width_ - text.size(), ' ');
    status_width_ = text.size();
    std::fwrite(line.data(), 1, line.size(), progress_);
    std::fflush(progress_);
  }

  void ClearStatus() override {
    if (status_width_ == 0) return;
    std::string line = "\r" + std::string(status_width_, ' ') + "\r";
    std::fwrite(line.data(), 1, line.size(), progress_);
    std::fflush(progress_);
    status_width_ = 0;
    // Lets the next status appear without waiting out kRedraw.
    last_status_ = {};
  }

  int Finish(const VirtualScreen& screen) override {
    // Must come before the screen, which could otherwise start on the status line.
    if (progress_) ClearStatus();
    return PrintScreen(screen, out_);
  }

 private:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kRedraw{100};

  FILE* out_;
  FILE* progress_;
  size_t status_width_ = 0;
  Clock::time_point last_status_{};
};

}  // namespace

std::unique_ptr<FrontEnd> MakeScriptedFrontEnd(int in_fd, FILE* out) {
  return std::make_unique<ScriptedFrontEnd>(in_fd, out);
}

std::unique_ptr<FrontEnd> MakeBatchFrontEnd(FILE* out, FILE* progress) {
  return std::make_unique<BatchFrontEnd>(out, progress);
}

}  // namespace bib
