#include "coupling/author_matrix.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "coupling/author_key.h"
#include "tests/coupling/coupling_fixture.h"

namespace bib {
namespace {

using Rows = std::vector<std::vector<std::string>>;
using Names = std::vector<std::string>;

class AuthorMatrixTest : public CouplingTest {
 protected:
  // The step as the driver runs it when no stop intervenes.
  long RunStep(double threshold = 0.0) {
    long rows = MatrixColumns(ctx_, Number::Dec(threshold, 1));
    if (rows > 0 && rows < 1023) MatrixCount(ctx_);
    db_.ResetStage();
    return rows;
  }
  Names Words() { return ReadColumn("words", "WORD"); }
};

TEST_F(AuthorMatrixTest, WorkedExampleCountsAuthorsPerReference) {
  WriteAuthors({{"n1", "Smith, J"}, {"n1", "Doe, A"}, {"n2", "Smith, K"}});
  WriteReferences({{"n1", "X"}, {"n1", "Y"}, {"n2", "X"}});
  EXPECT_EQ(RunStep(), 2);

  Contents temp = Read("temp");  // by now the structure of words.dbf
  EXPECT_EQ(temp.rows, (Rows{{"word", "c", " 25", ""}}));
  Contents matrix = Read("matrix");
  EXPECT_EQ(matrix.columns, (Names{"DOE", "SMITH"}));
  EXPECT_EQ(matrix.rows, (Rows{{"     1", "     2"}, {"     1", "     1"}}));
  EXPECT_EQ(Words(), (Names{"DOE", "SMITH"}));
  EXPECT_EQ(ReadFile("words.txt"),
            "DOE" + std::string(77, ' ') + "\r\nSMITH" + std::string(75, ' ') + "\r\n\x1a");
  EXPECT_EQ(ReadColumn("au1", "AU"), (Names{"SMITH", "DOE", "SMITH"}));
  for (const char* index : {"au.ntx", "cr.ntx", "crnr.ntx", "nr.ntx"})
    EXPECT_TRUE(Exists(index)) << index;
  EXPECT_TRUE(box_.shown.empty());
}

TEST_F(AuthorMatrixTest, CountsEveryCitationOfEveryAuthor) {
  // r1 cites P twice; r2 has two authors called Lee; r3's only author has no
  // comma, so its reference Q gets a row with no count.
  WriteAuthors({{"r1", "Kim, A"}, {"r2", "Lee, B"}, {"r2", "Lee, C"}, {"r3", "Nobody"}});
  WriteReferences({{"r1", "P"}, {"r1", "P"}, {"r2", "P"}, {"r3", "Q"}});
  EXPECT_EQ(RunStep(), 2);
  Contents matrix = Read("matrix");
  EXPECT_EQ(matrix.columns, (Names{"KIM", "LEE"}));
  EXPECT_EQ(matrix.rows, (Rows{{"     2", "     2"}, {"", ""}}));
}

TEST_F(AuthorMatrixTest, ThresholdRemovesReferencesOccurringNoMoreThanTheCutOff) {
  // Ten reference rows: A twice, B three times, C five times.
  std::vector<Reference> refs;
  for (int i = 0; i < 10; ++i)
    refs.push_back({"r" + std::to_string(i), i < 2 ? "A" : i < 5 ? "B" : "C"});
  std::vector<Author> authors;
  for (int i = 0; i < 10; ++i)
    authors.push_back({"r" + std::to_string(i), "Au" + std::string(1, 'a' + i) + ", X"});

  struct Case {
    double threshold;
    Names texts;  // distinct texts left in cr.dbf
    long columns;
  } cases[] = {
      {0.0, {"A", "B", "C"}, 10},  // Enter
      {-5.0, {"A", "B", "C"}, 10},
      {20.0, {"B", "C"}, 8},  // cut-off 2: A (twice) goes, B (three times) stays
      {30.0, {"C"}, 5},       // cut-off 3: B goes
      {100.0, {}, 0},         // every reference goes: no structure row
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.threshold);
    db_.SetUnique(false);  // as at the start of a run
    WriteAuthors(authors);
    WriteReferences(refs);
    std::string before = ReadFile("cr.dbf");
    EXPECT_EQ(RunStep(c.threshold), c.columns);
    Names texts = ReadColumn("cr", "CR");
    texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts, c.texts);
    if (c.threshold <= 0) {
      EXPECT_EQ(ReadFile("cr.dbf"), before);
    }
  }
}

