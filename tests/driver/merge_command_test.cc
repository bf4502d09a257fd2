// bibcouple merge, through the built program, on exports that bench/gen-wos
// writes while the test runs: what the merged export holds, that a run on
// it has one core row per record kept, and the refusals that write nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/readers/store_view.h"
#include "tests/support/run_binary.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/shell.h"
#include "tests/support/utf16.h"

namespace bib {
namespace {

using testing::BinaryRun;
using testing::RunWithArgs;
using testing::ScratchDir;

const std::string kMark = "\xEF\xBB\xBF";

// An export's lines without their ends, the mark taken off.
std::vector<std::string> Lines(std::string text) {
  if (text.starts_with(kMark)) text.erase(0, kMark.size());
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    if (line.ends_with('\r')) line.pop_back();
    lines.push_back(line);
    at = end + 1;
  }
  return lines;
}

// A gen-wos export: its FN and VR lines and its records (a record's lines
// from its "PT" line to the next record or the "EF" line).
struct Parts {
  std::vector<std::string> header;
  std::vector<std::vector<std::string>> records;
};

Parts Split(const std::string& text) {
  Parts p;
  for (const std::string& line : Lines(text)) {
    if (line.starts_with("PT ")) p.records.emplace_back();
    if (line == "EF") break;
    if (!p.records.empty()) {
      p.records.back().push_back(line);
    } else if (line.starts_with("FN ") || line.starts_with("VR ")) {
      p.header.push_back(line);
    }
  }
  return p;
}

std::string Joined(const std::vector<std::string>& lines, const std::string& eol) {
  std::string text;
  for (const std::string& line : lines) text += line + eol;
  return text;
}

// Where two texts first differ, with a little of each from there; empty
// when they are equal (long texts are not printed whole).
std::string Difference(const std::string& got, const std::string& want) {
  if (got == want) return "";
  size_t at = 0;
  while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
  return "sizes " + std::to_string(got.size()) + " / " + std::to_string(want.size()) +
         ", first difference at byte " + std::to_string(at) + ": got \"" + got.substr(at, 40) +
         "\", want \"" + want.substr(at, 40) + "\"";
}

class MergeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    exports_ = new ScratchDir;
    // A: a header, the mark, CR LF; one record without UT. B: LF, no
    // header, UTs of its own. C: the UTs of A's 30 records and 20 more.
    auto gen = [](const std::string& name, const std::string& options) {
      const std::string path = exports_->PathOf(name);
      testing::Shell r = testing::RunShell("python3 " BIB_SOURCE_DIR "/bench/gen-wos " + options +
                                           " -o " + testing::Quoted(path));
      EXPECT_EQ(r.status, 0) << "bench/gen-wos " << options;
      return exports_->Read(name);
    };
    std::string a = gen("a.txt", "--records 30 --seed 1 --bom --header");
    const std::string ut5 = "UT WOS:000000100000035\r\n";
    a.erase(a.find(ut5), ut5.size());
    exports_->Write("a.txt", a);
    std::string b = gen("b.txt", "--records 20 --seed 2 --lf");
    for (size_t at = 0; (at = b.find("UT WOS:0000001", at)) != std::string::npos;)
      b.replace(at, 14, "UT WOS:0000002");
    exports_->Write("b.txt", b);
    exports_->Write("b16.txt", testing::ToUtf16(b, /*big_endian=*/false));
    exports_->Write("b16be.txt", testing::ToUtf16(b, /*big_endian=*/true));
    gen("c.txt", "--records 50 --seed 3");
    // A CR LF split between two blocks of 64 KiB, and lone CR line ends.
    const std::string head = "PT J\r\nAB ";
    exports_->Write("split.txt", head + std::string(65535 - head.size(), 'x') +
                                     "\r\nUT WOS:1\r\nER\r\n\r\nEF\r\n");
    exports_->Write("cr.txt", "FN Clarivate\rVR 1.0\rPT J\rAU X, Y\rUT WOS:2\rER\r\rEF\r");
  }
  static void TearDownTestSuite() {
    delete exports_;
    exports_ = nullptr;
  }

  static std::string Path(const std::string& name) { return exports_->PathOf(name); }
  static Parts PartsOf(const std::string& name) { return Split(exports_->Read(name)); }

  static ScratchDir* exports_;
};

ScratchDir* MergeTest::exports_ = nullptr;

