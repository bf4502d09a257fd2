// What the export reads, in this order, and what it makes of it:
//   core, au, af, em, cs, csau, cr, de, id, wc, wc10, words, wordsums, pairs
//             one table each, as they are (wordsums and pairs only in the
//             pairs form)
//   matrix    long form of matrix.dbf; the reference texts are the distinct
//             texts of cr.dbf in the order of the matrix rows (the text
//             order of the matrix step), the surnames the rows of words.dbf
//   coupling  the upper triangle of coocc.dbf and cosine.dbf, or pairs.dbf
//   map       the map of `bibcouple map` when the folder holds one (key,
//             cluster, x, y), from vosviewer-map.txt
//   run       one row, from the tables and the record of the run that made
//             them (stage/run_record.h):
//               export_size          bytes of data.txt (NULL without it)
//               threshold            the run's threshold (NULL for a run by
//                                    --min-citations or without a record)
//               records, cited_references
//                                    rows of core and cr: NULL when the run
//                                    did not finish its import (it failed,
//                                    was stopped or killed)
//               distinct_references, surnames, couplings
//                                    rows of matrix, words, coupling
//                                    (distinct_references in the pairs form:
//                                    the distinct texts of cr); NULL unless
//                                    the analysis finished
//               mean_cosine, mean_positive_cosine, pearson_zero_lower,
//               pearson_zero_upper   the summary figures of an analysis that
//                                    finished, worked out again as the
//                                    analysis works them out (by the coupling
//                                    engine), so to the same bits; NULL
//                                    otherwise.
//                                    Matrix form: from the counts of
//                                    matrix.dbf, when coocc.dbf and cosine.dbf
//                                    were made and every column has a count.
//                                    Pairs form: from the column sums and sums
//                                    of squares of wordsums.dbf (which the
//                                    pairs stage writes last and every run
//                                    removes as it starts), the exact
//                                    co-occurrences of pairs.dbf and the
//                                    distinct references of cr.dbf
//               version, run_date, export_date
//                                    the exporting program, the date in the
//                                    header of core.dbf, today
//               finished             1 when the analysis went to its end, 0
//                                    otherwise
//               outcome              how the run ended (RunOutcome's word)
//               form, author_key, min_citations, and every further key of
//               kRunSettingKeys      the run's settings (NULL unknown)
//               cut_off              the cut-off in occurrences
//               run_version, run_started, run_ended
//                                    the program that made the run, its start
//                                    and end
// A table absent from the folder is left out; the account names it.
#include "export/results_export.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <new>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "coupling/author_records.h"
#include "coupling/coupling_engine.h"
#include "export/utf8_text.h"
#include "stage/run_record.h"
#include "stage/schema.h"
#include "tablestore/failure.h"
#include "tablestore/table_store.h"
#include "tablestore/text_rules.h"

namespace bib {

namespace {

// Each table is read in the table slot; cr.dbf, for the texts of the matrix
// rows, in a slot of its own, and cosine.dbf beside coocc.dbf.
constexpr int kTableSlot = 1;
constexpr int kReferenceSlot = 2;
constexpr int kCooccSlot = kTableSlot;
constexpr int kCosineSlot = 2;
// The width of the column word of words.dbf, which keys longer are cut to.
constexpr size_t kWordWidth = 25;

std::string IsoDate(Date d) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year, d.month, d.day);
  return buf;
}

// Looks up texts by their bytes without copying them.
struct TextHash {
  using is_transparent = void;
  size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

bool HasAsterisk(std::string_view raw) { return raw.find('*') != std::string_view::npos; }

// A cell of a matrix row read as the analysis reads it: blank and asterisks
// give 0.
long long CountOf(std::string_view raw) {
  if (raw.find_first_not_of(' ') == std::string_view::npos) return 0;
  return static_cast<long long>(ReadNumber(raw).value);
}

// A whole number of a numeric column, read exactly (a table of the pairs
// form holds counts wider than a double keeps whole): false unless the
// column holds digits and nothing else but blanks in front.
bool ReadWhole(std::string_view raw, WideCount* v) {
  raw = LTrim(RTrim(raw));
  if (raw.empty() || raw.size() > 38) return false;  // 10^38 < 2^128
  *v = 0;
  for (char c : raw) {
    if (c < '0' || c > '9') return false;
    *v = *v * 10 + static_cast<unsigned>(c - '0');
  }
  return true;
}

class Exporter {
 public:
  Exporter(FileSystem& folder, const ExportRequest& request, TableSink& sink)
      : folder_(folder),
        request_(request),
        sink_(sink),
        failures_(nullptr),
        db_(folder_, failures_) {}