TEST_F(AuthorMatrixTest, ReturnsTheNumberOfSurnameColumns) {
  for (int surnames : {1022, 1023}) {
    SCOPED_TRACE(surnames);
    std::vector<Author> authors;
    for (int i = 0; i < surnames; ++i)
      authors.push_back({"r1", "S" + std::to_string(10000 + i) + ", A"});
    WriteAuthors(authors);
    WriteReferences({{"r1", "X"}});
    EXPECT_EQ(MatrixColumns(ctx_, Number::Dec(0, 1)), surnames);
    db_.ResetStage();
    EXPECT_EQ(Read("temp").rows.size(), static_cast<size_t>(surnames));
  }
}

TEST_F(AuthorMatrixTest, AuthorsOfRecordsWithoutReferencesOpenNoColumn) {
  // Doe's first row is on a record without references; the second opens
  // the column. Zed never stands on a record with references.
  WriteAuthors({{"r1", "Doe, A"}, {"r1", "Zed, A"}, {"r2", "Doe, B"}});
  WriteReferences({{"r2", "X"}});
  EXPECT_EQ(RunStep(), 1);
  EXPECT_EQ(Read("matrix").columns, (Names{"DOE"}));
  EXPECT_EQ(Words(), (Names{"DOE"}));
  EXPECT_EQ(ReadColumn("au1", "AU"), (Names{"DOE"}));
}

TEST_F(AuthorMatrixTest, CleanedNamesGiveColumnsOfTenAndWordsOfTwentyFive) {
  WriteAuthors({{"r1", "van der Berg-Smith, J. P."},
                {"r1", "de Solla Price, D"},
                {"r1", "O'Neil, A"},
                {"r1", "Wolfeschlegelsteinhausenbergerdorff, H"}});
  WriteReferences({{"r1", "X"}});
  EXPECT_EQ(RunStep(), 4);
  EXPECT_EQ(Read("matrix").columns, (Names{"DESOLLAPRI", "ONEIL", "VANDERBERG", "WOLFESCHLE"}));
  EXPECT_EQ(Words(),
            (Names{"DESOLLAPRICE", "ONEIL", "VANDERBERGSMITH", "WOLFESCHLEGELSTEINHAUSENB"}));
}

// Names whose cleaned form has no surname take no part: neither a column
// (which could not be created without a name) nor a word nor a count.
TEST_F(AuthorMatrixTest, NamesWithoutSurnameAfterCleaningTakeNoPart) {
  WriteAuthors({{"r1", "Doe, A"},
                {"r1", "--, B"},          // nothing but hyphens before the comma
                {"r1", "Smith, J\xa8K"},  // the comma goes with the 0xA8
                {"r1", ", C"},            // comma first
                {"r1", "Nocomma"}});
  WriteReferences({{"r1", "X"}});
  EXPECT_EQ(RunStep(), 1);
  Contents matrix = Read("matrix");
  EXPECT_EQ(matrix.columns, (Names{"DOE"}));
  EXPECT_EQ(matrix.rows, (Rows{{"     1"}}));
  EXPECT_EQ(Words(), (Names{"DOE"}));
  EXPECT_TRUE(box_.shown.empty());
}

// In name order SMITH&CO,A comes before SMITH,B ('&' sorts below the
// comma), while the word list puts SMITH before SMITH&CO. Each surname keeps
// its own column, in word-list order.
TEST_F(AuthorMatrixTest, ColumnsFollowTheWordListAndMatchSurnamesExactly) {
  WriteAuthors(
      {{"r1", "Smith&Co, A"}, {"r2", "Smith, B"}, {"r3", "Smithson, C"}, {"r3", "Doe, D"}});
  WriteReferences({{"r1", "X"}, {"r2", "Y"}, {"r3", "Y"}});
  EXPECT_EQ(RunStep(), 4);
  Contents matrix = Read("matrix");
  EXPECT_EQ(matrix.columns, (Names{"DOE", "SMITH", "SMITH&CO", "SMITHSON"}));
  EXPECT_EQ(matrix.rows, (Rows{{"", "", "     1", ""}, {"     1", "     1", "", "     1"}}));
  EXPECT_EQ(Words(), (Names{"DOE", "SMITH", "SMITH&CO", "SMITHSON"}));
}

