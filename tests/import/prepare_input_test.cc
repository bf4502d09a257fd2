/*
 * Checks byte for byte how data.txt becomes data2.txt, including UTF-16 input and files that fail
 * to open, read, create or write. Hand-counted cases pin the edges of the 100-byte chunks, and
 * long random texts are compared with a plain model of the same rules. UTF-16 input only has to
 * match its UTF-8 form after the same preparation, so it relies on the chunk cases for the rules
 * themselves. Failure cases put a faulty file system over the scratch folder and script the box's
 * answers.
 */
#include "import/prepare_input.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <deque>
#include <random>
#include <string>
#include <vector>

#include "tablestore/text_rules.h"
#include "tests/support/faulty_file_system.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/scripted_box.h"

namespace bib {
namespace {

std::string Letters(size_t n, char c = 'x') { return std::string(n, c); }

// A scratch folder holding data.txt; runs the preparation and reads data2.txt.
class PrepareInputTest : public ::testing::Test {
 protected:
  void WriteInput(const std::string& bytes) { dir_.Write("data.txt", bytes); }
  std::string Prepared() { return dir_.Read("data2.txt"); }
  // Input and output go through the folder itself, so a faulty `fs` affects only the preparation's
  // own file calls. It must work on the same folder.
  std::string Prepare(const std::string& input, FileSystem* fs = nullptr) {
    WriteInput(input);
    PosixFileSystem posix(dir_.path());
    PrepareInputFiles(fs ? *fs : posix, failures_);
    return Prepared();
  }