  ExportAccount Run() {
    if (!Present(kCoreTable))
      throw ExportError(CommandFailure::kWrongRequest, "not a results folder: no core.dbf");
    run_ = ReadRunRecord(folder_);
    try {
      for (const char* table : kRecordTables) {
        if (Present(table)) CopyTable(table);
      }
      for (const char* table : {kWordsTable, kWordSumsTable, kPairsTable}) {
        if (Present(table)) CopyTable(table);
      }
      ReadSurnames();
      if (Present(kMatrixTable)) Matrix();
      if (Present(kCooccTable) && Present(kCosineTable)) {
        CouplingFromMatrices();
      } else if (Present(kPairsTable)) {
        // The pairs form keeps no matrix.dbf; its references are the
        // distinct texts of cr.dbf all the same (the threshold thinned it).
        if (!Present(kMatrixTable)) counts_["matrix"] = static_cast<long>(ReferenceTexts().size());
        ReadColumnSums();
        CouplingFromPairs();
      }
      AuthorRecordsTable();
      if (folder_.Exists("vosviewer-map.txt")) MapTable();
      RunTable();
      db_.CloseAll();
    } catch (const std::bad_alloc&) {
      throw ExportError(
          CommandFailure::kFileFailure,
          "export: out of memory while exporting " +
              (table_name_.empty() ? std::string("the tables") : TableFile(table_name_)) +
              "; nothing written");
    } catch (const QuitRun& quit) {
      // A failure of the table store: the table cannot be read.
      std::string message = "cannot read " + quit.error.subject + ": " + quit.error.MessageLine();
      if (quit.error.os_code) message += " " + quit.error.OsLine();
      throw ExportError(CommandFailure::kFileFailure, message);
    }
    // An interrupt after the last rows' poll still leaves nothing: the
    // output is put in place only when none came.
    StopIfInterrupted();
    sink_.Commit();
    return {Account(), run_.finished(), run_.Reason()};
  }

 private:
  bool Present(const std::string& table) { return folder_.Exists(TableFile(table)); }

  // Opens `table` in the slot of `in`; a file cut off inside its records
  // (the table store would read the missing records as blank ones) is a
  // table that cannot be read.
  void Use(TableRef in, const std::string& table) {
    in.Use(table);
    table_name_ = table;
    if (long held = in.RecordsHeld(); held < in.RecCount()) {
      throw ExportError(CommandFailure::kFileFailure,
                        "cannot read " + TableFile(table) + ": the file ends after record " +
                            std::to_string(held) + " of " + std::to_string(in.RecCount()));
    }
  }

  void Begin(const std::string& name, const std::vector<OutColumn>& columns, bool keyed) {
    sink_.BeginTable(name, columns, keyed);
    rows_ = 0;
    ++tables_;
  }
  void Emit(const std::vector<Value>& row) {
    sink_.Row(row);
    ++rows_;
    ++total_rows_;
    Poll();
  }

  // Stops the export, every 4096 rows, when the request says it was
  // interrupted.
  void Poll() {
    if (++polls_ % 4096 == 0) StopIfInterrupted();
  }

  void StopIfInterrupted() {
    if (!request_.interrupted) return;
    if (int signal = request_.interrupted())
      throw ExportError(CommandFailure::kInterrupted, "interrupted; nothing written", signal);
  }

  // Column `c` of the current record of `table_`.
  Value Convert(const ColumnInfo& info, Column c) {
    switch (info.type) {
      case ColumnType::kCharacter: {
        std::string_view raw = table_.Raw(c);
        std::string_view text = RTrim(raw);
        return Value::Text(ToUtf8(text, !raw.empty() && text.size() == raw.size()));
      }
      case ColumnType::kNumeric: {
        if (HasAsterisk(table_.Raw(c))) return Value::Null();
        double v = table_.Num(c).value;
        if (info.decimals == 0 && v == std::trunc(v) && std::fabs(v) < 9e18)
          return Value::Integer(static_cast<long long>(v));
        return Value::Real(v);
      }
      case ColumnType::kMemo: {
        bool cut = false;
        std::string text = table_.Str(c, &cut);
        if (cut) {
          throw ExportError(CommandFailure::kFileFailure,
                            "cannot read " + table_name_ + ".dbt: the file ends inside the " +
                                Lower(info.name) + " of record " + std::to_string(table_.RecNo()));
        }
        return Value::Text(ToUtf8(RTrim(text)));
      }
      case ColumnType::kDate: {
        std::string_view raw = RTrim(table_.Raw(c));
        if (raw.empty()) return Value::Null();
        if (raw.size() == 8 && raw.find_first_not_of("0123456789") == std::string_view::npos) {
          return Value::Text(std::string(raw.substr(0, 4)) + "-" + std::string(raw.substr(4, 2)) +
                             "-" + std::string(raw.substr(6, 2)));
        }
        return Value::Text(ToUtf8(raw));
      }
      case ColumnType::kLogical: {
        std::string_view raw = table_.Raw(c);
        char b = raw.empty() ? ' ' : raw[0];
        if (b == 'T' || b == 't' || b == 'Y' || b == 'y') return Value::Integer(1);
        if (b == 'F' || b == 'f' || b == 'N' || b == 'n') return Value::Integer(0);
        return Value::Null();
      }
    }
    return Value::Text(ToUtf8(RTrim(table_.Raw(c))));
  }

