// bibcouple merge, through the built program, on exports that bench/gen-wos
// writes while the test runs: what the merged export holds, that a run on
// it has one core row per record kept, and the refusals that write nothing.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/readers/store_view.h"
#include "tests/reliability/child_run.h"
#include "tests/support/exports.h"
#include "tests/support/run_binary.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/shell.h"
#include "tests/support/utf16.h"

namespace bib {
namespace {

using testing::BinaryRun;
using testing::ChildRun;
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

// Refusals: a one-line message on standard error, nothing written; status
// 2 for a usage error or an input that cannot be merged, 1 for an output
// that cannot be made.
TEST_F(MergeTest, BadArgumentsAndInputsWriteNothing) {
  struct Case {
    std::vector<std::string> args;  // "{a}" stands for a.txt's path
    std::string said;
    int status = 2;
  } cases[] = {
      {{"merge", "-o", "old.txt", "{a}"}, "'old.txt' exists already"},
      {{"merge", "-o", "out.txt", "{a}", "notes.txt", "{a}", "empty.txt"},
       "not a Web of Science export (no PT line): 'notes.txt', 'empty.txt'; nothing written"},
      {{"merge", "-o", "out.txt", "cut.txt", "cut.txt"},
       "no whole record: every record of the inputs ends before its ER line; nothing written"},
      {{"merge", "-o", "out.txt", "{a}", "missing.txt"}, "cannot read 'missing.txt'"},
      {{"merge", "-o", "out.txt", "{a}", "folder"}, "cannot read 'folder'"},
      {{"merge", "-o", "out.txt", "{a}", "no\nsuch.txt"}, "cannot read 'no?such.txt'"},
      {{"merge", "-o", "no-such-folder/out.txt", "{a}"},
       "cannot create 'no-such-folder/out.txt': No such file or directory",
       1},
      {{"merge", "-o", "out.txt"}, "no exports to merge"},
      {{"merge", "{a}"}, "no output file given with -o"},
      {{"merge", "{a}", "-o"}, "-o needs a value"},
      {{"merge", "-o", "out.txt", "-o", "out2.txt", "{a}"}, "-o is given twice"},
      {{"merge", "-o", "out.txt", "-", "{a}", "-"}, "standard input (-) can be read only once"},
      {{"merge", "-x", "{a}"}, "unknown option '-x'"},
      {{"--threshold", "1", "merge", "-o", "out.txt", "{a}"}, "--threshold does not go with merge"},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    dir.Write("old.txt", "mine");
    dir.Write("notes.txt", "FN Clarivate Analytics Web of Science\nVR 1.0\nAU Smith, J\nER\nEF\n");
    dir.Write("empty.txt", "");
    dir.Write("cut.txt", "FN Clarivate Analytics Web of Science\nVR 1.0\nPT J\nAU Smith, J\n");
    std::filesystem::create_directory(dir.PathOf("folder"));
    const std::vector<std::string> before = dir.Files();
    std::vector<std::string> args;
    for (const std::string& a : c.args) args.push_back(a == "{a}" ? Path("a.txt") : a);
    BinaryRun run = RunWithArgs(dir.path(), args);
    SCOPED_TRACE(c.said);
    EXPECT_EQ(run.exit_code, c.status);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind("bibcouple: ", 0), 0u) << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
    EXPECT_EQ(dir.Files(), before);
    EXPECT_EQ(dir.Read("old.txt"), "mine");
  }
}

// A download that stopped inside a record (no ER line and no EF after it),
// merged with the whole file: the cut record is left out with a warning and
// counted, whether it was cut before its UT line (it would be kept beside
// the whole copy) or after it (the whole copy would be dropped as its
// duplicate); the output is the whole file's records, once each.
TEST_F(MergeTest, ARecordCutOffAtTheEndOfAnInputIsLeftOutWithAWarning) {
  const std::string whole = exports_->Read("c.txt");
  size_t record = whole.find("PT ");  // where the 20th record begins
  for (int i = 1; i < 20; ++i) record = whole.find("\nPT ", record) + 1;
  ASSERT_NE(record, 0u);
  const long line = 1 + std::count(whole.begin(), whole.begin() + record, '\n');
  const size_t ut = whole.find("UT WOS:", record);
  ASSERT_LT(ut, whole.find("\nER", record));
  for (const size_t cut : {record + 10, whole.find('\n', ut) + 1}) {
    SCOPED_TRACE("cut at byte " + std::to_string(cut));
    ScratchDir dir;
    dir.Write("cut.txt", whole.substr(0, cut));
    BinaryRun run = RunWithArgs(dir.path(), {"merge", "-o", "out.txt", "cut.txt", Path("c.txt")});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err,
              "bibcouple: merge: 'cut.txt' ends inside a record (no ER line before its "
              "end): the record from line " +
                  std::to_string(line) + " is left out\n");
    EXPECT_EQ(run.out,
              "2 files merged into out.txt: 70 records read, 19 duplicates dropped, 1 cut record "
              "left out, 50 written\n");
    EXPECT_EQ(Difference(dir.Read("out.txt"), whole), "");
  }
}

