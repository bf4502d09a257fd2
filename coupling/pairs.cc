// The stage PAIRS: the pairs of surnames that share a cited reference, from
// the counts of the pairs form, streamed to two files, the sums of the
// surname columns in a third, then the summary screen of the matrix form,
// with the same figures by the same definitions.
//
// Memory stays proportional to the counts and the surnames: the pairs are
// gathered one surname at a time (see coupling_engine.h) and written as
// they come, in the order of the surnames (a), then of their partners (b).
// This thread computes the pairs and lays out their rows and lines; the
// table store writes both files behind it on threads of their own, in
// blocks of bounded number (record_blocks.h, text_file.h), so computing and
// the kernel's copying overlap and memory does not grow with the pairs.
//
// pairs.dbf, one row per pair a < b (in the order of words.txt) whose
// co-occurrence is above 0:
//   A       C  the surname a in full, as wide as the longest surname
//   B       C  the surname b, likewise
//   COOCC   N  the co-occurrence: 6 digits wide as the cells of coocc.dbf,
//              or as many as the largest sum of squares has, which no
//              co-occurrence exceeds
//   COSINE  N  10 with 6 decimals, the text cosine.dbf of the matrix form
//              holds for the same pair
//
// coupling.net, a Pajek network as igraph, networkx and Gephi read it (no
// empty line in front, no 0x1A at the end; lines end in CR LF):
//   *Vertices n
//   1 "Doe" 0.0 0.0 0.0  x_fact 0.693147 y_fact 0.693147   (one per surname,
//                    labels and sizes as cosine.dat writes them; the label
//                    from the surname in full)
//   *Edges
//   1 2 0.948683     (one per row of pairs.dbf: the vertex numbers of a and
//                    b, and the cosine without leading blanks)
//
// wordsums.dbf, one row per surname column in the order of words.txt,
// written after the two files above, so that it stands for a pairs
// analysis that went to its end (every run removes it as it starts, since
// it remakes the tables the figures come from). With pairs.dbf and the
// number of distinct references left in cr.dbf it gives the four figures
// of the summary again, to the bit (the export works them out so):
//   WORD       C  the surname in full, as A and B of pairs.dbf
//   CITATIONS  N  the column sum: the citations counted for the surname,
//                 each cited-reference row once for every author of its
//                 record under the surname (the vertex size of coupling.net
//                 is its natural logarithm)
//   SQUARES    N  the sum of the squares of the column's counts: the
//                 co-occurrence of the surname with itself
//   both numbers as wide as COOCC, which no sum of squares exceeds, nor a
//   column sum (a count is at most its square)
#include "coupling/pairs.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "coupling/coupling_engine.h"
#include "coupling/coupling_output.h"
#include "stage/schema.h"
#include "tablestore/record_blocks.h"
#include "tablestore/record_builder.h"
#include "tablestore/text_rules.h"