  static ValueType TypeOf(const ColumnInfo& info) {
    switch (info.type) {
      case ColumnType::kNumeric:
        return info.decimals == 0 ? ValueType::kInteger : ValueType::kReal;
      case ColumnType::kLogical:
        return ValueType::kInteger;
      default:
        return ValueType::kText;
    }
  }

  // A table as it is: its live records, every column converted.
  void CopyTable(const std::string& name) {
    Use(table_, name);
    std::vector<ColumnInfo> columns = table_.Columns();
    std::vector<OutColumn> out;
    bool keyed = false;
    for (const ColumnInfo& c : columns) {
      out.push_back({ToUtf8(Lower(c.name)), TypeOf(c)});
      keyed = keyed || out.back().name == kRecordKey;
    }
    Begin(name, out, keyed);
    std::vector<Value> row(columns.size());
    for (table_.GoTop(); !table_.Eof(); table_.Skip()) {
      if (table_.Deleted()) continue;
      for (size_t i = 0; i < columns.size(); ++i)
        row[i] = Convert(columns[i], Column{static_cast<int>(i) + 1});
      Emit(row);
    }
    sink_.EndTable();
    counts_[name] = rows_;
    if (name == kCoreTable) run_date_ = IsoDate(table_.LastUpdate());
    table_.Close();
  }

  // The full surnames of words.dbf, in row order.
  void ReadSurnames() {
    if (!Present(kWordsTable)) return;
    Use(table_, kWordsTable);
    Column word = table_.FindCol(kWordColumn);
    for (table_.GoTop(); !table_.Eof(); table_.Skip()) {
      if (!table_.Deleted()) surnames_.push_back(word ? ToUtf8(RTrim(table_.Raw(word))) : "");
    }
    table_.Close();
  }

  // The label of each of the n surname columns of the table in `matrix`:
  // the row of words.dbf, or the column name when words.dbf does not list
  // as many surnames.
  std::vector<std::string> Labels(TableRef matrix, int n) {
    std::vector<std::string> labels;
    if (static_cast<int>(surnames_.size()) == n) return surnames_;
    for (int c = 1; c <= n; ++c) labels.push_back(ToUtf8(RTrim(matrix.ColumnName(c))));
    return labels;
  }

  // The distinct texts of cr.dbf in the text order of the matrix rows.
  std::vector<std::string> ReferenceTexts() {
    std::vector<std::string> texts;
    if (!Present(kReferenceTable)) return texts;
    Use(references_, kReferenceTable);
    Column cr = references_.FindCol(kReferenceColumn);
    if (cr) {
      std::unordered_set<std::string> seen;
      for (references_.GoTop(); !references_.Eof(); references_.Skip()) {
        if (!references_.Deleted()) seen.emplace(RTrim(references_.Raw(cr)));
        Poll();
      }
      texts.assign(seen.begin(), seen.end());
      std::sort(texts.begin(), texts.end(),
                [](const std::string& a, const std::string& b) { return ComparePadded(a, b) < 0; });
    }
    references_.Close();
    return texts;
  }

  void Matrix() {
    std::vector<std::string> references = ReferenceTexts();
    Use(table_, kMatrixTable);
    const int n = table_.ColumnCount();
    const long rows = table_.RecCount();
    const bool texts = static_cast<long>(references.size()) == rows;
    std::vector<std::string> labels = Labels(table_, n);
    std::vector<size_t> offsets;
    for (int c = 1; c <= n; ++c)
      offsets.push_back(static_cast<size_t>(table_.ColumnOffset(Column{c})));

    Begin("matrix",
          {{"reference", ValueType::kText},
           {"surname", ValueType::kText},
           {"count", ValueType::kInteger}},
          false);
    ReferenceCounts counts(n);
    matrix_squares_.assign(static_cast<size_t>(n), 0);
    std::vector<Cell> cells;
    std::vector<Value> row(3);
    long r = 0;
    for (table_.GoTop(); !table_.Eof(); table_.Skip(), ++r) {
      std::string_view record = table_.RecordBytes();
      if (!record.empty() && record[0] == '*') continue;  // marked deleted
      row[0] = texts ? Value::Text(ToUtf8(references[r])) : Value::Null();
      cells.clear();
      // Most cells are blank: the row is scanned for its non-blank bytes.
      for (size_t at = FindNonBlank(record, 1); at != std::string_view::npos && n > 0;) {
        int c = static_cast<int>(std::upper_bound(offsets.begin(), offsets.end(), at) -
                                 offsets.begin()) -
                1;
        if (c < 0) break;
        size_t end = c + 1 < n ? offsets[c + 1] : record.size();
        std::string_view cell = record.substr(offsets[c], end - offsets[c]);
        row[1] = Value::Text(labels[c]);
        row[2] = HasAsterisk(cell) ? Value::Null() : Value::Integer(CountOf(cell));
        Emit(row);
        if (long long count = CountOf(cell); count > 0) {
          cells.push_back({c, static_cast<bib::Count>(count)});
          matrix_squares_[c] += static_cast<WideCount>(count) * static_cast<WideCount>(count);
        }
        at = FindNonBlank(record, end);
      }
      counts.AddRow(cells);
    }
    sink_.EndTable();
    counts_["matrix"] = rows;
    table_.Close();
    if (Present(kCooccTable) && Present(kCosineTable) && n > 0 && rows > 0) MatrixFigures(counts);
  }

