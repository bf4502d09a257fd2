// Text files of exactly the bytes written, and their failures.
#include "tablestore/text_file.h"

#include <cerrno>
#include <filesystem>

#include "tests/support/faulty_file_system.h"
#include "tests/tablestore/store_fixture.h"

namespace bib {
namespace {

// The tests write through TextFileWriter and read the file back from disk to compare. The failure
// tests hand the writer faulty_ instead of fs_, so a chosen file fails to be created or runs out
// of room.
class TextFileTest : public StoreTest {
 protected:
  TextFileTest() : faulty_(fs_) {}
  testing::FaultyFileSystem faulty_;
};

TEST_F(TextFileTest, HoldsExactlyTheBytesWritten) {
  WriteFile("network.net", "an earlier file, longer than the new one");
  std::string big;
  // The shift binds before the comparison, so the loop stops at 3 MiB, 3145728 bytes.
  for (int i = 0; big.size() < 3u << 20; ++i) big += std::to_string(i) + " 1 0.500000\r\n";
  {
    TextFileWriter net(fs_, failures_, "network.net");
    net.Write("*Vertices 2\r\n");
    net.Write(big);  // beyond the buffer
    net.Write("*Edges\r\n");
    std::string lines;
    for (int i = 0; i < 300000; ++i) {  // straight into the blocks
      const std::string line = std::to_string(i) + " 2 0.5\r\n";
      char* p = net.Reserve(line.size());
      line.copy(p, line.size());
      // Commit takes the end of the text just copied, not its length.
      net.Commit(p + line.size());
      lines += line;
    }
    big += "*Edges\r\n" + lines;
    net.Close();
  }
  EXPECT_EQ(ReadFile("network.net"), "*Vertices 2\r\n" + big);
  {
    TextFileWriter unclosed(fs_, failures_, "unclosed.net");
    unclosed.Write("a\r\n");
  }
  EXPECT_EQ(ReadFile("unclosed.net"), "a\r\n");  // written when the writer goes
  EXPECT_TRUE(box_.shown.empty());
}

TEST_F(TextFileTest, CreateFailureRetryDefaultAndQuit) {
  // Retry creates the file at the second attempt, Default carries on with no file, and Quit throws
  // QuitRun.
  struct Case {
    Choice answer;
    bool written;
  } cases[] = {{Choice::kRetry, true}, {Choice::kDefault, false}, {Choice::kQuit, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.answer));
    // The Retry case leaves a file behind, which would make the Exists check fail for Default.
    std::filesystem::remove(Path("coupling.net"));
    box_.shown.clear();
    box_.answers = {c.answer};
    faulty_.create_fault = testing::FaultyFileSystem::Times("coupling.net", 1, EACCES);
    try {
      TextFileWriter net(faulty_, failures_, "coupling.net");
      net.Write("*Vertices 0\r\n");
      net.Close();
      EXPECT_NE(c.answer, Choice::kQuit);
    } catch (const QuitRun&) {
      EXPECT_EQ(c.answer, Choice::kQuit);
    }
    // An assertion that stops the test, because the next line indexes the first box.
    ASSERT_EQ(box_.shown.size(), 1u);
    EXPECT_EQ(box_.shown[0].MessageLine(), "Error DBFNTX/1004  Create error: coupling.net");
    EXPECT_EQ(Exists("coupling.net"), c.written);
    if (c.written) {
      EXPECT_EQ(ReadFile("coupling.net"), "*Vertices 0\r\n");
    }
  }
}

// A full disk: the write failure's box (Quit only), and nothing written to
// the file after it.
TEST_F(TextFileTest, FullDiskIsTheWriteFailure) {
  // Ten of the 100-byte lines fit, out of 2000000 bytes offered.
  faulty_.room["coupling.net"] = 1000;
  std::string line(100, 'x');
  TextFileWriter net(faulty_, failures_, "coupling.net");
  try {
    for (int i = 0; i < 20000; ++i) net.Write(line);
    // The failure may surface in a Write or only here, so both stand inside the try.
    net.Close();
    FAIL() << "no write failure";
  } catch (const QuitRun& quit) {
    // rfind from position 0 returns 0 only when the text starts with this message.
    EXPECT_EQ(quit.Text().rfind("\nError DBFNTX/1011  Write error: coupling.net (DOS Error 28)", 0),
              0u)
        << quit.Text();
  }
  EXPECT_EQ(ReadFile("coupling.net").size(), 1000u);
}

}  // namespace
}  // namespace bib