namespace bib {

namespace {

constexpr int kPairsSlot = 1;
constexpr int kCooccMinWidth = 6;        // as the cells of coocc.dbf
constexpr int kPairsProgressEvery = 64;  // surnames

// The number of decimal digits of a whole number.
int DigitCount(WideCount v) {
  int n = 1;
  while (v >= 10) {
    v /= 10;
    ++n;
  }
  return n;
}

// The text of a vertex number and a blank, in a word of its own.
struct VertexNumber {
  char text[16];
  uint8_t length;
};

// Copies n bytes (n > 0) by whole words, the last one overlapping the one
// before: a short cell of any width in a few moves.
inline void CopyShort(char* to, const char* from, size_t n) {
  if (n >= 16) {
    size_t k = 0;
    for (; k + 16 < n; k += 16) std::memcpy(to + k, from + k, 16);
    std::memcpy(to + n - 16, from + n - 16, 16);
  } else if (n >= 8) {
    std::memcpy(to, from, 8);
    std::memcpy(to + n - 8, from + n - 8, 8);
  } else {
    for (size_t k = 0; k < n; ++k) to[k] = from[k];
  }
}

// The table `name` with `columns` through the structure table (whose rows
// name the columns and their types in lower case), open in kPairsSlot.
TableRef MakeTable(TableStore& db, const std::string& name,
                   const std::vector<ColumnInfo>& columns) {
  TableRef table = db.Slot(kPairsSlot);
  std::vector<ColumnInfo> rows = columns;
  for (ColumnInfo& c : rows) c.name = Lower(c.name);
  table.CreateTable(name, kStructureTable, rows, StructureSpelling::kLowerCase);
  return table;
}

// wordsums.dbf from the sums of the engine.
void WriteWordSums(TableStore& db, const CouplingEngine& engine, int n,
                   const std::vector<std::string>& surnames, int surname_width, int width) {
  const std::vector<ColumnInfo> columns = {{"WORD", ColumnType::kCharacter, surname_width, 0},
                                           {"CITATIONS", ColumnType::kNumeric, width, 0},
                                           {"SQUARES", ColumnType::kNumeric, width, 0}};
  TableRef wordsums = MakeTable(db, kWordSumsTable, columns);
  if (!wordsums.InUse()) return;  // its creation failed and was answered Default
  RecordBuilder row(columns);
  const Column word{1}, sum{2}, squares{3};
  for (int c = 0; c < n; ++c) {
    row.Text(word, surnames[c]);
    row.Whole(sum, engine.Sum(c));
    row.Whole(squares, engine.SumOfSquares(c));
    wordsums.Append(row);
  }
  wordsums.Close();
}

}  // namespace

long long PAIRS(RunContext& ctx, const AuthorCounts& counts) {
  ActiveRoutine here(ctx.trace(), "PAIRS");
  TableStore& db = ctx.db;
  const std::vector<std::string>& surnames = counts.surnames;
  CouplingEngine engine(counts.counts);
  const int n = std::min(engine.columns(), static_cast<int>(surnames.size()));

  size_t surname_width = 1;
  for (const std::string& s : surnames) surname_width = std::max(surname_width, s.size());
  WideCount largest = 0;
  for (int c = 0; c < n; ++c) largest = std::max(largest, engine.SumOfSquares(c));
  const int coocc_width = std::max(kCooccMinWidth, DigitCount(largest));
  const int text_width = static_cast<int>(surname_width);

  const std::vector<ColumnInfo> columns = {
      {"A", ColumnType::kCharacter, text_width, 0},
      {"B", ColumnType::kCharacter, text_width, 0},
      {"COOCC", ColumnType::kNumeric, coocc_width, 0},
      {"COSINE", ColumnType::kNumeric, kCosineWidth, kCosineDecimals}};
  const Column a{1}, b{2}, coocc{3}, cosine{4};
  TableRef pairs_table = MakeTable(db, kPairsTable, columns);
  // Without the table (its creation failed and was answered Default) only
  // the network file is written; the row is still laid out, for the
  // cosine's text.
  const bool table = pairs_table.InUse();
  std::unique_ptr<RecordBlocks> blocks;
  if (table) blocks = pairs_table.AppendInBlocks();
  RecordBuilder row(columns);

  std::unique_ptr<TextFileWriter> net = db.CreateTextFile(kCouplingNetworkFile);
  net->Write("*Vertices " + std::to_string(n) + "\r\n");
  for (int c = 0; c < n; ++c) {
    const std::string size = VertexSize(static_cast<double>(engine.Sum(c)), kCosineDecimals);
    net->Write(std::to_string(c + 1) + " \"" + VertexLabel(surnames[c]) +
               "\" 0.0 0.0 0.0  x_fact " + size + " y_fact " + size + "\r\n");
  }
  net->Write("*Edges\r\n");

  // The rows are laid out in place in the table's blocks, from the bytes
  // the builder stores: the deletion flag and A once per surname a, B from
  // a cell kept per surname, the numbers by the number rule's writers. The
  // edge line takes the cosine's digits from the row and the vertex numbers
  // from a text kept per surname.
  const size_t at_b = row.Offset(b), at_coocc = row.Offset(coocc), at_cosine = row.Offset(cosine);
  const size_t b_width = at_coocc - at_b;
  std::vector<char> b_cells(static_cast<size_t>(n) * b_width);
  for (int c = 0; c < n; ++c) {
    row.Text(b, surnames[c]);
    std::memcpy(b_cells.data() + static_cast<size_t>(c) * b_width, row.Stored(b).data(), b_width);
  }
  std::vector<VertexNumber> vertex(static_cast<size_t>(n));
  for (int c = 0; c < n; ++c) {
    char* const end = std::to_chars(vertex[c].text, vertex[c].text + 12, c + 1).ptr;
    *end = ' ';
    vertex[c].length = static_cast<uint8_t>(end + 1 - vertex[c].text);
  }
  // Rows go elsewhere when they cannot lie in blocks: into the builder,
  // appended from there (or to no table at all).
  const bool in_place = blocks && blocks->InPlace();

  // Each surname's pairs go in three passes over what it gathered, each of
  // them a loop whose rounds do not wait on each other: the cosines, their
  // digits, then the rows and lines.
  std::vector<int> partner;
  std::vector<WideCount> cooccurrence;
  std::vector<double> value;
  std::vector<uint64_t> digits;
  std::vector<uint8_t> plain;
  CosineTally tally;
  long long pairs = 0;
  constexpr size_t kLineMax = 3 * sizeof(VertexNumber) + 16;  // "i j cosine" CR LF, moved in words
  for (int i = 0; i < n; ++i) {
    if (i % kPairsProgressEvery == 0) ctx.console.Progress("Pairs (surnames)", i, n);
    partner.clear();
    cooccurrence.clear();
    engine.PairsAfter(i, [&](int j, WideCount x) {
      partner.push_back(j);
      cooccurrence.push_back(x);
    });
    const size_t count = partner.size();
    if (count == 0) continue;
    pairs += static_cast<long long>(count);
    value.resize(count);
    digits.resize(count);
    plain.resize(count);
    for (size_t k = 0; k < count; ++k) value[k] = engine.Cosine(i, partner[k], cooccurrence[k]);
    for (size_t k = 0; k < count; ++k) tally.AddPair(value[k]);
    for (size_t k = 0; k < count; ++k) plain[k] = CosineDigits(value[k], &digits[k]) ? 1 : 0;

    row.Text(a, surnames[i]);
    const char* const head = row.data();  // the deletion flag and A
    const VertexNumber& from = vertex[i];
    for (size_t k = 0; k < count; ++k) {
      const int j = partner[k];
      char* record = in_place ? blocks->Next() : row.data();
      if (record != head) CopyShort(record, head, at_b);
      CopyShort(record + at_b, b_cells.data() + static_cast<size_t>(j) * b_width, b_width);
      FormatWholeTo(record + at_coocc, cooccurrence[k], coocc_width, 0);
      if (plain[k]) {
        std::memcpy(record + at_cosine, "  ", 2);
        std::memcpy(record + at_cosine + 2, &digits[k], 8);
      } else {
        FormatNumberTo(record + at_cosine, value[k], kCosineWidth, kCosineDecimals);
      }
      if (!in_place && table) blocks->Append(row);
      // The edge line: the cosine's text without its leading blanks.
      const VertexNumber& to = vertex[j];
      char* p = net->Reserve(kLineMax);
      std::memcpy(p, from.text, sizeof from.text);
      p += from.length;
      std::memcpy(p, to.text, sizeof to.text);
      p += to.length;
      if (plain[k]) {
        std::memcpy(p, &digits[k], 8);
        p += 8;
      } else {
        std::string_view text(record + at_cosine, kCosineWidth);
        text.remove_prefix(std::min(text.find_first_not_of(' '), text.size()));
        std::memcpy(p, text.data(), text.size());
        p += text.size();
      }
      std::memcpy(p, "\r\n", 2);
      net->Commit(p + 2);
    }
  }
  if (blocks) blocks->Finish();
  pairs_table.Close();
  net->Close();
  WriteWordSums(db, engine, n, surnames, text_width, coocc_width);
  ctx.console.EndProgress();

  std::vector<double> normalised = engine.NormalisedSums();
  normalised.resize(n);
  SummaryScreen(ctx.console, tally.Summary(n, PearsonZeroBounds(normalised, engine.rows())));
  db.CloseAll();
  return pairs;
}

}  // namespace bib