  // The summary figures of the matrix form from the counts of matrix.dbf,
  // as the analysis works them out from the same counts; none when a column
  // has no count (the analysis stopped there). The means are worked out
  // again from the co-occurrences of coocc.dbf where every cell holds its
  // number (CouplingFromMatrices), since with --coauthored skip the
  // co-occurrences are not the products of the counts alone.
  void MatrixFigures(const ReferenceCounts& counts) {
    CouplingEngine engine(counts);
    for (int c = 0; c < engine.columns(); ++c) {
      if (engine.SumOfSquares(c) == 0) return;
    }
    summary_ = SummaryOf(engine);
    has_figures_ = true;
  }

  // The sums of the surname columns of the pairs form (wordsums.dbf), for
  // the summary figures: kept when the table is whole, one row per row of
  // words.dbf with a surname of its own and whole numbers, and the
  // references of cr.dbf are known.
  void ReadColumnSums() {
    if (!Present(kWordSumsTable) || counts_["matrix"] <= 0) return;
    Use(table_, kWordSumsTable);
    Column word = table_.FindCol(kWordColumn), citations = table_.FindCol("citations"),
           squares = table_.FindCol("squares");
    bool whole = word && citations && squares;
    for (table_.GoTop(); whole && !table_.Eof(); table_.Skip()) {
      if (table_.Deleted()) continue;
      WideCount sum = 0, q = 0;
      whole = ReadWhole(table_.Raw(citations), &sum) && ReadWhole(table_.Raw(squares), &q) &&
              column_of_.emplace(std::string(RTrim(table_.Raw(word))), column_of_.size()).second;
      column_sums_.push_back(sum);
      column_squares_.push_back(q);
    }
    table_.Close();
    whole = whole && (!Present(kWordsTable) || column_of_.size() == surnames_.size());
    if (!whole) {
      column_of_.clear();
      column_sums_.clear();
      column_squares_.clear();
    }
  }

  void BeginCoupling() {
    Begin("coupling",
          {{"a", ValueType::kText},
           {"b", ValueType::kText},
           {"coocc", ValueType::kInteger},
           {"cosine", ValueType::kReal},
           {"association_strength", ValueType::kReal},
           {"jaccard", ValueType::kReal}},
          false);
  }

  // The association strength of a pair with the co-occurrence x, whose
  // authors have the link totals si and sj (the sums of their
  // co-occurrences with every other author) in a network whose
  // co-occurrences add up to m: 2 m x / (si sj), the ratio of x to the
  // co-occurrence expected of two authors with such totals (van Eck and
  // Waltman). NULL when a total is not known.
  // (Here and in Jaccard a figure not known is a null pointer.)
  static Value AssociationStrength(WideCount x, const WideCount* si, const WideCount* sj,
                                   const WideCount* m) {
    if (!si || !sj || !m || *si == 0 || *sj == 0) return Value::Null();
    return Value::Real(2 * static_cast<double>(*m) * static_cast<double>(x) /
                       (static_cast<double>(*si) * static_cast<double>(*sj)));
  }

  // The Jaccard index of a pair with the co-occurrence x whose authors have
  // the sums of squares qi and qj (each one's co-occurrence with itself, the
  // norms of the cosine): x / (qi + qj - x). NULL when one is not known.
  static Value Jaccard(WideCount x, const WideCount* qi, const WideCount* qj) {
    if (!qi || !qj || *qi + *qj <= x) return Value::Null();
    return Value::Real(static_cast<double>(x) / static_cast<double>(*qi + *qj - x));
  }

