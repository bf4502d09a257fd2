// Fuzz target: merging exports (import/merge_exports.h), checked against
// the rules the README gives for merge:
//
// - an input without a PT line is refused and nothing is written;
// - every record written is a record of an input, whole, with its lines as
//   they were (only the line ends made those of the first input);
// - a record whose input ends inside it (no ER, no EF) is left out;
// - no UT is written twice; records without a UT are all kept;
// - records read = written + duplicates dropped + cut records left out;
// - the merged export, merged again on its own, gives the same bytes.
//
// The expected output is worked out here independently of the merge for
// inputs in UTF-8; for an input in UTF-16 the counts, the UTs and the
// second merge are checked.
//
// Input: the first byte says which inputs are read as from a pipe (bit i
// for input i: one that cannot be read twice); the rest is up to four
// inputs, each ended by the two bytes F5 F5 (never in UTF-8 text).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_run.h"
#include "import/merge_exports.h"
#include "tablestore/file_system.h"

namespace {

bib::fuzz::ScratchFolder& Folder() {
  static bib::fuzz::ScratchFolder folder;
  return folder;
}

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "merge rule broken: %s\n", what);
    std::abort();
  }
}

// A file that reads as a pipe does: front to back, its size unknown.
class PipeFile : public bib::File {
 public:
  explicit PipeFile(std::unique_ptr<bib::File> file)
      : bib::File(file->name()), file_(std::move(file)) {}
  bib::Status ReadAt(uint64_t offset, void* buf, size_t n, size_t* got) override {
    return file_->ReadAt(offset, buf, n < 7 ? n : 7, got);  // short reads, as a pipe gives
  }
  bib::Status WriteAt(uint64_t, const void*, size_t, size_t*) override {
    return bib::Status::Failure(bib::FailureKind::kWrite, name(), 29);
  }
  bib::Status Truncate(uint64_t) override {
    return bib::Status::Failure(bib::FailureKind::kWrite, name(), 29);
  }
  bib::Status Size(uint64_t*) override {
    return bib::Status::Failure(bib::FailureKind::kRead, name(), 29);  // ESPIPE
  }

 private:
  std::unique_ptr<bib::File> file_;
};

// The scratch folder, in which a name starting with "pipe" reads as a pipe.
class WithPipes : public bib::FileSystemWrapper {
 public:
  using FileSystemWrapper::FileSystemWrapper;
  bib::Status OpenSequential(const std::string& name, std::unique_ptr<bib::File>* out) override {
    bib::Status s = base_.OpenSequential(name, out);
    if (s.ok() && name.starts_with("pipe")) *out = std::make_unique<PipeFile>(std::move(*out));
    return s;
  }
};

bool Tagged(std::string_view line, std::string_view tag) {
  return line.starts_with(tag) && (line.size() == tag.size() || line[tag.size()] == ' ');
}

std::string UtOf(std::string_view line) {
  std::string_view v = line.substr(2);
  while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
  while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
  return std::string(v);
}

// An input as the README describes an export: its lines (the mark taken
// off), the line end of its first line, the header, the records.
struct Record {
  std::vector<std::string> lines;
  std::string ut;
  bool cut = false;
};
struct Export {
  bool mark = false;
  std::string first_end;
  bool has_pt = false;
  std::vector<std::string> header;
  std::vector<Record> records;
};

Export Read(std::string_view bytes) {
  Export e;
  if (bytes.starts_with("\xEF\xBB\xBF")) {
    e.mark = true;
    bytes.remove_prefix(3);
  }
  std::vector<std::string> lines;
  size_t i = 0;
  while (i < bytes.size()) {
    size_t end = bytes.find_first_of("\r\n", i);
    if (end == std::string_view::npos) {
      lines.emplace_back(bytes.substr(i));
      break;
    }
    lines.emplace_back(bytes.substr(i, end - i));
    size_t width = bytes.substr(end).starts_with("\r\n") ? 2 : 1;
    if (e.first_end.empty()) e.first_end = std::string(bytes.substr(end, width));
    i = end + width;
  }
  Record* open = nullptr;
  bool ended = false;  // the open record's ER line came
  for (const std::string& line : lines) {
    if (Tagged(line, "PT")) {
      e.has_pt = true;
      e.records.emplace_back();
      open = &e.records.back();
      ended = false;
    } else if (!open) {
      if (!e.has_pt && (Tagged(line, "FN") || Tagged(line, "VR"))) e.header.push_back(line);
      continue;
    } else if (Tagged(line, "EF")) {
      open = nullptr;
      continue;
    }
    if (Tagged(line, "ER")) ended = true;
    if (open->ut.empty() && Tagged(line, "UT")) open->ut = UtOf(line);
    open->lines.push_back(line);
  }
  if (open && !ended) open->cut = true;
  return e;
}

