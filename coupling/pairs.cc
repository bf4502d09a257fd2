// The stage PAIRS: the pairs of surnames that share a cited reference, from
// the counts of the pairs form, streamed to two files, the sums of the
// surname columns in a third, then the summary screen of the matrix form,
// with the same figures by the same definitions.
//
// Memory stays proportional to the counts and the surnames: the pairs are
// gathered one surname at a time (see coupling_engine.h) and written as
// they come, in the order of the surnames (a), then of their partners (b).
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
#include <initializer_list>
#include <string>
#include <vector>

#include "coupling/coupling_engine.h"
#include "coupling/coupling_output.h"

namespace bib {

namespace {

constexpr int kPairsSlot = 1;
constexpr int kCooccMinWidth = 6;  // as the cells of coocc.dbf
constexpr int kCosineWidth = 10;
constexpr int kCosineDecimals = 6;
constexpr int kProgressEvery = 64;  // surnames

// The decimal digits of a whole number.
std::string Digits(WideCount v) {
  if ((v >> 64) == 0) return std::to_string(static_cast<uint64_t>(v));
  std::string text;
  do {
    text.push_back(static_cast<char>('0' + static_cast<int>(v % 10)));
    v /= 10;
  } while (v != 0);
  std::reverse(text.begin(), text.end());
  return text;
}

// A whole number right-aligned in `width` characters.
// The width always holds it (see the column COOCC).
template <typename Whole>
char* DigitsBefore(char* end, Whole v) {
  do {
    *--end = static_cast<char>('0' + static_cast<int>(v % 10));
    v /= 10;
  } while (v != 0);
  return end;
}
void WriteWhole(char* out, int width, WideCount v) {
  char* p = (v >> 64) == 0 ? DigitsBefore(out + width, static_cast<uint64_t>(v))
                           : DigitsBefore(out + width, v);
  std::memset(out, ' ', static_cast<size_t>(p - out));
}

struct ColumnDef {
  const char* name;
  const char* type;
  int width, decimals;
};

// The table `name` through the structure table temp.dbf, open in kPairsSlot.
void MakeTable(TableStore& db, const std::string& name, std::initializer_list<ColumnDef> columns) {
  db.Select(kPairsSlot);
  db.DeleteFile("temp.dbf");
  db.CreateStructureTable("temp");
  for (const ColumnDef& c : columns) {
    db.AppendBlank();
    db.Put("FIELD_NAME", c.name);
    db.Put("FIELD_TYPE", c.type);
    db.PutInt("FIELD_LEN", c.width);
    db.PutInt("FIELD_DEC", c.decimals);
  }
  db.DeleteFile(name + ".dbf");
  db.CreateFrom(name, "temp");
}

// wordsums.dbf from the sums of the engine; `padded` holds the surnames
// blank-padded to `surname_width`, one after the other.
void WriteWordSums(TableStore& db, const CouplingEngine& engine, int n, const std::string& padded,
                   size_t surname_width, int width) {
  MakeTable(db, "wordsums",
            {{"word", "c", static_cast<int>(surname_width), 0},
             {"citations", "n", width, 0},
             {"squares", "n", width, 0}});
  if (!db.InUse()) return;  // its creation failed and was answered Default
  std::string record(db.RecordBytes());
  const size_t sum_at = static_cast<size_t>(db.ColumnOffset(Column{2}));
  const size_t squares_at = static_cast<size_t>(db.ColumnOffset(Column{3}));
  for (int c = 0; c < n; ++c) {
    record.replace(1, surname_width, padded, c * surname_width, surname_width);
    WriteWhole(record.data() + sum_at, width, engine.Sum(c));
    WriteWhole(record.data() + squares_at, width, engine.SumOfSquares(c));
    db.AppendRecord(record);
  }
  db.Close();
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
  const int coocc_width = std::max(kCooccMinWidth, static_cast<int>(Digits(largest).size()));

  MakeTable(db, "pairs",
            {{"a", "c", static_cast<int>(surname_width), 0},
             {"b", "c", static_cast<int>(surname_width), 0},
             {"coocc", "n", coocc_width, 0},
             {"cosine", "n", kCosineWidth, kCosineDecimals}});
  // Without the table (its creation failed and was answered Default) only
  // the network file is written.
  const bool table = db.InUse();
  // The record, laid out as the table stores it: the deletion flag, then the
  // columns at full width.
  std::string record;
  size_t b_at = 0, coocc_at = 0, cosine_at = 0;
  if (table) {
    record.assign(db.RecordBytes());  // the blank record
    b_at = static_cast<size_t>(db.ColumnOffset(Column{2}));
    coocc_at = static_cast<size_t>(db.ColumnOffset(Column{3}));
    cosine_at = static_cast<size_t>(db.ColumnOffset(Column{4}));
  }
  // Every surname blank-padded to the column width, one after the other.
  std::string padded;
  padded.reserve(static_cast<size_t>(n) * surname_width);
  for (int c = 0; c < n; ++c) padded += PadCut(surnames[c], surname_width);

  std::unique_ptr<TextFileWriter> net = db.CreateTextFile("coupling.net");
  net->Write("*Vertices " + std::to_string(n) + "\r\n");
  for (int c = 0; c < n; ++c) {
    const std::string size = VertexSize(static_cast<double>(engine.Sum(c)), kCosineDecimals);
    net->Write(std::to_string(c + 1) + " \"" + VertexLabel(surnames[c]) +
               "\" 0.0 0.0 0.0  x_fact " + size + " y_fact " + size + "\r\n");
  }
  net->Write("*Edges\r\n");

  CosineTally tally;
  long long pairs = 0;
  char cosine_text[kCosineWidth];
  char line[80];  // "i j cosine" CR LF
  for (int i = 0; i < n; ++i) {
    if (i % kProgressEvery == 0) ctx.console.Progress("Pairs (surnames)", i, n);
    if (table) record.replace(1, surname_width, padded, i * surname_width, surname_width);
    char* const line_b = std::to_chars(line, line + 16, i + 1).ptr;
    *line_b = ' ';
    engine.PairsAfter(i, [&](int j, WideCount x) {
      const double cosine = engine.Cosine(i, j, x);
      tally.AddPair(cosine);
      ++pairs;
      FormatNumberTo(cosine_text, cosine, kCosineWidth, kCosineDecimals);
      if (table) {
        char* r = record.data();
        std::memcpy(r + b_at, padded.data() + j * surname_width, surname_width);
        WriteWhole(r + coocc_at, coocc_width, x);
        std::memcpy(r + cosine_at, cosine_text, kCosineWidth);
        db.AppendRecord(record);
      }
      char* p = std::to_chars(line_b + 1, line + 32, j + 1).ptr;
      *p++ = ' ';
      size_t lead = 0;  // the blanks in front
      while (lead < kCosineWidth && cosine_text[lead] == ' ') ++lead;
      std::memcpy(p, cosine_text + lead, kCosineWidth - lead);
      p += kCosineWidth - lead;
      *p++ = '\r';
      *p++ = '\n';
      net->Write(std::string_view(line, static_cast<size_t>(p - line)));
    });
  }
  db.Close();
  net->Close();
  WriteWordSums(db, engine, n, padded, surname_width, coocc_width);
  ctx.console.EndProgress();

  std::vector<double> normalised = engine.NormalisedSums();
  normalised.resize(n);
  SummaryScreen(ctx.console, tally.Summary(n, PearsonZeroBounds(normalised, engine.rows())));
  db.CloseAll();
  return pairs;
}

}  // namespace bib