// Inputs that can be read only once (a pipe, a FIFO, standard input as
// "-") and "-o -" for standard output give the merge of the files
// themselves; with "-o -" the account goes to standard error.
TEST_F(MergeTest, PipesAndStandardInputAndOutput) {
  ScratchDir dir;
  ASSERT_EQ(RunWithArgs(dir.path(),
                        {"merge", "-o", "files.txt", Path("a.txt"), Path("b16.txt"), Path("c.txt")})
                .exit_code,
            0);
  const std::string a = testing::Quoted(Path("a.txt")), b16 = testing::Quoted(Path("b16.txt")),
                    c = testing::Quoted(Path("c.txt"));
  const std::string account = "3 files merged into ";
  struct Case {
    std::string command;
    std::string out_file;
    std::string account_on;  // "out" or "err"
  } cases[] = {
      {"cat " + b16 + " | $BIBCOUPLE merge -o out.txt " + a + " - " + c, "out.txt", "out"},
      {"mkfifo f1 f2 && { cat " + a + " >f1 & cat " + c +
           " >f2 & } && $BIBCOUPLE merge -o out.txt "
           "f1 " +
           b16 + " f2",
       "out.txt", "out"},
      {"$BIBCOUPLE merge -o - " + a + " " + b16 + " " + c + " >out.txt", "out.txt", "err"},
      {"cat " + a + " | $BIBCOUPLE merge -o - - " + b16 + " " + c + " | cat >piped.txt",
       "piped.txt", "err"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.command);
    ScratchDir work;
    ChildRun run = testing::RunChildShell(work.path(), k.command);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(Difference(work.Read(k.out_file), dir.Read("files.txt")), "");
    const std::string& said = k.account_on == "out" ? run.out : run.err;
    EXPECT_EQ(said.rfind(account, 0), 0u) << said;
    EXPECT_TRUE(said.ends_with(": 100 records read, 29 duplicates dropped, 71 written\n")) << said;
    EXPECT_EQ(k.account_on == "out" ? run.err : run.out, "");
  }
  // Standard output that cannot be written: the reason, status 1.
  ChildRun full = testing::RunChildShell(dir.path(), "$BIBCOUPLE merge -o - " + a + " >/dev/full");
  EXPECT_EQ(full.exit_code, 1);
  EXPECT_EQ(full.err, "bibcouple: merge: cannot write standard output: No space left on device\n");
}

