// The one parser of the command line (driver/options.h), on a small flag
// table: the rules every command shares.
#include "driver/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace bib {
namespace {

struct Settings {
  std::string out;
  bool verbose = false;
  bool help = false;
  std::vector<std::string> operands;
};

const Flag<Settings> kFlags[] = {
    {"-o", "--output", "OUT", "the output",
     [](Settings& s, std::string_view v) -> Applied {
       if (v.empty()) return "-o needs a file name";
       s.out = std::string(v);
       return {};
     }},
    {"--verbose", nullptr, nullptr, "more lines",
     [](Settings& s, std::string_view) -> Applied {
       s.verbose = true;
       return {};
     }},
    {"--help", "-h", nullptr, "the usage text",
     [](Settings& s, std::string_view) -> Applied {
       s.help = true;
       return Applied::Stop();
     }},
};

struct Result {
  std::string error;
  Settings settings;
  size_t end = 0;
};

Result Parse(const std::vector<std::string>& args) {
  Result r;
  const ParsedArgs<Flag<Settings>> p = ParseArgs(
      kFlags, args, r.settings,
      [&r](const std::string& arg) -> Applied {
        if (arg == "bad") return "unexpected argument " + Quoted(arg);
        r.settings.operands.push_back(arg);
        return {};
      },
      "see --help");
  r.error = p.error;
  r.end = p.end;
  return r;
}

TEST(Options, ValuesOperandsAndTheEndOfTheFlags) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
    bool verbose;
    std::vector<std::string> operands;
  } cases[] = {
      {{"-o", "a"}, "a", false, {}},
      {{"-oa"}, "a", false, {}},
      {{"--output", "a"}, "a", false, {}},
      {{"--output=a"}, "a", false, {}},
      {{"--output=a=b"}, "a=b", false, {}},             // the first '=' ends the name
      {{"-o", "--verbose"}, "--verbose", false, {}},    // a value may look like a flag
      {{"x", "--verbose", "y"}, "", true, {"x", "y"}},  // flags and operands mixed
      {{"-", "--verbose"}, "", true, {"-"}},            // "-" alone is an operand
      {{"--", "--verbose", "-o"}, "", false, {"--verbose", "-o"}},
      {{"--verbose", "--", "--"}, "", true, {"--"}},  // only the first "--" ends the flags
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const Result r = Parse(c.args);
    EXPECT_EQ(r.error, "");
    EXPECT_EQ(r.settings.out, c.out);
    EXPECT_EQ(r.settings.verbose, c.verbose);
    EXPECT_EQ(r.settings.operands, c.operands);
    EXPECT_EQ(r.end, c.args.size());
  }
}

TEST(Options, ErrorsAreOneLineAndEndTheParse) {
  struct Case {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"--bogus"}, "unknown option '--bogus' (see --help)"},
      {{"-x"}, "unknown option '-x' (see --help)"},
      {{"--verbose=yes"}, "unknown option '--verbose=yes' (see --help)"},  // takes no value
      {{"-hx"}, "unknown option '-hx' (see --help)"},
      {{"--out", "a"}, "unknown option '--out' (see --help)"},  // no abbreviations
      {{"-o"}, "-o needs a value (OUT)"},
      {{"--output"}, "-o needs a value (OUT)"},
      {{"-o", "a", "-o", "b"}, "-o is given twice"},
      {{"-o", "a", "--output=b"}, "-o is given twice"},  // an alias is the same flag
      {{"--verbose", "--verbose"}, "--verbose is given twice"},
      {{"--output="}, "-o needs a file name"},            // the flag's own check
      {{"bad", "--bogus"}, "unexpected argument 'bad'"},  // the first error wins
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    EXPECT_EQ(Parse(c.args).error, c.error);
  }
}

TEST(Options, AStopEndsTheParseWhereTheRestIsLeft) {
  // --help stops: what follows is not read, not even an unknown flag.
  const Result r = Parse({"-o", "a", "--help", "--bogus", "x"});
  EXPECT_EQ(r.error, "");
  EXPECT_TRUE(r.settings.help);
  EXPECT_EQ(r.end, 3u);
  EXPECT_TRUE(r.settings.operands.empty());
}

}  // namespace
}  // namespace bib
