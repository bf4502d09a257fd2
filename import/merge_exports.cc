#include "import/merge_exports.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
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

std::string Named(const std::string& name) { return MergeInputName(name); }

// The encoding of an input as its first bytes show it.
struct Encoding {
  bool utf16 = false;
  bool big_endian = false;
  size_t skip = 0;  // bytes of a UTF-16 mark the decoder does not get
};

// FF FE or FE FF: UTF-16 with its mark, which the decoder turns into the
// UTF-8 mark (taken off with that of a UTF-8 input). Without a mark, an
// export saved as UTF-16 starts with two ASCII characters (the tags FN or
// PT, or a line end), each a byte and a zero byte; UTF-8 text never holds a
// zero byte there.
Encoding EncodingOf(std::string_view head) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(head[i]); };
  Encoding e;
  if (head.size() >= 2 && byte(0) == 0xFF && byte(1) == 0xFE) return {true, false, 0};
  if (head.size() >= 2 && byte(0) == 0xFE && byte(1) == 0xFF) return {true, true, 0};
  if (head.size() < 4) return e;
  auto ascii = [](unsigned char c) { return c != 0 && c < 0x80; };
  if (ascii(byte(0)) && byte(1) == 0 && ascii(byte(2)) && byte(3) == 0) return {true, false, 0};
  if (byte(0) == 0 && ascii(byte(1)) && byte(2) == 0 && ascii(byte(3))) return {true, true, 0};
  return e;
}

