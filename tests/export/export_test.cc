// The export of a run's results as a SQLite database and as CSV files.
#include <gtest/gtest.h>

#include <string>

#include "export/utf8_text.h"
#include "tests/export/export_fixture.h"

namespace bib::testing {
namespace {

const std::string kExample = std::string(BIB_SOURCE_DIR) + "/examples/data.txt";

// The example with the threshold 0 (every table), and with the threshold
// 100, which removes every cited reference: the run ends at the
// no-reference stop without the analysis tables.
INSTANTIATE_TEST_SUITE_P(Example, ExportTest,
                         ::testing::Values(Export{"threshold_0", kExample, ""},
                                           Export{"threshold_100", kExample, "xx100\r"}),
                         ExportName);

// A larger export made by bench/gen-wos: long abstracts, accented names in
// UTF-8, hundreds of surnames.
TEST(ExportGenerated, DatabaseAndCsvHoldTheTables) {
  Shell gen =
      RunShell("/usr/bin/python3 " + Quoted(std::string(BIB_SOURCE_DIR) + "/bench/gen-wos") +
               " --records 400 --surnames 150 --seed 7");
  ASSERT_EQ(gen.status, 0);
  ExportAndCheck(gen.out, "");
}

TEST(Utf8Text, ValidUtf8StaysLatin1IsConvertedACutLetterIsDropped) {
  struct Case {
    std::string bytes;
    bool filled;
    std::string want;
  } cases[] = {
      {"", false, ""},
      {"Plain ASCII", false, "Plain ASCII"},
      {"B\xC3\xBCy\xC3\xBCkkidik \xE2\x80\x93 \xF0\x9F\x93\x9A", false,
       "B\xC3\xBCy\xC3\xBCkkidik \xE2\x80\x93 \xF0\x9F\x93\x9A"},
      {"M\xDCLLER", false, "M\xC3\x9CLLER"},                  // Latin-1
      {"caf\xE9", false, "caf\xC3\xA9"},                      // Latin-1 letter at the end
      {"caf\xC3", true, "caf"},                               // cut by its column
      {"G\xC3\xB6rg\xC3", false, "G\xC3\xB6rg"},              // cut, UTF-8 before it
      {"dash \xE2\x80", false, "dash "},                      // two bytes of three
      {"\xE9t\xC3\xA9", false, "\xC3\xA9t\xC3\x83\xC2\xA9"},  // invalid inside: all Latin-1
      {"\xC0\xAF", false, "\xC3\x80\xC2\xAF"},                // an overlong form is not UTF-8
      {"\xED\xA0\x80", false, "\xC3\xAD\xC2\xA0\xC2\x80"},    // nor a surrogate
  };
  for (const Case& c : cases) EXPECT_EQ(ToUtf8(c.bytes, c.filled), c.want) << c.bytes;
}

}  // namespace
}  // namespace bib::testing