  // The pairs above the diagonal of coocc.dbf with a co-occurrence above 0
  // (asterisks: a count too wide for the column), with their cosines.
  void CouplingFromMatrices() {
    Use(cosine_, kCosineTable);
    const int cosine_columns = cosine_.ColumnCount();
    cosine_.GoTop();
    Use(coocc_, kCooccTable);
    const int n = coocc_.ColumnCount();
    std::vector<std::string> labels = Labels(coocc_, n);
    // The link totals of the rows, for the association strength: none
    // when a cell holds asterisks (a count too wide for it).
    std::vector<WideCount> links(n, 0);
    std::vector<bool> known(n, false);
    WideCount total = 0;
    bool total_known = true;
    int r = 0;
    for (coocc_.GoTop(); !coocc_.Eof() && r < n; coocc_.Skip(), ++r) {
      known[r] = true;
      for (int j = 0; j < n; ++j) {
        std::string_view cell = coocc_.Raw(Column{j + 1});
        if (HasAsterisk(cell))
          known[r] = false;
        else if (j != r && CountOf(cell) > 0)
          links[r] += static_cast<WideCount>(CountOf(cell));
      }
      total += links[r];
      total_known = total_known && known[r];
    }
    total /= 2;  // each pair in two rows
    auto link = [&](int c) { return known[c] ? &links[c] : nullptr; };
    const bool squares_known = static_cast<int>(matrix_squares_.size()) == n;
    auto squares = [&](int c) { return squares_known ? &matrix_squares_[c] : nullptr; };
    // The means of the summary, from these co-occurrences and the sums of
    // squares of matrix.dbf, when every cell holds its number.
    bool means = has_figures_ && squares_known && total_known;
    CosineTally tally;
    BeginCoupling();
    std::vector<Value> row(6);
    int i = 0;
    for (coocc_.GoTop(); !coocc_.Eof() && i < n; coocc_.Skip(), cosine_.Skip(), ++i) {
      const bool cosine_row = !cosine_.Eof();
      for (int j = i + 1; j < n; ++j) {
        std::string_view coocc = coocc_.Raw(Column{j + 1});
        if (!HasAsterisk(coocc) && CountOf(coocc) <= 0) continue;
        row[0] = Value::Text(labels[i]);
        row[1] = Value::Text(labels[j]);
        row[2] = HasAsterisk(coocc) ? Value::Null() : Value::Integer(CountOf(coocc));
        row[3] = Value::Null();
        if (cosine_row && j < cosine_columns && !HasAsterisk(cosine_.Raw(Column{j + 1})))
          row[3] = Value::Real(cosine_.Num(Column{j + 1}).value);
        row[4] = row[5] = Value::Null();
        if (!HasAsterisk(coocc)) {
          const auto x = static_cast<WideCount>(CountOf(coocc));
          row[4] = AssociationStrength(x, link(i), link(j), total_known ? &total : nullptr);
          row[5] = Jaccard(x, squares(i), squares(j));
          if (means)
            tally.AddPair(CosineOf(x, static_cast<double>(matrix_squares_[i]),
                                   static_cast<double>(matrix_squares_[j])));
        }
        Emit(row);
      }
    }
    sink_.EndTable();
    counts_["coupling"] = rows_;
    db_.CloseAll();
    if (means && i == n) {
      const CosineBounds bounds = summary_.bounds;
      summary_ = tally.Summary(n, bounds);
    }
  }