// The lines of one export as UTF-8, without their line ends (CR LF, LF or a
// lone CR), read once from front to back in blocks. The byte-order mark is
// taken off the front.
class ExportLines {
 public:
  // Opens the file and reads its first block; an errno value, 0 when it can
  // be read.
  int Open(FileSystem& fs, const std::string& name) {
    if (int err = fs.OpenSequential(name, &file_).os_code()) return err;
    uint64_t size = 0;
    reopenable_ = file_->Size(&size).ok();
    // The first bytes, enough to tell the encoding (a pipe may give fewer
    // at a time).
    std::string head;
    while (head.size() < 4 && !ended_) head += ReadRaw();
    if (error_ != 0) return error_;
    const Encoding e = EncodingOf(head);
    if (e.utf16) utf16_.emplace(e.big_endian);
    // A UTF-16 input with its mark has one in its UTF-8 form; that, like
    // the mark of a UTF-8 input, is taken off here, for the merge writes
    // one mark at most.
    Decode(head);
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
        if (!Fill()) return any && Counted();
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
  // The number of the line Next gave last, from 1.
  long line_number() const { return lines_; }
  // A file that can be opened and read again (not a pipe).
  bool reopenable() const { return reopenable_; }

 private:
  bool Counted() {
    ++lines_;
    return true;
  }
  bool Ended(const char* line_end) {
    if (first_line_end_.empty()) first_line_end_ = line_end;
    return Counted();
  }

  // The next block of the file as it is; empty at its end or at a read
  // error.
  std::string ReadRaw() {
    if (ended_) return {};
    std::string raw(kBlockSize, '\0');
    size_t got = 0;
    if (int err = file_->ReadAt(offset_, raw.data(), raw.size(), &got).os_code()) {
      error_ = err;
      ended_ = true;
      return {};
    }
    offset_ += got;
    raw.resize(got);
    if (got == 0) ended_ = true;
    return raw;
  }

  void Decode(std::string_view raw) {
    if (utf16_) {
      utf16_->Feed(raw, buf_);
      if (ended_ && error_ == 0) utf16_->Finish(buf_);
    } else {
      buf_ += raw;
    }
  }

  // Drops what has been read and appends the next block (decoded when the
  // input is UTF-16); false when nothing more comes.
  bool Fill() {
    buf_.erase(0, pos_);
    pos_ = 0;
    const size_t before = buf_.size();
    while (buf_.size() == before && !ended_) Decode(ReadRaw());
    return buf_.size() > before;
  }

  std::unique_ptr<File> file_;
  std::optional<Utf16Decoder> utf16_;
  bool has_mark_ = false;
  bool reopenable_ = false;
  std::string buf_;
  size_t pos_ = 0;
  uint64_t offset_ = 0;
  bool ended_ = false;
  int error_ = 0;
  long lines_ = 0;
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
  // An input that cannot be read again (a pipe): its reader, at the first
  // record, whose PT line is `first_line`.
  std::unique_ptr<ExportLines> kept;
  std::string first_line;
};

Survey SurveyInput(FileSystem& fs, const std::string& name) {
  Survey s;
  auto in = std::make_unique<ExportLines>();
  if ((s.error = in->Open(fs, name)) != 0) return s;
  std::string line;
  while (in->Next(line)) {
    if (Tagged(line, "PT")) {
      s.has_record = true;
      s.first_line = line;
      break;
    }
    if (Tagged(line, "FN") || Tagged(line, "VR")) s.header.push_back(line);
  }
  s.error = in->error();
  s.has_mark = in->has_mark();
  s.line_end = in->first_line_end().empty() ? "\r\n" : in->first_line_end();
  if (!in->reopenable()) s.kept = std::move(in);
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

std::string MergeInputName(const std::string& name) {
  return name == "-" ? "standard input" : "'" + name + "'";
}

MergeResult MergeExports(FileSystem& fs, const std::vector<std::string>& inputs, File& output,
                         const std::function<int()>& interrupted) {
  MergeResult result;
  using Outcome = MergeResult::Outcome;
  auto stopped = [&] {
    if (!interrupted) return false;
    result.signal = interrupted();
    return result.signal != 0;
  };
  auto refuse = [&](Outcome outcome, std::string message) {
    if (stopped()) {
      result.outcome = Outcome::kInterrupted;
      result.message = "interrupted";
      return result;
    }
    result.outcome = outcome;
    result.message = std::move(message);
    return result;
  };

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

  const std::string& eol = surveys.front().line_end;
  Writer out(output);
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
  bool has_end = false;  // the record's ER line came
  long first_line = 0;   // the record's PT line, from 1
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
  auto take = [&](const std::string& line, long number) {
    if (Tagged(line, "PT")) {
      end_record();
      in_record = true;
      has_end = false;
      first_line = number;
      record.clear();
      ut.clear();
    } else if (!in_record) {
      return;  // a header, or what follows an EF line
    } else if (Tagged(line, "EF")) {
      end_record();
      return;
    } else if (Tagged(line, "ER")) {
      has_end = true;
    } else if (ut.empty() && Tagged(line, "UT")) {
      ut = UtValue(line);
    }
    record += line;
    record += eol;
  };
  for (size_t i = 0; i < inputs.size(); ++i) {
    const std::string& name = inputs[i];
    ++result.files;
    std::unique_ptr<ExportLines> in = std::move(surveys[i].kept);
    int err = 0;
    if (in) {
      take(surveys[i].first_line, in->line_number());
    } else {
      in = std::make_unique<ExportLines>();
      err = in->Open(fs, name);
    }
    while (err == 0 && in->Next(line)) {
      if (Tagged(line, "PT") && stopped()) break;
      take(line, in->line_number());
    }
    if (err == 0) err = in->error();
    if (stopped()) return refuse(Outcome::kInterrupted, "");
    if (err != 0) {
      return refuse(Outcome::kBadInput, "cannot read " + Named(name) + ": " + std::strerror(err));
    }
    if (in_record && !has_end) {
      // The input ends inside this record: a download that stopped.
      in_record = false;
      ++result.records_read;
      ++result.cut_records;
      result.warnings.push_back(
          Named(name) + " ends inside a record (no ER line before its end): " +
          "the record from line " + std::to_string(first_line) + " is left out");
    }
    end_record();
  }
  if (result.records_written == 0) {
    // Every record was cut off: an export without a record is no export
    // (merge itself would refuse it as an input), so nothing is written.
    return refuse(Outcome::kBadInput,
                  "no whole record: every record of the inputs ends "
                  "before its ER line; nothing written");
  }
  out.Write("EF");
  out.Write(eol);
  out.Flush();
  if (out.error() != 0) {
    result.os_error = out.error();
    return refuse(Outcome::kWriteFailed, std::strerror(out.error()));
  }
  return result;
}

}  // namespace bib
