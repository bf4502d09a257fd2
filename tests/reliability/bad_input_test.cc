// The program run on exports that are broken, odd or huge: each run ends as
// a run of this program ends (the summary screen, or one of the stops),
// without a crash or a hang, with every table it wrote whole, data.txt
// unchanged, and memory that does not grow with the input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "tests/reliability/child_run.h"
#include "tests/support/exports.h"
#include "tests/support/files.h"
#include "tests/support/scratch_dir.h"

namespace bib {
namespace {

using namespace std::string_literals;
using testing::ChildRun;
using testing::ScratchDir;

const std::string kSummary = "The mean of the cosine of the lower triangle is";
const std::string kNoReferences = "There are no references in the file data.txt.";
const std::string kAuthorLimit = "The program has a limit for 1024 authors.";

using testing::ExampleExport;

// The first line and the end of a record in the export's format.
constexpr char kRecordStart[] = "PT J\r\n";
constexpr char kRecordEnd[] = "ER\r\n\r\n";

// One small record in the export's format, with `lines` between PT and ER.
std::string Record(const std::string& lines) { return kRecordStart + lines + kRecordEnd; }

// Two records that cite a shared reference: enough for a whole analysis.
std::string TwoCouplingRecords() {
  return Record("AU Smith, J\r\nCR Jones A, 1999, J INFORM SCI, V12, P34\r\n   X Y, 2001, Z\r\n") +
         Record("AU Doe, A\r\nCR Jones A, 1999, J INFORM SCI, V12, P34\r\n");
}

// A record of two authors whose field `tag` is one line of `n` bytes, and a
// second record. Built in one string reserved up front: copies and growth
// of tens of megabytes are most of what making it would cost.
std::string LongLine(const std::string& tag, size_t n, const std::string& unit = "x") {
  const std::string second = Record("AU Doe, A\r\nCR A, 1999, B\r\n");
  const std::string end = std::string("\r\nCR A, 1999, B\r\n") + kRecordEnd;
  std::string s = std::string(kRecordStart) + "AU Smith, J\r\n   Doe, A\r\n";
  const size_t line_end = s.size() + std::max(n, tag.size());
  s.reserve(line_end + unit.size() + end.size() + second.size());
  s += tag;
  if (unit.size() == 1) {
    s.append(line_end - s.size(), unit[0]);
  } else {
    while (s.size() < line_end) s += unit;
  }
  s += end;
  s += second;
  return s;
}

std::string RandomBytes(size_t n) {
  std::mt19937 rng(20261213);
  std::string bytes(n, '\0');
  for (char& c : bytes) c = static_cast<char>(rng() & 0xFF);
  return bytes;
}

std::string Repeat(const std::string& s, size_t times) {
  std::string out;
  out.reserve(s.size() * times);
  for (size_t i = 0; i < times; ++i) out += s;
  return out;
}

struct Case {
  const char* name;
  std::function<std::string()> make;
  std::string end;     // text on the last screen
  bool large = false;  // memory must stay bounded
};

TEST(BadInput, EveryRunEndsCleanly) {
  const std::vector<Case> cases = {
      {"empty file", [] { return std::string(); }, kNoReferences},
      {"random bytes", [] { return RandomBytes(2 << 20); }, kNoReferences, true},
      {"a 50 MB single line", [] { return std::string("PT J\r\n").append(50 << 20, 'x'); },
       kNoReferences, true},
      // Fields that join their rows: the time, the memory and the memo file
      // grow with the length of the line, not with its square.
      {"a 50 MB abstract on one line", [] { return LongLine("AB ", 50 << 20); }, kSummary},
      {"a 10 MB title on one line", [] { return LongLine("TI ", 10 << 20); }, kSummary},
      {"a 10 MB address line", [] { return LongLine("C1 ", 10 << 20); }, kSummary},
      {"a 10 MB address line with a bracket list",
       [] { return LongLine("C1 [", 10 << 20, "Smith, J; "); }, kSummary},
      {"only PT lines", [] { return Repeat("PT J\r\n", 200'000); }, kNoReferences, true},
      {"records without ER",
       [] {
         std::string s = TwoCouplingRecords();
         for (size_t at; (at = s.find("ER\r\n")) != std::string::npos;) s.erase(at, 4);
         return s;
       },
       kSummary},
      {"EF in mid-file",
       [] {
         return "FN x\r\nVR 1.0\r\n" + Record("AU Smith, J\r\nCR A, 1999, B\r\n") + "EF\r\n" +
                Record("AU Doe, A\r\nCR A, 1999, B\r\n") + "EF\r\n";
       },
       kSummary},
      {"several exports concatenated", [] { return Repeat(ExampleExport(), 3); }, kSummary},
      {"a tab-delimited export",
       [] {
         return "PT\tAU\tTI\tSO\tCR\tNR\tER\r\n"
                "J\tSmith, J; Doe, A\tA title\tJ INFORM SCI\tJones A, 1999, J X; Y B, 2001\t2\t\r\n"
                "J\tDoe, A\tAnother\tJ INFORM SCI\tJones A, 1999, J X\t1\t\r\n";
       },
       kNoReferences},
      {"NUL bytes and 0x1A in the middle",
       [] {
         return Record("AU Smi\0th, J\r\nTI a\x1a title\r\nCR A\0B, 1999, C\r\n"s) + "\x1a" +
                TwoCouplingRecords();
       },
       kSummary},
      {"lone CR line ends",
       [] {
         std::string s = ExampleExport();
         std::string out;
         for (char c : s)
           if (c != '\n') out.push_back(c);
         return out;
       },
       kNoReferences},
      {"a record with 3 000 author lines",
       [] {
         std::string authors = "AU Author0, A\r\n";
         for (int i = 1; i < 3000; ++i) authors += "   Author" + std::to_string(i) + ", A\r\n";
         return Record(authors + "CR A, 1999, B\r\n");
       },
       kAuthorLimit},
      {"a reference line of 10 000 bytes",
       [] {
         return Record("AU Smith, J\r\nCR " + std::string(10'000, 'r') + "\r\n   A, 1999, B\r\n") +
                Record("AU Doe, A\r\nCR A, 1999, B\r\n");
       },
       kSummary},
      {"names made only of removed characters",
       [] {
         return Record("AU -.;:'\"()!?/\\+ \t, J\r\n   Smith, J\r\nCR A, 1999, B\r\n") +
                Record("AU ., K\r\n   Doe, A\r\nCR A, 1999, B\r\n");
       },
       kSummary},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const std::string input = c.make();
    dir.Write("data.txt", input);
    ChildRun run = testing::RunChild(dir.path(), "");
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.out.find(c.end), std::string::npos) << run.out;
    EXPECT_EQ(testing::DamagedFiles(dir.path()), "");
    EXPECT_TRUE(testing::FileHolds(dir.PathOf("data.txt"), input)) << "data.txt was changed";
    if (c.end == kSummary) {
      for (const std::string& name : dir.Files()) {
        EXPECT_EQ(name.find(".ntx"), std::string::npos) << name;
      }
    }
    // Generous: the program's buffers are a few megabytes whatever the
    // input. (The sanitizers' own bookkeeping would swamp the figure.)
#ifndef __SANITIZE_ADDRESS__
    if (c.large) {
      EXPECT_LT(run.peak_rss_kb, 64 * 1024) << "peak RSS in KB";
    }
#endif
  }
}

// The column names of a table file: the descriptors' names up to their
// first NUL, as readers take them.
std::vector<std::string> ColumnNames(const std::string& table) {
  std::vector<std::string> names;
  for (size_t at = 32; at + 32 <= table.size() && table[at] != '\r'; at += 32)
    names.push_back(std::string(table.c_str() + at, strnlen(table.c_str() + at, 11)));
  return names;
}

// A surname's column is named by its first ten characters: control bytes
// (a NUL first of all, which ends a stored name) are left out of it, and the
// names so made are the ones numbered apart.
TEST(BadInput, ControlBytesInSurnamesStayOutOfColumnNames) {
  struct Case {
    const char* what;
    std::string authors;  // the AU field of one record
    std::vector<std::string> columns;
  };
  const std::vector<Case> cases = {
      {"a NUL first", "\0Null, J\r\n   Smith, K"s, {"NULL", "SMITH"}},
      {"two names alike up to a NUL", "Nu\0ll, A\r\n   Nu\0lx, B"s, {"NULL", "NULX"}},
      {"the same name once the NUL is out",
       "\0Null, J\r\n   Null, K\r\n   N\0ull, L"s,
       {"NULL", "NULL2", "NULL3"}},
      {"nothing but control bytes", "\x01\x02, J\r\n   Smith, K", {"2", "SMITH"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir dir;
    const std::string input = Record("AU " + c.authors + "\r\nCR A, 1999, B\r\n");
    dir.Write("data.txt", input);
    ChildRun run = testing::RunChild(dir.path(), "");
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.out.find(kSummary), std::string::npos) << run.out;
    for (const char* table : {"matrix.dbf", "coocc.dbf", "cosine.dbf"})
      EXPECT_EQ(ColumnNames(dir.Read(table)), c.columns) << table;
    EXPECT_EQ(testing::DamagedFiles(dir.path()), "");
  }
}

}  // namespace
}  // namespace bib