TEST_F(MergeTest, HeaderOnceRecordsInOrderEachUtOnceEfOnce) {
  const Parts a = PartsOf("a.txt"), b = PartsOf("b.txt"), c = PartsOf("c.txt");
  ASSERT_EQ(a.records.size(), 30u);
  ASSERT_EQ(b.records.size(), 20u);
  ASSERT_EQ(c.records.size(), 50u);
  auto records = [](const Parts& p, size_t from, size_t to) {
    std::vector<std::string> lines;
    for (size_t i = from; i < to; ++i)
      lines.insert(lines.end(), p.records[i].begin(), p.records[i].end());
    return lines;
  };
  const std::string crlf = "\r\n", lf = "\n";
  struct Case {
    std::vector<std::string> inputs;
    std::string expected;
    std::string account;
  } cases[] = {
      // One well-formed export comes out as it went in.
      {{"a.txt"},
       exports_->Read("a.txt"),
       "1 file merged into out.txt: 30 records read, 0 "
       "duplicates dropped, 30 written"},
      {{"split.txt"},
       exports_->Read("split.txt"),
       "1 file merged into out.txt: 1 record read, 0 duplicates dropped, 1 written"},
      {{"cr.txt"},
       exports_->Read("cr.txt"),
       "1 file merged into out.txt: 1 record read, 0 duplicates dropped, 1 written"},
      // C's first 30 records have A's UTs, except the one whose UT A lacks;
      // A again adds only its record without UT. The mark, the header and
      // the line ends of A.
      {{"a.txt", "b.txt", "c.txt", "a.txt"},
       kMark + Joined(a.header, crlf) + Joined(records(a, 0, 30), crlf) +
           Joined(records(b, 0, 20), crlf) + Joined(records(c, 5, 6), crlf) +
           Joined(records(c, 30, 50), crlf) + Joined(records(a, 5, 6), crlf) + "EF\r\n",
       "4 files merged into out.txt: 130 records read, 58 duplicates dropped, 72 written"},
      // B first, without mark or header: no mark, LF; the header of A.
      {{"b.txt", "a.txt"},
       Joined(a.header, lf) + Joined(records(b, 0, 20), lf) + Joined(records(a, 0, 30), lf) +
           "EF\n",
       "2 files merged into out.txt: 50 records read, 0 duplicates dropped, 50 written"},
      // B saved as UTF-16, little- and big-endian: read as UTF-8, with the
      // mark it has in that form, once.
      {{"b16.txt", "b16be.txt", "c.txt"},
       kMark + Joined(c.header, lf) + Joined(records(b, 0, 20), lf) +
           Joined(records(c, 0, 50), lf) + "EF\n",
       "3 files merged into out.txt: 90 records read, 20 duplicates dropped, 70 written"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.inputs.front() + " and " + std::to_string(c.inputs.size() - 1) + " more");
    ScratchDir dir;
    std::vector<std::string> args = {"merge", "-o", "out.txt"};
    for (const std::string& name : c.inputs) args.push_back(Path(name));
    BinaryRun run = RunWithArgs(dir.path(), args);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, c.account + "\n");
    EXPECT_EQ(Difference(dir.Read("out.txt"), c.expected), "");
  }
}

// A run on the merged export has one core row per distinct UT, and one for
// each record without a UT.
TEST_F(MergeTest, TheMergedExportRunsWithOneCoreRowPerRecordKept) {
  ScratchDir dir;
  BinaryRun merge = RunWithArgs(
      dir.path(), {"merge", "-o", "data.txt", Path("a.txt"), Path("c.txt"), Path("a.txt")});
  ASSERT_EQ(merge.exit_code, 0) << merge.err;
  BinaryRun run = RunWithArgs(dir.path(), {"--threshold", "0"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.out.find("\n52 records; "), std::string::npos) << run.out;
  const testing::StoreTable core = testing::ReadWithStore(dir.path(), "core");
  const int ut = core.Column("UT");
  ASSERT_GE(ut, 0);
  std::multiset<std::string> uts;
  for (const testing::StoreRecord* r : core.Live()) {
    std::string u = r->raw[ut];
    while (!u.empty() && u.back() == ' ') u.pop_back();
    uts.insert(u);
  }
  EXPECT_EQ(uts.size(), 52u);
  EXPECT_EQ(uts.count(""), 2u);  // A's record without UT, twice
  for (const std::string& u : uts) {
    if (!u.empty()) {
      EXPECT_EQ(uts.count(u), 1u) << u;
    }
  }
}

// Refusals: a one-line message on standard error, status 2, nothing written.
TEST_F(MergeTest, BadArgumentsAndInputsWriteNothing) {
  struct Case {
    std::vector<std::string> args;  // "{a}" stands for a.txt's path
    std::string said;
  } cases[] = {
      {{"merge", "-o", "old.txt", "{a}"}, "'old.txt' exists already"},
      {{"merge", "-o", "out.txt", "{a}", "notes.txt", "{a}", "empty.txt"},
       "not a Web of Science export (no PT line): 'notes.txt', 'empty.txt'; nothing written"},
      {{"merge", "-o", "out.txt", "{a}", "missing.txt"}, "cannot read 'missing.txt'"},
      {{"merge", "-o", "out.txt", "{a}", "folder"}, "cannot read 'folder'"},
      {{"merge", "-o", "no-such-folder/out.txt", "{a}"}, "cannot create 'no-such-folder/out.txt'"},
      {{"merge", "-o", "out.txt"}, "no exports to merge"},
      {{"merge", "{a}"}, "no output file given with -o"},
      {{"merge", "{a}", "-o"}, "-o needs a value"},
      {{"merge", "-o", "out.txt", "-o", "out2.txt", "{a}"}, "-o is given twice"},
      {{"merge", "-x", "{a}"}, "unknown option '-x'"},
      {{"--threshold", "1", "merge", "-o", "out.txt", "{a}"}, "--threshold does not go with merge"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    dir.Write("old.txt", "mine");
    dir.Write("notes.txt", "FN Clarivate Analytics Web of Science\nVR 1.0\nAU Smith, J\nER\nEF\n");
    dir.Write("empty.txt", "");
    std::filesystem::create_directory(dir.PathOf("folder"));
    const std::vector<std::string> before = dir.Files();
    std::vector<std::string> args;
    for (const std::string& a : c.args) args.push_back(a == "{a}" ? Path("a.txt") : a);
    BinaryRun run = RunWithArgs(dir.path(), args);
    SCOPED_TRACE(c.said);
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind("bibcouple: ", 0), 0u) << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
    EXPECT_EQ(dir.Files(), before);
    EXPECT_EQ(dir.Read("old.txt"), "mine");
  }
}

}  // namespace
}  // namespace bib
