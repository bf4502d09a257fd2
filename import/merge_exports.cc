#include "import/merge_exports.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "import/prepare_input.h"

namespace bib {

namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr size_t kBlockSize = 1 << 16;

std::string Named(const std::string& name) { return "'" + name + "'"; }

// The lines of one export as UTF-8, without their line ends (CR LF, LF or a
// lone CR), read in blocks. The byte-order mark is taken off the front.
class ExportLines {
 public:
  // Opens the file; an errno value, 0 when it can be read.
  int Open(FileSystem& fs, const std::string& name) {
    if (int err = fs.Open(name, false, &file_).os_code()) return err;
    unsigned char mark[2] = {0, 0};
    size_t got = 0;
    if (int err = file_->ReadAt(0, mark, 2, &got).os_code()) return err;
    if (got == 2 && mark[0] == 0xFF && mark[1] == 0xFE) utf16_.emplace(/*big_endian=*/false);
    if (got == 2 && mark[0] == 0xFE && mark[1] == 0xFF) utf16_.emplace(/*big_endian=*/true);
    // A UTF-16 input has its mark, whether its UTF-8 form begins with the
    // mark's EF BB BF or not; that, like the mark of a UTF-8 input, is taken
    // off here, for the merge writes one mark at most.
    has_mark_ = utf16_.has_value();
    while (buf_.size() < kUtf8Mark.size() && Fill()) {
    }
    if (std::string_view(buf_).starts_with(kUtf8Mark)) {
      has_mark_ = true;
      pos_ = kUtf8Mark.size();
    }
    return error_;
  }

  // The next line; false at the end of the input or at a read error.
  bool Next(std::string& line) {
    line.clear();
    bool any = false;
    for (;;) {
      const size_t end = buf_.find_first_of("\r\n", pos_);
      if (end == std::string::npos) {
        any = any || pos_ < buf_.size();
        line.append(buf_, pos_);
        pos_ = buf_.size();
        if (!Fill()) return any;
        continue;
      }
      line.append(buf_, pos_, end - pos_);
      pos_ = end + 1;
      if (buf_[end] == '\n') return Ended("\n");
      // A CR: with an LF after it, in this block or the next, one line end.
      if (pos_ == buf_.size() && !Fill()) return Ended("\r");
      if (buf_[pos_] != '\n') return Ended("\r");
      ++pos_;
      return Ended("\r\n");
    }
  }

  bool has_mark() const { return has_mark_; }
  // The end of the first line; empty when no line has ended.
  const std::string& first_line_end() const { return first_line_end_; }
  int error() const { return error_; }

 private:
  bool Ended(const char* line_end) {
    if (first_line_end_.empty()) first_line_end_ = line_end;
    return true;
  }

  // Drops what has been read and appends the next block (decoded when the
  // input is UTF-16); false when nothing more comes.
  bool Fill() {
    buf_.erase(0, pos_);
    pos_ = 0;
    const size_t before = buf_.size();
    while (buf_.size() == before && !ended_) {
      raw_.resize(kBlockSize);
      size_t got = 0;
      if (int err = file_->ReadAt(offset_, raw_.data(), raw_.size(), &got).os_code()) {
        error_ = err;
        ended_ = true;
      } else if (got == 0) {
        ended_ = true;
        if (utf16_) utf16_->Finish(buf_);
      } else {
        offset_ += got;
        raw_.resize(got);
        if (utf16_) {
          utf16_->Feed(raw_, buf_);
        } else {
          buf_ += raw_;
        }
      }
    }
    return buf_.size() > before;
  }