  void CouplingFromPairs() {
    Use(table_, kPairsTable);
    Column a = table_.FindCol("a"), b = table_.FindCol("b"), coocc = table_.FindCol("coocc"),
           cosine = table_.FindCol("cosine");
    if (!a || !b || !coocc || !cosine)
      throw ExportError(CommandFailure::kFileFailure,
                        "cannot read pairs.dbf: it lacks a column a, b, coocc or cosine");
    const std::vector<ColumnInfo> columns = table_.Columns();
    // The link totals of the authors, for the association strength: a
    // first walk through the pairs; none when a co-occurrence is not a
    // whole number.
    std::unordered_map<std::string, WideCount, TextHash, std::equal_to<>> links;
    WideCount total = 0;
    bool total_known = true;
    for (table_.GoTop(); total_known && !table_.Eof(); table_.Skip()) {
      if (table_.Deleted()) continue;
      WideCount x = 0;
      total_known = ReadWhole(table_.Raw(coocc), &x);
      total += x;
      for (Column c : {a, b}) links[std::string(RTrim(table_.Raw(c)))] += x;
      Poll();
    }
    auto link_total = [&](std::string_view name) -> const WideCount* {
      auto it = links.find(name);
      return total_known && it != links.end() ? &it->second : nullptr;
    };
    auto squares_of = [this](std::string_view name) -> const WideCount* {
      auto it = column_of_.find(name);
      return it == column_of_.end() ? nullptr : &column_squares_[it->second];
    };
    BeginCoupling();
    // The pairs' cosines for the means, worked out again from their exact
    // co-occurrences and the sums of squares, as the analysis did.
    bool figures = !column_of_.empty();
    CosineTally tally;
    std::vector<double> squares;
    for (WideCount q : column_squares_) squares.push_back(static_cast<double>(q));
    std::vector<Value> row(6);
    for (table_.GoTop(); !table_.Eof(); table_.Skip()) {
      if (table_.Deleted()) continue;
      int k = 0;
      for (Column c : {a, b, coocc, cosine}) row[k++] = Convert(columns[c.index - 1], c);
      row[4] = row[5] = Value::Null();
      if (WideCount x = 0; ReadWhole(table_.Raw(coocc), &x)) {
        const std::string_view name_a = RTrim(table_.Raw(a)), name_b = RTrim(table_.Raw(b));
        row[4] = AssociationStrength(x, link_total(name_a), link_total(name_b),
                                     total_known ? &total : nullptr);
        row[5] = Jaccard(x, squares_of(name_a), squares_of(name_b));
      }
      Emit(row);
      if (figures) {
        auto i = column_of_.find(RTrim(table_.Raw(a)));
        auto j = column_of_.find(RTrim(table_.Raw(b)));
        WideCount x = 0;
        figures =
            i != column_of_.end() && j != column_of_.end() && ReadWhole(table_.Raw(coocc), &x);
        if (figures) tally.AddPair(CosineOf(x, squares[i->second], squares[j->second]));
      }
    }
    sink_.EndTable();
    counts_["coupling"] = rows_;
    table_.Close();
    if (figures) {
      std::vector<double> normalised;
      for (size_t c = 0; c < column_sums_.size(); ++c)
        normalised.push_back(NormalisedSum(column_sums_[c], column_squares_[c]));
      summary_ = tally.Summary(static_cast<int>(normalised.size()),
                               PearsonZeroBounds(normalised, counts_["matrix"]));
      has_figures_ = true;
    }
  }

  // The map of `bibcouple map` (its VOSviewer map file: a header naming the
  // columns, tab-separated, a label in double quotes when it holds a quote):
  // one row per author of the map. A map whose authors are not this run's
  // belongs to another run and is refused.
  void MapTable() {
    std::unique_ptr<File> file;
    uint64_t size = 0;
    std::string text;
    if (Status st = folder_.Open("vosviewer-map.txt", false, &file);
        st.ok() && file->Size(&size).ok()) {
      text.resize(size);
      size_t got = 0;
      if (!file->ReadAt(0, text.data(), size, &got).ok() || got != size) text.clear();
    }
    if (text.empty())
      throw ExportError(CommandFailure::kFileFailure, "cannot read vosviewer-map.txt");
    std::vector<std::vector<std::string>> rows;
    size_t at = 0;
    while (at < text.size()) {
      std::vector<std::string> fields(1);
      while (at < text.size() && text[at] != '\n') {
        if (text[at] == '\t') {
          fields.emplace_back();
          ++at;
        } else if (text[at] == '"' && fields.back().empty()) {
          for (++at; at < text.size(); ++at) {
            if (text[at] == '"' && at + 1 < text.size() && text[at + 1] == '"') {
              fields.back() += '"';
              ++at;
            } else if (text[at] == '"') {
              ++at;
              break;
            } else {
              fields.back() += text[at];
            }
          }
        } else {
          fields.back() += text[at++];
        }
      }
      ++at;
      if (!fields.back().empty() && fields.back().back() == '\r') fields.back().pop_back();
      rows.push_back(std::move(fields));
    }
    auto column = [&rows](std::string_view name) -> long {
      for (size_t c = 0; c < rows[0].size(); ++c)
        if (rows[0][c] == name) return static_cast<long>(c);
      return -1;
    };
    const long label = column("label"), cluster = column("cluster"), x = column("x"),
               y = column("y");
    if (label < 0 || x < 0 || y < 0)
      throw ExportError(CommandFailure::kFileFailure,
                        "cannot read vosviewer-map.txt: it lacks a column label, x or y");
    const std::unordered_set<std::string> keys(surnames_.begin(), surnames_.end());
    auto number = [](const std::string& t) { return Value::Real(ReadNumber(t).value); };
    Begin("map",
          {{"key", ValueType::kText},
           {"cluster", ValueType::kInteger},
           {"x", ValueType::kReal},
           {"y", ValueType::kReal}},
          false);
    for (size_t r = 1; r < rows.size(); ++r) {
      const std::vector<std::string>& row = rows[r];
      if (row.size() == 1 && row[0].empty()) continue;
      if (static_cast<long>(row.size()) <= std::max({label, cluster, x, y}))
        throw ExportError(CommandFailure::kFileFailure, "cannot read vosviewer-map.txt: line " +
                                                            std::to_string(r + 1) +
                                                            " has too few columns");
      if (!keys.count(row[label])) {
        throw ExportError(CommandFailure::kWrongRequest,
                          "the map in this folder (vosviewer-map.txt) is from another run: its "
                          "authors are not this run's; make it again with bibcouple map, or "
                          "remove it");
      }
      Emit({Value::Text(row[label]),
            cluster >= 0 && !row[cluster].empty()
                ? Value::Integer(static_cast<long long>(ReadNumber(row[cluster]).value))
                : Value::Null(),
            number(row[x]), number(row[y])});
    }
    sink_.EndTable();
  }

