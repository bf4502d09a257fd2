#include <unistd.h>

#include <cerrno>

#include "driver/front_end.h"

namespace bib {

namespace {

class ScriptedFrontEnd : public FrontEnd, public KeySource {
 public:
  ScriptedFrontEnd(int in_fd, FILE* out) : fd_(in_fd), out_(out) {}

  KeySource& keys() override { return *this; }
  Display* display() override { return nullptr; }

  std::optional<int> NextKey() override {
    if (pos_ == len_) {
      if (at_end_) return std::nullopt;
      ssize_t n;
      do {
        n = ::read(fd_, buf_, sizeof buf_);
      } while (n < 0 && errno == EINTR);
      if (n <= 0) {
        at_end_ = true;
        return std::nullopt;
      }
      pos_ = 0;
      len_ = static_cast<size_t>(n);
    }
    return ScriptKey(buf_[pos_++]);
  }

  void Finish(const VirtualScreen& screen) override {
    std::string text = screen.Dump(::isatty(::fileno(out_)) != 0);
    std::fwrite(text.data(), 1, text.size(), out_);
    std::fflush(out_);
  }

 private:
  int fd_;
  FILE* out_;
  unsigned char buf_[4096];
  size_t pos_ = 0;
  size_t len_ = 0;
  bool at_end_ = false;
};

}  // namespace

std::unique_ptr<FrontEnd> MakeScriptedFrontEnd(int in_fd, FILE* out) {
  return std::make_unique<ScriptedFrontEnd>(in_fd, out);
}

}  // namespace bib