// One surname, four authors as the export names them, two of them written
// in two ways. By surname they are one column; by surname and initials the
// three initials (and the name without any) are columns of their own, in
// the order of the key, and the two records of ZHANG XL join in one. SMITH&CO
// comes before SMITH in name order but after SMITH A in key order.
TEST_F(AuthorMatrixTest, TheAuthorKeyMakesTheColumns) {
  const std::vector<Author> authors = {
      {"r1", "Zhang, X.-L."}, {"r2", "Zhang, XL"},   {"r2", "Zhang, Y"}, {"r3", "Zhang, W."},
      {"r3", "Zhang,"},       {"r4", "Smith&Co, A"}, {"r4", "Smith, A"}, {"r4", "Nocomma"},
      {"r5", "Zhang, Q"},  // r5 cites nothing: no column
  };
  const std::vector<Reference> references = {
      {"r1", "X"}, {"r2", "X"}, {"r2", "Y"}, {"r3", "Y"}, {"r4", "Z"}};
  struct Case {
    AuthorKeyKind key;
    Names columns, words;
    Rows rows;  // X, Y, Z
  } cases[] = {
      {AuthorKeyKind::kSurname,
       {"SMITH", "SMITH&CO", "ZHANG"},
       {"SMITH", "SMITH&CO", "ZHANG"},
       {{"", "", "     3"}, {"", "", "     4"}, {"     1", "     1", ""}}},
      {AuthorKeyKind::kInitials,
       {"SMITHA", "SMITH&COA", "ZHANG", "ZHANGW", "ZHANGXL", "ZHANGY"},
       {"SMITH A", "SMITH&CO A", "ZHANG", "ZHANG W", "ZHANG XL", "ZHANG Y"},
       {{"", "", "", "", "     2", "     1"},
        {"", "", "     1", "     1", "     1", "     1"},
        {"     1", "     1", "", "", "", ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(AuthorKey::Of(c.key).name());
    db_.SetUnique(false);  // as at the start of a run
    ctx_.settings.author_key = c.key;
    WriteAuthors(authors);
    WriteReferences(references);
    EXPECT_EQ(RunStep(), static_cast<long>(c.columns.size()));
    EXPECT_EQ(ctx_.account.author_key, c.key);
    Contents matrix = Read("matrix");
    EXPECT_EQ(matrix.columns, c.columns);
    EXPECT_EQ(matrix.rows, c.rows);
    EXPECT_EQ(Words(), c.words);
    std::string words_txt;
    for (const std::string& w : c.words) words_txt += w + std::string(80 - w.size(), ' ') + "\r\n";
    EXPECT_EQ(ReadFile("words.txt"), words_txt + "\x1a");
  }
}

TEST_F(AuthorMatrixTest, SurnamesSharingTenCharactersGetNumberedColumns) {
  WriteAuthors(
      {{"r1", "Martinez-Lopez, A"}, {"r2", "Martinez-Lorente, B"}, {"r3", "Martinez-Lozano, C"}});
  WriteReferences({{"r1", "X"}, {"r2", "Y"}, {"r3", "Z"}, {"r3", "X"}});
  EXPECT_EQ(RunStep(), 3);
  Contents matrix = Read("matrix");
  EXPECT_EQ(matrix.columns, (Names{"MARTINEZLO", "MARTINEZL2", "MARTINEZL3"}));
  EXPECT_EQ(matrix.rows, (Rows{{"     1", "", "     1"}, {"", "     1", ""}, {"", "", "     1"}}));
  EXPECT_EQ(Words(), (Names{"MARTINEZLOPEZ", "MARTINEZLORENTE", "MARTINEZLOZANO"}));
}

}  // namespace
}  // namespace bib