  Value Count(const std::string& table) {
    auto it = counts_.find(table);
    return it == counts_.end() ? Value::Null() : Value::Integer(it->second);
  }
  Value Figure(double v) { return has_figures_ ? Value::Real(v) : Value::Null(); }

  // A value of the run's record as a column of `type`; NULL when absent.
  Value Recorded(const char* key, RunSettingKey::Type type) {
    switch (type) {
      case RunSettingKey::Type::kInteger:
        if (std::optional<long long> v = run_.GetInteger(key)) return Value::Integer(*v);
        return Value::Null();
      case RunSettingKey::Type::kReal:
        if (std::optional<double> v = run_.GetReal(key)) return Value::Real(*v);
        return Value::Null();
      case RunSettingKey::Type::kText:
        if (std::optional<std::string> v = run_.Get(key)) return Value::Text(ToUtf8(*v));
        return Value::Null();
    }
    return Value::Null();
  }

  static ValueType TypeOf(RunSettingKey::Type type) {
    switch (type) {
      case RunSettingKey::Type::kInteger:
        return ValueType::kInteger;
      case RunSettingKey::Type::kReal:
        return ValueType::kReal;
      case RunSettingKey::Type::kText:
        return ValueType::kText;
    }
    return ValueType::kText;
  }

  static Value TextOrNull(const std::string& text) {
    return text.empty() ? Value::Null() : Value::Text(ToUtf8(text));
  }

  void RunTable() {
    Value size = Value::Null();
    std::unique_ptr<File> data;
    uint64_t bytes = 0;
    if (folder_.Open(kInputFile, false, &data).ok() && data->Size(&bytes).ok())
      size = Value::Integer(static_cast<long long>(bytes));
    // A figure only from a run that finished it: the import's counts once
    // the import went to its end (also at the two stops, and in a folder
    // without a record), the analysis's only when the analysis did.
    const bool finished = run_.finished();
    const bool imported = finished || run_.outcome == RunOutcome::kAuthorLimit ||
                          run_.outcome == RunOutcome::kNoReferences ||
                          run_.outcome == RunOutcome::kNoAnalysis;
    auto import_count = [&](const char* table) { return imported ? Count(table) : Value::Null(); };
    auto analysis_count = [&](const char* table) {
      return finished ? Count(table) : Value::Null();
    };
    auto figure = [&](double v) { return finished ? Figure(v) : Value::Null(); };

    std::vector<OutColumn> columns = {
        {"export_size", ValueType::kInteger},
        {"threshold", ValueType::kReal},
        {"records", ValueType::kInteger},
        {"cited_references", ValueType::kInteger},
        {"distinct_references", ValueType::kInteger},
        {"surnames", ValueType::kInteger},
        {"couplings", ValueType::kInteger},
        {"mean_cosine", ValueType::kReal},
        {"mean_positive_cosine", ValueType::kReal},
        {"pearson_zero_lower", ValueType::kReal},
        {"pearson_zero_upper", ValueType::kReal},
        {"version", ValueType::kText},
        {"run_date", ValueType::kText},
        {"export_date", ValueType::kText},
        {"finished", ValueType::kInteger},
        {"outcome", ValueType::kText},
    };
    std::vector<Value> row = {size,
                              Recorded("threshold", RunSettingKey::Type::kReal),
                              import_count("core"),
                              import_count("cr"),
                              analysis_count("matrix"),
                              analysis_count("words"),
                              analysis_count("coupling"),
                              figure(summary_.mean_cosine),
                              figure(summary_.mean_positive),
                              figure(summary_.bounds.lower),
                              figure(summary_.bounds.upper),
                              Value::Text(request_.version),
                              Value::Text(run_date_),
                              Value::Text(IsoDate(folder_.Today())),
                              Value::Integer(finished ? 1 : 0),
                              Value::Text(std::string(OutcomeName(run_.outcome)))};
    for (const RunSettingKey& setting : kRunSettingKeys) {
      if (std::string_view(setting.key) == "threshold") continue;  // in its place above
      columns.push_back({setting.key, TypeOf(setting.type)});
      if (std::string_view(setting.key) == "form" && !run_.recorded && run_.form) {
        // A folder without a record: the form its files show.
        row.push_back(Value::Text(run_.form == CouplingForm::kPairs ? "pairs" : "matrix"));
      } else {
        row.push_back(Recorded(setting.key, setting.type));
      }
    }
    columns.push_back({"cut_off", ValueType::kInteger});
    row.push_back(Recorded("cut_off", RunSettingKey::Type::kInteger));
    for (const char* key : {"version", "started", "ended"}) {
      columns.push_back({std::string("run_") + key, ValueType::kText});
      row.push_back(TextOrNull(run_.Get(key).value_or("")));
    }
    Begin("run", columns, false);
    Emit(row);
    sink_.EndTable();
  }

