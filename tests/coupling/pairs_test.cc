#include "coupling/pairs.h"

#include <gtest/gtest.h>

#include "coupling/author_matrix.h"
#include "coupling/cosine.h"
#include "tests/coupling/coupling_fixture.h"

namespace bib {
namespace {

using Rows = std::vector<std::vector<std::string>>;
using Names = std::vector<std::string>;

class PairsTest : public CouplingTest {
 protected:
  // The pairs form from au and cr, as MAIN runs it; returns the pairs.
  long long RunPairs() {
    EXPECT_GT(MatrixColumns(ctx_, Number::Dec(0, 1)), 0);
    AuthorCounts counts = PairsCount(ctx_);
    db_.ResetStage();
    return PAIRS(ctx_, counts);
  }
  // The column names and definitions of a table: "A C 5 0", ...
  Names Layout(const std::string& table) {
    db_.Select(9);
    db_.Use(table);
    Names layout;
    for (const ColumnInfo& c : db_.Columns())
      layout.push_back(c.name + " " + static_cast<char>(c.type) + " " + std::to_string(c.width) +
                       " " + std::to_string(c.decimals));
    db_.Close();
    db_.Select(1);
    return layout;
  }
  Names Summary() {
    return {console_.Row(10), console_.Row(11), console_.Row(13), console_.Row(14)};
  }
};

TEST_F(PairsTest, WorkedExample) {
  WriteAuthors({{"n1", "Smith, J"}, {"n1", "Doe, A"}, {"n2", "Smith, K"}});
  WriteReferences({{"n1", "X"}, {"n1", "Y"}, {"n2", "X"}});
  EXPECT_EQ(RunPairs(), 1);

  EXPECT_EQ(Layout("pairs"), (Names{"A C 5 0", "B C 5 0", "COOCC N 6 0", "COSINE N 10 6"}));
  EXPECT_EQ(Read("pairs").rows, (Rows{{"DOE", "SMITH", "     3", "  0.948683"}}));
  EXPECT_EQ(ReadFile("coupling.net"),
            "*Vertices 2\r\n"
            "1 \"Doe\" 0.0 0.0 0.0  x_fact 0.693147 y_fact 0.693147\r\n"
            "2 \"Smith\" 0.0 0.0 0.0  x_fact 1.098612 y_fact 1.098612\r\n"
            "*Edges\r\n"
            "1 2 0.948683\r\n");
  // DOE cites X and Y once each; SMITH X twice (two records) and Y once.
  EXPECT_EQ(Layout("wordsums"), (Names{"WORD C 5 0", "CITATIONS N 6 0", "SQUARES N 6 0"}));
  EXPECT_EQ(Read("wordsums").rows,
            (Rows{{"DOE", "     2", "     2"}, {"SMITH", "     3", "     5"}}));
  EXPECT_EQ(ReadColumn("words", "WORD"), (Names{"DOE", "SMITH"}));
  EXPECT_EQ(ReadFile("words.txt"),
            "DOE" + std::string(77, ' ') + "\r\nSMITH" + std::string(75, ' ') + "\r\n\x1a");
  EXPECT_EQ(Summary(), (Names{"     The mean of the cosine of the lower triangle is  :  0.949",
                              "     but when the zeros are not included (cosine > 0) :  0.949",
                              "     Pearson's r = 0 for  0.949 < cosine < 0.949",
                              "     (Doumar & Harvenik, JASIST, 2009.)"}));
  for (const char* file : {"matrix.dbf", "coocc.dbf", "cosine.dbf", "coocc.dat", "cosine.dat"})
    EXPECT_FALSE(Exists(file)) << file;
  EXPECT_EQ(console_.keys_waited(), 0);
  EXPECT_TRUE(box_.shown.empty());
}

// The pairs are the cells above 0 over the diagonal of coocc.dbf, with the
// cosine texts of cosine.dbf, and the summary is the same: both forms on
// the same tables.
TEST_F(PairsTest, AgreesWithTheMatrixForm) {
  std::vector<Author> authors;
  std::vector<Reference> references;
  // Forty records of one to four authors from twelve surnames (some longer
  // than ten characters and sharing their first ten), each citing three to
  // eight of thirty references, some twice.
  const char* surnames[] = {"Abel",
                            "Baker",
                            "Martinez-Lopez",
                            "Martinez-Lorente",
                            "Chen",
                            "Doe",
                            "Wolfeschlegelsteinhausen",
                            "Zhang",
                            "Li",
                            "O'Neil",
                            "Smith",
                            "Smithson"};
  unsigned seed = 5;
  auto next = [&seed](unsigned m) {
    seed = seed * 1103515245 + 12345;
    return (seed >> 16) % m;
  };
  for (int r = 0; r < 40; ++r) {
    std::string nr = "n" + std::to_string(r);
    for (unsigned a = 0, k = 1 + next(4); a < k; ++a)
      authors.push_back({nr, std::string(surnames[next(12)]) + ", " + char('A' + next(5))});
    for (unsigned c = 0, k = 3 + next(6); c < k; ++c)
      references.push_back({nr, "Ref " + std::to_string(next(30)) + ", 2001, J"});
  }

  WriteAuthors(authors);
  WriteReferences(references);
  ASSERT_GT(MatrixColumns(ctx_, Number::Dec(0, 1)), 0);
  ReferenceCounts matrix_counts = MatrixCount(ctx_);
  db_.ResetStage();
  COSINE(ctx_, matrix_counts);
  const Names matrix_summary = Summary();
  const Contents coocc = Read("coocc");
  const Contents cosine = Read("cosine");
  const std::string words_txt = ReadFile("words.txt");
  const std::string words_dbf = ReadFile("words.dbf");
  const Names words = ReadColumn("words", "WORD");

  db_.SetUnique(false);  // as at the start of a run
  WriteAuthors(authors);
  WriteReferences(references);
  const long long pairs = RunPairs();
  EXPECT_EQ(Summary(), matrix_summary);
  EXPECT_EQ(ReadFile("words.txt"), words_txt);
  EXPECT_EQ(ReadFile("words.dbf"), words_dbf);

  Rows expected;
  std::vector<std::string> full;  // the surnames in full, from words.txt
  for (size_t at = 0; at + 82 <= words_txt.size(); at += 82)
    full.emplace_back(RTrim(words_txt.substr(at, 80)));
  for (size_t i = 0; i < coocc.rows.size(); ++i) {
    for (size_t j = i + 1; j < coocc.rows.size(); ++j) {
      if (std::string(AllTrim(coocc.rows[i][j])) == "0") continue;
      expected.push_back({full[i], full[j], coocc.rows[i][j], cosine.rows[i][j]});
    }
  }
  EXPECT_EQ(Read("pairs").rows, expected);
  EXPECT_EQ(pairs, static_cast<long long>(expected.size()));
  EXPECT_GT(expected.size(), 20u);
}

TEST_F(PairsTest, EdgeCases) {
  struct Case {
    const char* what;
    std::vector<Author> authors;
    std::vector<Reference> references;
    Rows pairs;
    std::string net;  // coupling.net from its "*Edges" line
    std::string mean;
  } cases[] = {
      {"one surname: no pairs",
       {{"n1", "Doe, A"}, {"n2", "Doe, B"}},
       {{"n1", "X"}, {"n2", "Y"}},
       {},
       "*Edges\r\n",
       "0.000"},
      {"no reference shared: no pairs",
       {{"n1", "Doe, A"}, {"n2", "Roe, B"}},
       {{"n1", "X"}, {"n2", "Y"}},
       {},
       "*Edges\r\n",
       "0.000"},
      // Labels and a and b from the surnames in full, past 25 characters.
      {"long surnames",
       {{"n1", "Wolfeschlegelsteinhausenbergerdorff, H"},
        {"n1", "Wolfeschlegelsteinhausenbergerdorfer, K"}},
       {{"n1", "X"}},
       {{"WOLFESCHLEGELSTEINHAUSENBERGERDORFER", "WOLFESCHLEGELSTEINHAUSENBERGERDORFF", "     1",
         "  1.000000"}},
       "*Edges\r\n1 2 1.000000\r\n",
       "1.000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    db_.SetUnique(false);
    WriteAuthors(c.authors);
    WriteReferences(c.references);
    EXPECT_EQ(RunPairs(), static_cast<long long>(c.pairs.size()));
    EXPECT_EQ(Read("pairs").rows, c.pairs);
    const std::string net = ReadFile("coupling.net");
    EXPECT_EQ(net.substr(net.find("*Edges")), c.net);
    EXPECT_EQ(console_.Row(10),
              "     The mean of the cosine of the lower triangle is  :  " + c.mean);
  }
  EXPECT_NE(ReadFile("coupling.net").find("\r\n1 \"Wolfeschlegelsteinhausenbergerdorfer\" "),
            std::string::npos);
}

// Counts, sums of squares and co-occurrences far beyond the six digits of
// the matrix form's cells: no limit, no failure box, the column as wide as
// the largest sum of squares needs.
TEST_F(PairsTest, LargeCountsNeedNoBox) {
  std::vector<Author> authors(1000, {"n1", "Smith, J"});
  authors.push_back({"n1", "Doe, A"});
  WriteAuthors(authors);
  WriteReferences(std::vector<Reference>(1000, {"n1", "T"}));
  EXPECT_EQ(RunPairs(), 1);
  // Doe 1 000 and Smith 1 000 000 in the one reference row.
  EXPECT_EQ(Layout("pairs")[2], "COOCC N 13 0");
  EXPECT_EQ(Read("pairs").rows, (Rows{{"DOE", "SMITH", "   1000000000", "  1.000000"}}));
  EXPECT_EQ(Read("wordsums").rows, (Rows{{"DOE", "         1000", "      1000000"},
                                         {"SMITH", "      1000000", "1000000000000"}}));
  EXPECT_TRUE(box_.shown.empty());
}

}  // namespace
}  // namespace bib