// Stopped while it works (here while it waits for the rest of standard
// input, after it has begun to write), a merge leaves no OUT: a stop signal
// removes what it wrote and ends with 128 + the signal's number; a kill
// leaves only the hidden temporary file, which the next merge in that
// folder removes.
TEST_F(MergeTest, AStoppedMergeLeavesNoOutput) {
  const std::string b = exports_->Read("b.txt");
  for (int signal : {SIGTERM, SIGINT, SIGKILL}) {
    SCOPED_TRACE(strsignal(signal));
    ScratchDir dir;
    auto temporary = [&] {
      for (const std::string& name : dir.Files())
        if (name.starts_with(".out.txt.partial-")) return true;
      return false;
    };
    testing::BackgroundChild merge(dir.path(),
                                   {"merge", "-o", "out.txt", Path("a.txt"), "-", Path("c.txt")});
    ASSERT_TRUE(testing::WaitUntil(temporary));
    merge.Type(b.substr(0, b.size() / 2));
    merge.Signal(signal);
    merge.CloseInput();
    EXPECT_EQ(merge.Wait(), 128 + signal);
    EXPECT_FALSE(dir.Exists("out.txt"));
    if (signal != SIGKILL) {
      EXPECT_EQ(dir.Files(), std::vector<std::string>{});
      EXPECT_EQ(merge.Err(), "");
      continue;
    }
    EXPECT_TRUE(temporary());
    ChildRun again =
        testing::RunChildWith(dir.path(), {"merge", "-o", "out.txt", Path("a.txt"), Path("c.txt")});
    EXPECT_EQ(again.exit_code, 0) << again.err;
    EXPECT_EQ(dir.Files(), std::vector<std::string>{"out.txt"});
  }
}

// The merged export reaches the disk before it takes its name: the system
// calls of the real program, traced by strace, show the temporary file
// synced, then renamed to OUT, then OUT's folder synced.
TEST_F(MergeTest, TheOutputIsSyncedBeforeItIsRenamed) {
  if (testing::RunShell("strace -o /dev/null true 2>/dev/null").status != 0)
    GTEST_SKIP() << "strace is not installed or may not trace here";
  ScratchDir dir;
  // LeakSanitizer cannot work under ptrace: the sanitizer build's program
  // is traced with its leak check off.
  ChildRun run = testing::RunChildShell(
      dir.path(),
      "export ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\"; "
      "exec strace -f -y -o trace.txt -e trace=fsync,fdatasync,rename,renameat,renameat2 "
      "$BIBCOUPLE merge -o out.txt " +
          testing::Quoted(Path("a.txt")));
  ASSERT_EQ(run.exit_code, 0) << run.err;
  // The calls in order: the file synced, moved, the folder synced.
  const std::string folder = std::filesystem::canonical(dir.path()).string();
  std::vector<std::string> calls;
  for (const std::string& line : Lines(dir.Read("trace.txt"))) {
    const bool synced =
        line.find("fsync(") != std::string::npos || line.find("fdatasync(") != std::string::npos;
    const bool ok = line.ends_with("= 0");
    if (synced && ok && line.find(".out.txt.partial-") != std::string::npos) {
      calls.push_back("sync file");
    } else if (synced && ok && line.find("<" + folder + ">") != std::string::npos) {
      calls.push_back("sync folder");
    } else if (line.find("rename") != std::string::npos && ok &&
               line.find("out.txt\"") != std::string::npos) {
      calls.push_back("rename");
    }
  }
  EXPECT_EQ(calls, (std::vector<std::string>{"sync file", "rename", "sync folder"}))
      << dir.Read("trace.txt");
}

// Out of memory (a record larger than the memory allowed): one line naming
// what the merge was doing, status 1, and no file left.
TEST_F(MergeTest, OutOfMemoryIsOneLineAndNoFile) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer reserves more address space than any limit allows";
#else
  ScratchDir dir;
  testing::WriteLongAbstractExport(dir.PathOf("big.txt"), 64u << 20,
                                   "UT WOS:9\r\nER\r\n\r\nEF\r\n");
  ChildRun run =
      testing::RunChildShell(dir.path(), "ulimit -v 150000; exec $BIBCOUPLE merge -o out.txt " +
                                             testing::Quoted(Path("a.txt")) + " big.txt");
  EXPECT_EQ(run.exit_code, 1) << run.err;
  EXPECT_EQ(run.err,
            "bibcouple: merge: out of memory while merging the exports into 'out.txt'; nothing "
            "written\n");
  EXPECT_EQ(dir.Files(), std::vector<std::string>{"big.txt"});
#endif
}

}  // namespace
}  // namespace bib