  // The records each column's author comes from, as the run chose them
  // under the settings of its record (coupling/author_records.h), keyed as
  // the coupling table names the authors. Only for an analysis that
  // finished, and only when the choice gives the authors of words.dbf.
  void AuthorRecordsTable() {
    if (surnames_.empty() || !Present("au") || !Present("cr")) return;
    if (!run_.finished()) return;
    const ChosenAuthors chosen = ReadAuthorRecords(table_, AuthorChoice::Of(run_));
    if (chosen.keys.size() != surnames_.size()) return;
    for (size_t i = 0; i < surnames_.size(); ++i) {
      const std::string_view key = chosen.keys[i];
      if (ToUtf8(RTrim(key.substr(0, kWordWidth))) != surnames_[i]) return;
    }
    Begin("author_records", {{"key", ValueType::kText}, {"nr", ValueType::kText}}, true);
    for (size_t i = 0; i < surnames_.size(); ++i) {
      for (const AuthorRecord& r : chosen.records[i])
        Emit({Value::Text(surnames_[i]), Value::Text(ToUtf8(r.record))});
    }
    sink_.EndTable();
  }

  // "results.db: 16 tables, 52310 rows; absent: matrix.dbf, coocc.dbf"
  std::string Account() {
    std::vector<std::string> expected(std::begin(kRecordTables), std::end(kRecordTables));
    expected.push_back(kWordsTable);
    if (Present(kPairsTable)) {
      expected.push_back(kWordSumsTable);
      expected.push_back(kPairsTable);
    } else {
      for (const char* t : {kMatrixTable, kCooccTable, kCosineTable}) expected.push_back(t);
    }
    std::string absent;
    for (const std::string& t : expected) {
      if (!Present(t)) absent += (absent.empty() ? "" : ", ") + TableFile(t);
    }
    std::string line = request_.target + ": " + std::to_string(tables_) + " tables, " +
                       std::to_string(total_rows_) + " rows";
    if (!absent.empty()) line += "; absent: " + absent;
    return line;
  }

  ReadOnlyFolder folder_;
  const ExportRequest& request_;
  TableSink& sink_;
  Failures failures_;  // without a box: every failure is answered Quit
  TableStore db_;
  // The slots: one table at a time in table_, beside it cr.dbf while the
  // matrix is read, and cosine.dbf beside coocc.dbf.
  TableRef table_ = db_.Slot(kTableSlot);
  TableRef references_ = db_.Slot(kReferenceSlot);
  TableRef coocc_ = db_.Slot(kCooccSlot);
  TableRef cosine_ = db_.Slot(kCosineSlot);

  std::map<std::string, long> counts_;
  std::vector<std::string> surnames_;
  std::string run_date_;
  std::string table_name_;  // the table last opened
  // The sums of the pairs form's surname columns, and each surname's column.
  std::unordered_map<std::string, size_t, TextHash, std::equal_to<>> column_of_;
  std::vector<WideCount> column_sums_;
  std::vector<WideCount> column_squares_;
  // The sums of squares of the columns of matrix.dbf, in column order.
  std::vector<WideCount> matrix_squares_;
  CouplingSummary summary_;
  bool has_figures_ = false;
  RunRecord run_;
  long rows_ = 0;
  long total_rows_ = 0;
  long polls_ = 0;
  int tables_ = 0;
};

}  // namespace

ExportAccount ExportTables(FileSystem& folder, const ExportRequest& request, TableSink& sink) {
  return Exporter(folder, request, sink).Run();
}

ExportAccount ExportResults(const std::string& folder, const ExportRequest& request) {
  PosixFileSystem fs(folder);
  if (!fs.Exists(TableFile(kCoreTable)))
    throw ExportError(CommandFailure::kWrongRequest,
                      "not a results folder: no core.dbf in " + folder);
  std::unique_ptr<TableSink> sink =
      request.format == ExportFormat::kSqlite
          ? MakeSqliteSink(request.target)
          : MakeCsvSink(request.target, request.format == ExportFormat::kCsv
                                            ? CsvForm::kExact
                                            : CsvForm::kForSpreadsheets);
  return ExportTables(fs, request, *sink);
}

}  // namespace bib