bool Utf16(std::string_view b) {
  auto at = [&](size_t i) { return static_cast<unsigned char>(b[i]); };
  auto ascii = [](unsigned char c) { return c != 0 && c < 0x80; };
  if (b.size() >= 2 && ((at(0) == 0xFF && at(1) == 0xFE) || (at(0) == 0xFE && at(1) == 0xFF)))
    return true;
  return b.size() >= 4 && ((ascii(at(0)) && at(1) == 0 && ascii(at(2)) && at(3) == 0) ||
                           (at(0) == 0 && ascii(at(1)) && at(2) == 0 && ascii(at(3))));
}

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void Write(const std::string& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bib::MergeResult Merge(bib::FileSystem& fs, const std::vector<std::string>& inputs,
                       const std::string& output) {
  std::unique_ptr<bib::File> out;
  if (!fs.Create(output, &out).ok()) std::abort();
  return bib::MergeExports(fs, inputs, *out);
}

// What the merge must write for inputs in UTF-8, and its counts.
std::string Expected(const std::vector<Export>& exports, bib::MergeResult& counts) {
  const std::string eol = exports.front().first_end.empty() ? "\r\n" : exports.front().first_end;
  std::string out = exports.front().mark ? "\xEF\xBB\xBF" : "";
  for (const Export& e : exports) {
    if (e.header.empty()) continue;
    for (const std::string& h : e.header) out += h + eol;
    break;
  }
  std::set<std::string> uts;
  for (const Export& e : exports) {
    for (const Record& r : e.records) {
      ++counts.records_read;
      if (r.cut) {
        ++counts.cut_records;
      } else if (!r.ut.empty() && !uts.insert(r.ut).second) {
        ++counts.duplicates;
      } else {
        ++counts.records_written;
        for (const std::string& line : r.lines) out += line + eol;
      }
    }
  }
  return out + "EF" + eol;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const unsigned piped = data[0];
  std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::vector<std::string_view> contents;
  while (!rest.empty() && contents.size() < 4) {
    size_t end = contents.size() == 3 ? std::string_view::npos : rest.find("\xF5\xF5");
    contents.push_back(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 2);
  }
  if (contents.empty()) return 0;

  bib::fuzz::ScratchFolder& folder = Folder();
  folder.Empty();
  bib::PosixFileSystem posix(folder.path());
  WithPipes fs(posix);
  std::vector<std::string> names;
  bool any_utf16 = false;
  std::vector<Export> exports;
  for (size_t i = 0; i < contents.size(); ++i) {
    names.push_back(((piped >> i & 1) ? "pipe" : "file") + std::to_string(i) + ".txt");
    Write(folder.path() + "/" + names.back(), contents[i]);
    any_utf16 = any_utf16 || Utf16(contents[i]);
    exports.push_back(Read(contents[i]));
  }

  const bib::MergeResult r = Merge(fs, names, "merged.txt");
  const std::string merged = Slurp(folder.path() + "/merged.txt");
  if (r.outcome != bib::MergeResult::Outcome::kMerged) {
    Check(r.outcome == bib::MergeResult::Outcome::kBadInput, "only a bad input fails");
    Check(merged.empty(), "a refused merge writes nothing");
    if (!any_utf16) {
      bool no_pt = false;
      for (const Export& e : exports) no_pt = no_pt || !e.has_pt;
      bool whole = false;  // a record with its ER line
      for (const Export& e : exports)
        for (const Record& rec : e.records) whole = whole || !rec.cut;
      Check(no_pt || !whole, "refused only for an input without a PT line or no whole record");
    }
    return 0;
  }
  Check(r.files == static_cast<long>(names.size()), "every input counted");
  Check(r.records_read == r.records_written + r.duplicates + r.cut_records, "counts add up");
  Check(r.warnings.size() == static_cast<size_t>(r.cut_records), "a warning per cut record");

  const Export out = Read(merged);
  std::set<std::string> uts;
  long records = 0;
  for (const Record& rec : out.records) {
    ++records;
    Check(!rec.cut, "no cut record written");
    Check(rec.ut.empty() || uts.insert(rec.ut).second, "no UT written twice");
  }
  Check(records == r.records_written, "records written as counted");

  if (!any_utf16) {
    bib::MergeResult counts;
    const std::string expected = Expected(exports, counts);
    Check(merged == expected, "the records kept, whole, in order");
    Check(counts.records_read == r.records_read && counts.duplicates == r.duplicates &&
              counts.cut_records == r.cut_records,
          "counts as the rules give them");
  }

  Check(r.records_written > 0, "a merge writes at least one record");
  // The merged export merged again on its own: the same bytes, nothing
  // dropped.
  const bib::MergeResult again = Merge(fs, {"merged.txt"}, "again.txt");
  Check(again.outcome == bib::MergeResult::Outcome::kMerged, "the merged export merges");
  Check(
      again.records_written == r.records_written && again.duplicates == 0 && again.cut_records == 0,
      "the merged export re-read gives the same records");
  Check(Slurp(folder.path() + "/again.txt") == merged, "merging the merged export changes nothing");
  return 0;
}