  testing::ScratchDir dir_;
  Failures failures_;
};

// In the UTF-16 test `expected` is not the prepared output but the UTF-8 text that must prepare to
// the same bytes.
struct Case {
  const char* name;
  std::string input;
  std::string expected;
};

TEST_F(PrepareInputTest, ExamplesByteForByte) {
  const std::string five_crlf = "PT J\r\nAU Smith, J\r\nER\r\n\r\nEF\r\n";
  // An empty input, or one ending on a chunk boundary, still gives a last chunk of no bytes.
  // Padded to 100 blanks it has no line end, so it gets the marker; the blanks after the break are
  // then trimmed.
  const std::string tail_of_blanks = Letters(100, ' ') + "|||\r\n";
  const std::string hundred = "PT J\r\nAU " + Letters(89) + "\r\n";  // exactly 100 bytes
  const std::string no_lf_chunk = "PT J\r\n" + Letters(94) + Letters(40, 'y');
  // Counting decides these cases. In the 250-letter line the first chunk holds 6 + 3 bytes and 91
  // letters and has a line end, so it gets no marker; the next 100 letters have none, which puts
  // the break after 191 letters and leaves 59. In the split 0xFF case the CR is byte 100 as read
  // but byte 99 after the removal, so it stays, and the LF opening the next chunk brings a CR of
  // its own.
  const std::vector<Case> cases = {
      {"five lines CR LF", five_crlf, five_crlf},
      {"five lines LF", "PT J\nAU Smith, J\nER\n\nEF\n", five_crlf},
      {"empty input", "", tail_of_blanks},
      {"exactly 100 bytes ending CR LF", hundred, hundred + tail_of_blanks},
      {"a 250-letter line broken once", "PT A\r\nAB " + Letters(250) + "\r\nER\r\n",
       "PT A\r\nAB " + Letters(191) + "|||\r\n   " + Letters(59) + "\r\nER\r\n"},
      {"CR at the 100th byte of a chunk without another line end", Letters(99) + "\r\nER\r\n",
       Letters(99) + "|||\r\n   \r\nER\r\n"},
      {"CR at the 100th byte of a chunk with another line end",
       "PT A\r\n" + Letters(93) + "\r\nER\r\n", "PT A\r\n" + Letters(93) + "\r\nER\r\n"},
      {"0xFF before a split CR LF leaves CR CR LF", "PT A\r\n\xFF" + Letters(92) + "\r\nER\r\n",
       "PT A\r\n" + Letters(92) + "\r\r\nER\r\n"},
      {"0xFE and 0xFF anywhere are removed", "P\xFET A\r\nE\xFFR\xFE\xFF\r\n", "PT A\r\nER\r\n"},
      {"0x1A at the end is kept", "PT A\r\nER\r\n\x1A", "PT A\r\nER\r\n\x1A"},
      {"last chunk of 40 bytes without line end", no_lf_chunk,
       "PT J\r\n" + Letters(94) + Letters(40, 'y') + Letters(60, ' ') + "|||\r\n"},
      {"blanks at the end of the input are trimmed", "PT A\r\nER   ", "PT A\r\nER"},
      {"a lone CR stays, CR CR collapses once per pair", "A\rB\r\r\nC\r\r\r\n",
       "A\rB\r\r\nC\r\r\n"},
      // Chunks whose line ends are all CR LF, or all LF, and the mixtures
      // and cut pairs next to them.
      {"a lone CR among CR LF line ends", "A\rB\r\nC\r\n", "A\rB\r\nC\r\n"},
      {"a lone CR among LF line ends", "A\rB\nC\n", "A\rB\r\nC\r\n"},
      {"CR LF and LF line ends in one chunk", "A\r\nB\nC\r\n", "A\r\nB\r\nC\r\n"},
      {"an LF opening a chunk after a whole CR LF chunk", "PT A\r\n" + Letters(94) + "\nER\r\n",
       "PT A\r\n" + Letters(94) + "\r\nER\r\n"},
      {"a chunk opened by an LF and ended by a CR",
       "PT A\r\n" + Letters(94) + "\n" + Letters(98, 'y') + "\r\nER\r\n",
       "PT A\r\n" + Letters(94) + "\r\n" + Letters(98, 'y') + "\r\nER\r\n"},
      {"an LF in the 100th byte and one opening the next chunk",
       "PT A\n" + Letters(94) + "\n\nER\n", "PT A\r\n" + Letters(94) + "\r\n\r\nER\r\n"},
      {"a record across chunks with LF line ends",
       "PT J\nAU " + Letters(60) + "\nTI " + Letters(80, 'y') + "\nER\n",
       "PT J\r\nAU " + Letters(60) + "\r\nTI " + Letters(80, 'y') + "\r\nER\r\n"},
      {"0xFF in a chunk of LF line ends", "P\xFFT J\nER\n", "PT J\r\nER\r\n"},
      {"the UTF-8 mark stays, CR LF", "\xEF\xBB\xBFPT J\r\nER\r\n", "\xEF\xBB\xBFPT J\r\nER\r\n"},
      {"the UTF-8 mark stays, LF", "\xEF\xBB\xBFPT J\nER\n", "\xEF\xBB\xBFPT J\r\nER\r\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Prepare(c.input), c.expected) << c.name;
  }
}

// The chunk rules written out with whole-text operations, for comparison
// over inputs that cross the reader's and the writer's block boundaries.
std::string ModelPreparation(const std::string& input) {
  std::string out;
  // The loop returns from the first chunk shorter than kChunkSize. For an input of exactly 200
  // bytes that is a third chunk with n = 0, all blanks.
  for (size_t pos = 0;; pos += kChunkSize) {
    size_t n = pos < input.size() ? std::min(kChunkSize, input.size() - pos) : 0;
    std::string buf = input.substr(std::min(pos, input.size()), n) + Blanks(kChunkSize - n);
    buf = ReplaceAll(ReplaceAll(buf, "\xFF", ""), "\xFE", "");
    // A CR in the last place may be half of a CR LF cut by the chunk end. The LF opening the next
    // chunk becomes CR LF there, so keeping this CR would give CR CR LF. The test follows the
    // removals: a chunk that lost a byte is too short for it and keeps its CR.
    if (buf.size() >= 100 && buf[99] == '\r') buf.resize(99);
    // The order matters: CR LF first grows to CR CR LF and is then folded back, while a lone LF
    // ends as CR LF. Folding is a single pass, so CR CR CR LF grows to four CRs and ends with two.
    buf = ReplaceAll(ReplaceAll(buf, "\n", "\r\n"), "\r\r", "\r");
    // The three blanks stand where a field tag would, so the rest of a broken line loads as a
    // continuation row.
    if (buf.find('\n') == std::string::npos) buf += "|||\r\n   ";
    if (n < kChunkSize) return out + std::string(RTrim(buf));
    out += buf;
  }
}

// Random text: `line_end` after lines of 0 to 249 bytes drawn from
// `alphabet`, and one byte in `rare` of the specials 0xFF, 0xFE, a lone CR
// and a lone LF.
std::string RandomText(std::mt19937& rng, size_t size, std::string_view alphabet,
                       std::string_view line_end, unsigned rare) {
  const char specials[] = {'\xFF', '\xFE', '\r', '\n'};
  std::string text;
  while (text.size() < size) {
    for (size_t i = rng() % 250; i > 0; --i) {
      text.push_back(rare != 0 && rng() % rare == 0 ? specials[rng() % 4]
                                                    : alphabet[rng() % alphabet.size()]);
    }
    text += line_end;
  }
  return text;
}

TEST_F(PrepareInputTest, LargeInputFollowsTheChunkRulesAcrossBlocks) {
  // The fixed seed repeats the same inputs on every run. All texts draw from this one generator,
  // so changing how `dense` is built changes the other two.
  std::mt19937 rng(7);
  const char alphabet[] = {'a', 'b', ' ', ' ', '\r', '\n', '\xFF', '\xFE', '\x1A'};
  // Long stretches without a line end alternate with dense line ends.
  std::string dense;
  while (dense.size() < 300'000) {
    bool crowded = rng() % 2 == 0;
    size_t run = 50 + rng() % 400;
    for (size_t i = 0; i < run; ++i) {
      // The first three entries of `alphabet` are a, b and a blank, so a run that is not crowded
      // has no line end and, at up to 449 bytes, can fill whole chunks that need the marker.
      dense.push_back(crowded ? alphabet[rng() % sizeof alphabet] : alphabet[rng() % 3]);
    }
  }
  struct Input {
    const char* name;
    std::string text;
  };
  // Lines ending CR LF or LF, nearly all clean, a special byte now and then.
  const std::vector<Input> inputs = {
      {"dense line ends", dense},
      {"CR LF lines", RandomText(rng, 300'000, "ab ", "\r\n", 400)},
      {"LF lines", RandomText(rng, 300'000, "ab ", "\n", 400)},
  };
  for (const Input& input : inputs) {
    for (size_t len : {input.text.size(), size_t{200'000}, size_t{65'536}, size_t{65'537}}) {
      std::string part = input.text.substr(0, len);
      // The model does not decode UTF-16, so an input opening with FF FE or FE FF would make the
      // two sides differ.
      EXPECT_EQ(Prepare(part), ModelPreparation(part)) << input.name << ", input length " << len;
    }
  }
}

// ---- Exports saved as UTF-16 ------------------------------------------------

// The text as UTF-16 code units, with the byte-order mark first.
std::string Utf16(const std::u16string& text, bool big_endian) {
  std::string out = big_endian ? "\xFE\xFF" : "\xFF\xFE";
  for (char16_t unit : text) {
    // Units are written as they come, with no check for pairs, which lets the cases below contain
    // lone surrogates.
    char hi = static_cast<char>(unit >> 8), lo = static_cast<char>(unit & 0xFF);
    out += big_endian ? std::string{hi, lo} : std::string{lo, hi};
  }
  return out;
}

TEST_F(PrepareInputTest, Utf16ExportIsPreparedAsItsUtf8Form) {
  // 300 letters and a 2-byte letter: the UTF-8 form is broken in chunks
  // of its own bytes, as a UTF-8 export would be. The byte-order mark is
  // U+FEFF like any other character: its UTF-8 form EF BB BF opens the text.
  const std::u16string long_line = u"AB " + std::u16string(300, u'x') + u"\u00e9\r\n";
  const std::string long_utf8 = "AB " + Letters(300) + "\xC3\xA9\r\n";
  const std::u16string record = u"PT J\r\nAU M\u00fcller, J\r\n";
  const std::string record_utf8 = "PT J\r\nAU M\xC3\xBCller, J\r\n";
  const std::string mark = "\xEF\xBB\xBF";
  const std::string replacement = "\xEF\xBF\xBD";
  // The text with a NUL needs its explicit length of 12, or it would end at the NUL. The D834
  // literal is split before B because B is a hex digit and would join the escape.
  const std::vector<Case> cases = {
      {"little-endian", Utf16(record + long_line + u"ER\r\n", false),
       mark + record_utf8 + long_utf8 + "ER\r\n"},
      {"big-endian", Utf16(record + long_line + u"ER\r\n", true),
       mark + record_utf8 + long_utf8 + "ER\r\n"},
      {"lone LF line ends and a NUL character",
       Utf16(u"PT J\nTI a" + std::u16string(1, u'\0') + u"b\n", false),
       mark + std::string("PT J\nTI a\0b\n", 12)},
      {"a surrogate pair is one character", Utf16(u"TI \U0001D11E\r\n", false),
       mark + "TI \xF0\x9D\x84\x9E\r\n"},
      {"an odd last byte", Utf16(u"ER\r\n", false) + "E", mark + "ER\r\n" + replacement},
      {"a high surrogate without its pair",
       Utf16(u"A\xD834"
             u"B",
             true),
       mark + "A" + replacement + "B"},
      {"a low surrogate alone", Utf16(u"A\xDD1E", false), mark + "A" + replacement},
      {"a high surrogate at the end", Utf16(u"A\xD834", false), mark + "A" + replacement},
      {"the mark alone", "\xFF\xFE", mark},
  };
  for (const Case& c : cases) {
    // The UTF-8 form goes first because both calls overwrite data.txt, and the check that it is
    // only read needs the UTF-16 bytes to be the last written.
    const std::string utf8_prepared = Prepare(c.expected);
    EXPECT_EQ(Prepare(c.input), utf8_prepared) << c.name;
    EXPECT_EQ(dir_.Read("data.txt"), c.input) << c.name << ": data.txt is only read";
  }
}

TEST(Utf16Decoder, PiecesOfAnySizeDecodeAsTheWhole) {
  std::u16string text;
  for (int i = 0; i < 3000; ++i) text += (i % 7 == 0) ? u"\U0001F600" : u"a\u00e9\u4e2d";
  for (bool big_endian : {false, true}) {
    const std::string bytes = Utf16(text, big_endian).substr(2);
    std::string whole, pieces;
    Utf16Decoder all(big_endian), split(big_endian);
    all.Feed(bytes, whole);
    all.Finish(whole);
    // Pieces of 1, 2, 3, 4 and 5 bytes in turn cut code units in half and spread surrogate pairs
    // over several calls. `pos` must advance before `step` changes, or the pieces would no longer
    // join up.
    for (size_t pos = 0, step = 1; pos < bytes.size(); pos += step, step = step % 5 + 1)
      split.Feed(std::string_view(bytes).substr(pos, step), pieces);
    split.Finish(pieces);
    EXPECT_EQ(pieces, whole);
    // Equality alone would also hold if both decoders turned good pairs into replacement
    // characters.
    EXPECT_EQ(whole.find("\xEF\xBF\xBD"), std::string::npos);
  }
}

// ---- Failures --------------------------------------------------------------

using testing::FaultyFileSystem;
using testing::ScriptedBox;

TEST_F(PrepareInputTest, UnreadableInputIsReportedAsOpenFailure) {
  const std::string input = "PT A\r\nER\r\n";
  struct Answer {
    std::deque<Choice> choices;
    std::string expected;
  };
  for (const Answer& a : std::vector<Answer>{
           {{Choice::kRetry}, input},                            // second open succeeds
           {{Choice::kDefault}, Letters(100, ' ') + "|||\r\n"},  // as with an empty input
       }) {
    ScriptedBox box(a.choices);
    failures_.set_box(&box);
    PosixFileSystem posix(dir_.path());
    FaultyFileSystem fs(posix);
    // Only the first open fails. A second try under Default would therefore find the file, so the
    // blank chunk expected there shows that none is made.
    fs.open_fault = FaultyFileSystem::Times("data.txt", 1, EACCES);
    EXPECT_EQ(Prepare(input, &fs), a.expected);
    ASSERT_EQ(box.shown.size(), 1u);
    EXPECT_EQ(box.shown[0].kind, FailureKind::kOpen);
    EXPECT_EQ(box.shown[0].subject, "data.txt");
    EXPECT_EQ(box.shown[0].os_code, EACCES);
  }

  ScriptedBox quit({Choice::kQuit});
  Failures failures(&quit);
  PosixFileSystem posix(dir_.path());
  FaultyFileSystem fs(posix);
  fs.open_fault = FaultyFileSystem::Times("data.txt", 1, EACCES);
  EXPECT_THROW(PrepareInputFiles(fs, failures), QuitRun);
}

TEST_F(PrepareInputTest, InputThatCannotBeReadIsAReadFailure) {
  const std::string input = "PT A\r\nER\r\n";
  struct Answer {
    Choice choice;
    std::string expected;
  };
  for (const Answer& a : std::vector<Answer>{
           {Choice::kRetry, input},                            // the read again
           {Choice::kDefault, Letters(100, ' ') + "|||\r\n"},  // the input ends there
       }) {
    ScriptedBox box({a.choice});
    failures_.set_box(&box);
    PosixFileSystem posix(dir_.path());
    FaultyFileSystem fs(posix);
    fs.read_fault = FaultyFileSystem::After("data.txt", 1, EIO);  // past the byte-order test
    // The fault is lifted while the box is asking, so the read repeated after Retry succeeds.
    // Under Default a further read would succeed too, so the expected blank chunk shows that the
    // input is treated as ended.
    box.on_ask = [&](const StoreError&) { fs.read_fault = nullptr; };
    EXPECT_EQ(Prepare(input, &fs), a.expected);
    ASSERT_EQ(box.shown.size(), 1u);
    EXPECT_EQ(box.shown[0].kind, FailureKind::kRead);
    EXPECT_EQ(box.shown[0].subject, "data.txt");
    EXPECT_EQ(box.shown[0].os_code, EIO);
  }
}

TEST_F(PrepareInputTest, PreparedFileThatCannotBeCreatedIsACreateFailure) {
  ScriptedBox box({Choice::kRetry, Choice::kDefault});
  failures_.set_box(&box);
  PosixFileSystem posix(dir_.path());
  FaultyFileSystem fs(posix);
  fs.create_fault = FaultyFileSystem::Times("data2.txt", 1, EROFS);
  EXPECT_EQ(Prepare("PT A\r\nER\r\n", &fs), "PT A\r\nER\r\n");  // Retry creates it

  FaultyFileSystem always(posix);
  always.create_fault = FaultyFileSystem::Times("data2.txt", 1000, EROFS);
  // The file from the Retry run is still in the folder before this call, so its absence afterwards
  // is this call's doing.
  Prepare("PT A\r\n", &always);  // Default goes on without the file; the old one is gone
  EXPECT_FALSE(dir_.Exists("data2.txt"));
  ASSERT_EQ(box.shown.size(), 2u);
  EXPECT_EQ(box.shown[1].kind, FailureKind::kCreate);
  EXPECT_EQ(box.shown[1].subject, "data2.txt");
}

TEST_F(PrepareInputTest, IncompleteWriteOfThePreparedFileIsAWriteFailure) {
  WriteInput("PT A\r\nER\r\n");
  // With no scripted choices the box answers Quit, so the failed write ends in QuitRun.
  ScriptedBox box;
  Failures failures(&box);
  PosixFileSystem posix(dir_.path());
  FaultyFileSystem fs(posix);
  fs.write_fault = FaultyFileSystem::After("data2.txt", 0, ENOSPC);  // a disk without room
  try {
    PrepareInputFiles(fs, failures);
    FAIL() << "expected the run to end";
  } catch (const QuitRun& quit) {
    EXPECT_EQ(quit.error.kind, FailureKind::kWrite);
    EXPECT_EQ(quit.error.subject, "data2.txt");
    EXPECT_EQ(quit.error.os_code, ENOSPC);
  }
}

}  // namespace
}  // namespace bib
