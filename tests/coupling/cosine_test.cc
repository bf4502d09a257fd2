/*
 * Runs COSINE on small inputs and compares the tables, the two .dat files and the console rows it
 * leaves with figures worked out by hand. Input reaches it in two ways: through the matrix step
 * from author and reference tables, or from a matrix and word list written directly. Either way
 * the tables on disk and the ReferenceCounts passed in have to describe the same matrix, column
 * for column and row for row. The last test covers the early stop on a column that adds up to
 * zero.
 */
#include "coupling/cosine.h"

#include <gtest/gtest.h>

#include "coupling/author_matrix.h"
#include "tests/coupling/coupling_fixture.h"

namespace bib {
namespace {

using Rows = std::vector<std::vector<std::string>>;

class CosineTest : public CouplingTest {
 protected:
  // From au and cr through the matrix step and COSINE, as MAIN runs them.
  void RunAnalysis() {
    ASSERT_GT(MatrixColumns(ctx_, Number::Dec(0, 1)), 0);
    // The counts go from here straight to COSINE, so they must come from the same run that filled
    // matrix.dbf.
    ReferenceCounts counts = MatrixCount(ctx_);
    db_.ResetStage();
    COSINE(ctx_, counts);
  }
  // matrix.dbf with the given N 6 columns and counts (0 stays blank), and
  // words.dbf with the given words, as the matrix step leaves them; returns
  // the counts as the step hands them on.
  ReferenceCounts WriteMatrix(const std::vector<std::string>& columns,
                              const std::vector<std::vector<int>>& rows,
                              const std::vector<std::string>& words) {
    std::vector<ColumnDef> defs;
    for (const std::string& c : columns) defs.push_back({c, "n", 6});
    Create("matrix", defs);
    ReferenceCounts counts(static_cast<int>(columns.size()));
    for (const auto& row : rows) {
      db_.AppendBlank();
      std::vector<Cell> cells;
      for (size_t c = 0; c < row.size(); ++c) {
        // Table columns are numbered from 1, cells from 0: the first value of a row goes to
        // Column{1} but to cell 0.
        if (row[c] != 0) db_.PutInt(Column{static_cast<int>(c) + 1}, row[c]);
        cells.push_back({static_cast<int>(c), static_cast<Count>(row[c])});
      }
      // A row of zeros is added too. The number of rows divides the products behind the bounds, so
      // leaving one out would shift them.
      counts.AddRow(cells);
    }
    Create("words", {{"word", "c", 25}});
    for (const std::string& w : words) {
      db_.AppendBlank();
      db_.Put("word", w);
    }
    db_.CloseAll();
    return counts;
  }
  // The summary screen's four figures, as its rows show them.
  std::vector<std::string> Summary(const std::string& mean, const std::string& positive,
                                   const std::string& lower, const std::string& upper) {
    return {"     The mean of the cosine of the lower triangle is  :  " + mean,
            "     but when the zeros are not included (cosine > 0) :  " + positive,
            "     Pearson's r = 0 for  " + lower + " < cosine < " + upper};
  }
  std::vector<std::string> ShownSummary() {
    // Row 12 is left out because the bounds stand on row 13, below the two means.
    return {console_.Row(10), console_.Row(11), console_.Row(13)};
  }
};

// DOE holds 1, 1 and SMITH 2, 1 over X and Y. The co-occurrence is 1*2 + 1*1 = 3, the sums of
// squares are 2 and 5, and the cosine is 3 / sqrt(10) = 0.948683.
TEST_F(CosineTest, WorkedExampleEndToEnd) {
  WriteAuthors({{"n1", "Smith, J"}, {"n1", "Doe, A"}, {"n2", "Smith, K"}});
  WriteReferences({{"n1", "X"}, {"n1", "Y"}, {"n2", "X"}});
  RunAnalysis();

  EXPECT_EQ(Read("matrix").rows, (Rows{{"     1", "     2"}, {"     1", "     1"}}));
  EXPECT_EQ(ReadColumn("words", "WORD"), (std::vector<std::string>{"DOE", "SMITH"}));
  Contents coocc = Read("coocc");
  EXPECT_EQ(coocc.columns, (std::vector<std::string>{"DOE", "SMITH"}));
  EXPECT_EQ(coocc.rows, (Rows{{"", "     3"}, {"     3", ""}}));  // the diagonal stays blank
  Contents cosine = Read("cosine");
  EXPECT_EQ(cosine.columns, (std::vector<std::string>{"DOE", "SMITH"}));
  EXPECT_EQ(cosine.rows, (Rows{{"  0.000000", "  0.948683"}, {"  0.948683", "  0.000000"}}));
  EXPECT_FALSE(Exists("matrix2.dbf"));  // the sums come from the counts, not a work copy
  // The matrix step leaves temp.dbf behind, so its absence here shows that COSINE removes it.
  EXPECT_FALSE(Exists("temp.dbf"));

  EXPECT_EQ(ReadFile("coocc.dat"),
            "\r\n*Vertices 2"
            "\r\n1 \"Doe\""
            "\r\n2 \"Smith\""
            "\r\n*Matrix"
            "\r\n     0      3 "
            "\r\n     3      0 "
            "\r\n\x1a");
  // The vertex sizes are natural logarithms of the column sums: ln 2 = 0.693147 for DOE and ln 3 =
  // 1.098612 for SMITH.
  EXPECT_EQ(ReadFile("cosine.dat"),
            "\r\n*Vertices 2"
            "\r\n1 \"Doe\" 0.0 0.0 0.0  x_fact 0.693147 y_fact 0.693147"
            "\r\n2 \"Smith\" 0.0 0.0 0.0  x_fact 1.098612 y_fact 1.098612"
            "\r\n*Matrix "
            "\r\n0.000000 0.948683 "
            "\r\n0.948683 0.000000 \x1a");

  // With two columns there is one pair, so both means are its cosine, and the two largest and two
  // smallest normalised sums are the same two: (2 / sqrt(2)) * (3 / sqrt(5)) / 2 rows = 0.949 for
  // both bounds.
  EXPECT_EQ(ShownSummary(), Summary("0.949", "0.949", "0.949", "0.949"));
  EXPECT_EQ(console_.Row(14), "     (Doumar & Harvenik, JASIST, 2009.)");
  EXPECT_EQ(console_.keys_waited(), 0);
  EXPECT_EQ(db_.decimals(), 6);
  EXPECT_TRUE(box_.shown.empty());
}

// The network lines, the means and the bounds for small matrices.
TEST_F(CosineTest, CouplingOfHandMadeMatrices) {
  // The bounds are the product of the two smallest and of the two largest normalised sums (sum /
  // root of the sum of squares), each over the number of rows. In the last case that gives 1*2/10
  // = 0.2 and 3*2/10 = 0.6, where the all-zero row counts as the tenth. In the first, both sums
  // are 3 / sqrt(5), so 1.8 / 2 = 0.9.
  struct Case {
    const char* what;
    std::vector<std::vector<int>> rows;  // two or three columns A, B, C
    std::string cosine_lines;            // the matrix lines of cosine.dat
    std::vector<std::string> summary;    // mean, positive mean, lower, upper
  } cases[] = {
      {"equal counts",
       {{1, 1}, {2, 2}},
       "0.000000 1.000000 \r\n1.000000 0.000000 ",
       {"1.000", "1.000", "0.900", "0.900"}},
      {"no reference shared",
       {{1, 0}, {0, 3}},
       "0.000000 0.000000 \r\n0.000000 0.000000 ",
       {"0.000", "0.000", "0.500", "0.500"}},
      // Normalised sums 1, 3 and 2 over ten rows.
      {"bounds",
       {{1, 1, 1},
        {0, 1, 1},
        {0, 1, 1},
        {0, 1, 1},
        {0, 1, 0},
        {0, 1, 0},
        {0, 1, 0},
        {0, 1, 0},
        {0, 1, 0},
        {0, 0, 0}},
       "0.000000 0.333333 0.500000 \r\n0.333333 0.000000 0.666667 \r\n0.500000 0.666667 0.000000 ",
       {"0.500", "0.500", "0.200", "0.600"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> columns = {"A", "B", "C"};
    columns.resize(c.rows[0].size());
    COSINE(ctx_, WriteMatrix(columns, c.rows, columns));
    std::string file = ReadFile("cosine.dat");
    // The 10 skips the marker itself: "*Matrix " with its trailing blank is 8 characters, the line
    // end 2 more.
    size_t start = file.find("*Matrix \r\n") + 10;
    EXPECT_EQ(file.substr(start), c.cosine_lines + "\x1a");
    EXPECT_EQ(ShownSummary(), Summary(c.summary[0], c.summary[1], c.summary[2], c.summary[3]));
  }
}

// A single column has no pair, so both means and both bounds are 0 instead of a division by zero.
// The vertex size is 0 as well, since the column sum is 1 and ln 1 = 0.
TEST_F(CosineTest, OneColumnLabelsAndSizes) {
  COSINE(ctx_, WriteMatrix({"MCDONALD"}, {{1}, {0}}, {"MCDONALD"}));
  EXPECT_EQ(Read("coocc").rows, (Rows{{""}}));
  EXPECT_EQ(Read("cosine").rows, (Rows{{"  0.000000"}}));
  EXPECT_EQ(ReadFile("coocc.dat"),
            "\r\n*Vertices 1\r\n1 \"Mcdonald\"\r\n*Matrix\r\n     0 \r\n\x1a");
  EXPECT_EQ(ReadFile("cosine.dat"),
            "\r\n*Vertices 1\r\n1 \"Mcdonald\" 0.0 0.0 0.0  x_fact 0.000000 y_fact 0.000000"
            "\r\n*Matrix \r\n0.000000 \x1a");
  EXPECT_EQ(ShownSummary(), Summary("0.000", "0.000", "0.000", "0.000"));
}

// Two surnames sharing their first ten characters: each vertex takes its
// size from its own column, and the long surname keeps its full label.
TEST_F(CosineTest, VertexSizesComeFromTheSurnamesOwnColumn) {
  WriteAuthors(
      {{"r1", "Martinez-Lopez, A"}, {"r2", "Martinez-Lopez, A"}, {"r3", "Martinez-Lorente, B"}});
  // The first surname gets 1 in X and 1 in Y, the second 1 in X only. Their sizes are therefore ln
  // 2 and ln 1 = 0, and the cosine is 1 / sqrt(2) = 0.707107. Swapped or shared columns would show
  // in the sizes.
  WriteReferences({{"r1", "X"}, {"r2", "Y"}, {"r3", "X"}});
  RunAnalysis();
  std::string file = ReadFile("cosine.dat");
  EXPECT_NE(file.find("\r\n1 \"Martinezlopez\" 0.0 0.0 0.0  x_fact 0.693147 y_fact 0.693147\r\n"),
            std::string::npos)
      << file;
  EXPECT_NE(file.find("\r\n2 \"Martinezlorente\" 0.0 0.0 0.0  x_fact 0.000000 y_fact 0.000000\r\n"),
            std::string::npos)
      << file;
  EXPECT_NE(file.find("*Matrix \r\n0.000000 0.707107 \r\n0.707107 0.000000 \x1a"),
            std::string::npos)
      << file;
}

TEST_F(CosineTest, ZeroColumnStopsTheStage) {
  // The marker text reveals whether the stopped stage still rewrites coocc.dat.
  WriteFile("coocc.dat", "earlier run");
  COSINE(ctx_,
         WriteMatrix({"DOE", "NULL", "SMITH"}, {{1, 0, 1}, {2, 0, 0}}, {"DOE", "NULL", "SMITH"}));
  EXPECT_EQ(console_.Row(10),
            "     The sumtotal of one of the variables (columns) adds up to zero.");
  EXPECT_EQ(console_.Row(11), "     This can generate problems in the analysis;");
  EXPECT_EQ(console_.Row(12), "     the program execution is therefore interrupted");
  EXPECT_EQ(console_.Row(13), "     and the results will be incomplete.");
  EXPECT_EQ(console_.Row(16), "     The problem is generated by the variable named NULL");
  EXPECT_EQ(console_.Row(17),
            "     Please, return after correction of the problem in the input file.");
  EXPECT_EQ(console_.Row(18), "     Records without cited references should not be included.");
  EXPECT_EQ(console_.Row(22), "");
  EXPECT_EQ(console_.Row(23), "Press any key to continue...");
  // The stop waits for one key, whereas a complete run waits for none.
  EXPECT_EQ(console_.keys_waited(), 1);

  // Both tables already have their three rows when the stage stops, but no cell is filled, not
  // even the zeros that a complete run puts on the cosine diagonal.
  EXPECT_EQ(Read("coocc").rows, (Rows(3, {"", "", ""})));
  EXPECT_EQ(Read("cosine").rows, (Rows(3, {"", "", ""})));
  EXPECT_EQ(ReadFile("coocc.dat"), "earlier run");
  EXPECT_FALSE(Exists("cosine.dat"));
}

}  // namespace
}  // namespace bib