  std::unique_ptr<File> file_;
  std::optional<Utf16Decoder> utf16_;
  bool has_mark_ = false;
  std::string raw_;
  std::string buf_;
  size_t pos_ = 0;
  uint64_t offset_ = 0;
  bool ended_ = false;
  int error_ = 0;
  std::string first_line_end_;
};

// Whether the line carries the two-letter tag: the tag alone, or followed
// by a blank.
bool Tagged(std::string_view line, std::string_view tag) {
  return line.starts_with(tag) && (line.size() == tag.size() || line[tag.size()] == ' ');
}

// The value of a UT line without the blanks around it.
std::string_view UtValue(std::string_view line) {
  std::string_view v = line.substr(std::min<size_t>(line.size(), 2));
  while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
  while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
  return v;
}

// What is known of an input before anything is written.
struct Survey {
  int error = 0;
  bool has_record = false;
  bool has_mark = false;
  std::string line_end;
  std::vector<std::string> header;  // its FN and VR lines before the first record
};

Survey SurveyInput(FileSystem& fs, const std::string& name) {
  Survey s;
  ExportLines in;
  if ((s.error = in.Open(fs, name)) != 0) return s;
  std::string line;
  while (in.Next(line)) {
    if (Tagged(line, "PT")) {
      s.has_record = true;
      break;
    }
    if (Tagged(line, "FN") || Tagged(line, "VR")) s.header.push_back(line);
  }
  s.error = in.error();
  s.has_mark = in.has_mark();
  s.line_end = in.first_line_end().empty() ? "\r\n" : in.first_line_end();
  return s;
}

// Writes the output front to back through a block buffer; the first failed
// write is kept and ends the writing.
class Writer {
 public:
  explicit Writer(File& file) : file_(file) {}
  void Write(std::string_view bytes) {
    buffer_ += bytes;
    if (buffer_.size() >= kBlockSize) Flush();
  }
  void Flush() {
    if (error_ == 0 && !buffer_.empty()) {
      error_ = file_.WriteAt(offset_, buffer_.data(), buffer_.size()).os_code();
      offset_ += buffer_.size();
    }
    buffer_.clear();
  }
  int error() const { return error_; }

 private:
  File& file_;
  std::string buffer_;
  uint64_t offset_ = 0;
  int error_ = 0;
};

}  // namespace

MergeResult MergeExports(FileSystem& fs, const std::vector<std::string>& inputs,
                         const std::string& output) {
  MergeResult result;
  auto refuse = [&result](MergeResult::Outcome outcome, std::string message) {
    result.outcome = outcome;
    result.message = std::move(message);
    return result;
  };
  using Outcome = MergeResult::Outcome;
  if (fs.Exists(output)) {
    return refuse(Outcome::kBadInput, Named(output) + " exists already; merge writes a new file");
  }

  std::vector<Survey> surveys;
  std::string not_exports;
  for (const std::string& name : inputs) {
    surveys.push_back(SurveyInput(fs, name));
    if (surveys.back().error != 0) {
      return refuse(Outcome::kBadInput,
                    "cannot read " + Named(name) + ": " + std::strerror(surveys.back().error));
    }
    if (!surveys.back().has_record) {
      not_exports += (not_exports.empty() ? "" : ", ") + Named(name);
    }
  }
  if (!not_exports.empty()) {
    return refuse(Outcome::kBadInput,
                  "not a Web of Science export (no PT line): " + not_exports + "; nothing written");
  }

  std::unique_ptr<File> file;
  if (int err = fs.CreateNew(output, &file).os_code()) {
    return refuse(Outcome::kBadInput,
                  err == EEXIST ? Named(output) + " exists already; merge writes a new file"
                                : "cannot create " + Named(output) + ": " + std::strerror(err));
  }
  const std::string& eol = surveys.front().line_end;
  Writer out(*file);
  if (surveys.front().has_mark) out.Write(kUtf8Mark);
  for (const Survey& s : surveys) {
    if (!s.header.empty()) {
      for (const std::string& h : s.header) {
        out.Write(h);
        out.Write(eol);
      }
      break;
    }
  }

  std::unordered_set<std::string> written;
  std::string record, ut, line;
  bool in_record = false;
  auto end_record = [&] {
    if (!in_record) return;
    in_record = false;
    ++result.records_read;
    if (!ut.empty() && !written.insert(ut).second) {
      ++result.duplicates;
      return;
    }
    out.Write(record);
    ++result.records_written;
  };
  for (const std::string& name : inputs) {
    ++result.files;
    ExportLines in;
    int err = in.Open(fs, name);
    while (err == 0 && in.Next(line)) {
      if (Tagged(line, "PT")) {
        end_record();
        in_record = true;
        record.clear();
        ut.clear();
      } else if (!in_record) {
        continue;  // a header, or what follows an EF line
      } else if (Tagged(line, "EF")) {
        end_record();
        continue;
      } else if (ut.empty() && Tagged(line, "UT")) {
        ut = UtValue(line);
      }
      record += line;
      record += eol;
    }
    end_record();
    if (err == 0) err = in.error();
    if (err != 0) {
      file.reset();
      fs.Remove(output).IgnoreError();
      return refuse(Outcome::kBadInput, "cannot read " + Named(name) + ": " + std::strerror(err));
    }
  }
  out.Write("EF");
  out.Write(eol);
  out.Flush();
  if (out.error() != 0) {
    file.reset();
    fs.Remove(output).IgnoreError();
    return refuse(Outcome::kWriteFailed,
                  "cannot write " + Named(output) + ": " + std::strerror(out.error()));
  }
  return result;
}

}  // namespace bib
