#include "map/coupling_source.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <unordered_map>

#include "coupling/author_key.h"
#include "coupling/author_records.h"
#include "stage/schema.h"
#include "tablestore/failure.h"
#include "tablestore/table_ref.h"
#include "tablestore/table_store.h"
#include "tablestore/text_rules.h"

namespace bib {

namespace {

constexpr int kTableSlot = 1;
constexpr int kSecondSlot = 2;

bool HasAsterisk(std::string_view raw) { return raw.find('*') != std::string_view::npos; }

long long CountOf(std::string_view raw) {
  if (raw.find_first_not_of(' ') == std::string_view::npos) return 0;
  return static_cast<long long>(ReadNumber(raw).value);
}

// A number of a numeric column as ReadNumber reads it, without its
// allocations (pairs.dbf holds millions): blanks, digits with at most one
// point. Up to 15 digits the quotient of two exact doubles is the correctly
// rounded value, as ReadNumber gives it; anything else goes through it.
double FastNumber(std::string_view raw) {
  size_t i = 0;
  while (i < raw.size() && raw[i] == ' ') ++i;
  uint64_t mantissa = 0;
  int digits = 0, decimals = 0;
  bool point = false;
  for (; i < raw.size(); ++i) {
    const char c = raw[i];
    if (c >= '0' && c <= '9') {
      mantissa = mantissa * 10 + static_cast<uint64_t>(c - '0');
      ++digits;
      if (point) ++decimals;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (i != raw.size() || digits == 0 || digits > 15) return ReadNumber(raw).value;
  static constexpr double kPowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  return static_cast<double>(mantissa) / kPowers[decimals];
}

// Looks up keys by their bytes without copying them.
struct KeyHash {
  using is_transparent = void;
  size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
};
using KeyIndex = std::unordered_map<std::string, int, KeyHash, std::equal_to<>>;

// The table store over the read-only folder, turning its failures into the
// map's: a table that cannot be read ends the map with status 1.
class Tables {
 public:
  explicit Tables(FileSystem& folder)
      : folder_(folder), failures_(nullptr), db_(folder_, failures_) {}
  ~Tables() {
    failures_.set_quitting();
    try {
      db_.CloseAll();
    } catch (...) {
    }
  }

  TableStore& db() { return db_; }

  // Runs `read` on the table store; a failure of the store is a MapError.
  template <typename Read>
  void Guarded(Read read) {
    try {
      read();
    } catch (const QuitRun& quit) {
      std::string message = "cannot read " + quit.error.subject + ": " + quit.error.MessageLine();
      if (quit.error.os_code) message += " " + quit.error.OsLine();
      throw MapError(CommandFailure::kFileFailure, message);
    }
  }

  // Opens `table` in `slot` and returns its handle; a file cut off inside
  // its records is a table that cannot be read.
  TableRef Use(int slot, const std::string& table) {
    TableRef t = db_.Slot(slot);
    t.Use(table);
    if (long held = t.RecordsHeld(); held < t.RecCount()) {
      throw MapError(CommandFailure::kFileFailure,
                     "cannot read " + TableFile(table) + ": the file ends after record " +
                         std::to_string(held) + " of " + std::to_string(t.RecCount()));
    }
    return t;
  }

  // The column `column` of `table`, open in `t`; a table without it cannot
  // be read.
  static Column Need(TableRef t, const std::string& table, const char* column) {
    Column c = t.FindCol(column);
    if (!c)
      throw MapError(CommandFailure::kFileFailure,
                     "cannot read " + TableFile(table) + ": it has no column " + column);
    return c;
  }

 private:
  ReadOnlyFolder folder_;
  Failures failures_;
  TableStore db_;
};

// The tables each form reads. The record of the run says whether its
// analysis finished; these must still be there.
std::vector<std::string> FormTables(CouplingForm form) {
  if (form == CouplingForm::kPairs)
    return {TableFile(kWordsTable), TableFile(kPairsTable), TableFile(kWordSumsTable)};
  return {TableFile(kWordsTable), TableFile(kMatrixTable), TableFile(kCooccTable),
          TableFile(kCosineTable)};
}

std::string WithThousands(long long n) {
  std::string digits = std::to_string(n);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0 && digits[i - 1] != '-') out += ' ';
    out += digits[i];
  }
  return out;
}

}  // namespace

CouplingSource::CouplingSource(FileSystem& folder, const std::string& shown_name)
    : folder_(folder) {
  if (!folder.Exists(TableFile(kCoreTable)))
    throw MapError(CommandFailure::kWrongRequest,
                   "not a results folder: no core.dbf (run the analysis first)");
  run_ = ReadRunRecord(folder);
  if (!run_.finished()) {
    throw MapError(CommandFailure::kUnfinished, "the last run in " + shown_name +
                                                    " did not finish: " + run_.Reason() +
                                                    "; no map made (run the analysis again)");
  }
  // A finished run without its form is one the files could not place: a
  // record that names none.
  if (!run_.form)
    throw MapError(CommandFailure::kWrongRequest,
                   "the record of the last run in " + shown_name + " names no form");
  info_.form = *run_.form;
  for (const std::string& table : FormTables(info_.form)) {
    if (!folder.Exists(table)) {
      throw MapError(CommandFailure::kWrongRequest, "the analysis of the last run in " +
                                                        shown_name + " is not whole: no " + table +
                                                        " (run the analysis again)");
    }
  }
  if (run_.author_key) info_.author_key = *run_.author_key;
  info_.min_records = static_cast<long>(run_.GetInteger("min_records").value_or(1));
  info_.max_authors = static_cast<long>(run_.GetInteger("max_authors").value_or(0));
}

std::vector<std::pair<std::string, std::string>> CouplingSource::RunSettings(
    size_t authors, const ChosenAuthors& chosen) const {
  auto counted = [](long long n, const char* one, const char* many) {
    return WithThousands(n) + " " + (n == 1 ? one : many);
  };
  std::vector<std::pair<std::string, std::string>> out = {
      {"Records", WithThousands(info_.records)},
      {"Form", info_.form == CouplingForm::kPairs ? "pairs" : "matrix"},
      {"Author key",
       info_.author_key == AuthorKeyKind::kInitials ? "surname and initials" : "surname"},
  };
  // The threshold as the run was given it; a run on the console keeps no
  // record of it.
  if (std::optional<std::string> t = run_.Get("threshold"); t && run_.threshold) {
    out.push_back({"Threshold", *t + " %"});
  } else if (run_.min_citations) {
    out.push_back({"Minimum citations", std::to_string(*run_.min_citations)});
  } else {
    out.push_back({"Threshold", "not recorded"});
  }
  if (run_.cut_off) out.push_back({"Cut-off", counted(*run_.cut_off, "occurrence", "occurrences")});
  const long long columns = static_cast<long long>(authors);
  if (info_.min_records > 1) {
    out.push_back({"Authors", WithThousands(columns) + " of " + WithThousands(chosen.candidates) +
                                  " with at least " +
                                  counted(info_.min_records, "record", "records")});
  } else {
    out.push_back({"Authors", WithThousands(columns)});
  }
  if (info_.max_authors > 0) {
    out.push_back({"Records left out", WithThousands(chosen.records_left_out) + " with more than " +
                                           counted(info_.max_authors, "author", "authors")});
  }
  if (run_.Get("coauthored") == "skip")
    out.push_back({"Co-authored records", "not coupling their authors"});
  return out;
}

std::vector<SourceAuthor> CouplingSource::Authors() {
  std::vector<SourceAuthor> authors;
  Tables t(folder_);
  t.Guarded([&] {
    TableRef core = t.Use(kTableSlot, kCoreTable);
    info_.records = 0;
    for (core.GoTop(); !core.Eof(); core.Skip())
      if (!core.Deleted()) ++info_.records;
    core.Close();

    TableRef words = t.Use(kTableSlot, kWordsTable);
    Column word = Tables::Need(words, kWordsTable, kWordColumn);
    for (words.GoTop(); !words.Eof(); words.Skip()) {
      if (words.Deleted()) continue;
      SourceAuthor a;
      a.key = std::string(RTrim(words.Raw(word)));
      authors.push_back(std::move(a));
    }
    words.Close();
    const size_t n = authors.size();

    if (info_.form == CouplingForm::kPairs) {
      TableRef sums = t.Use(kTableSlot, kWordSumsTable);
      Column citations = Tables::Need(sums, kWordSumsTable, "citations");
      size_t i = 0;
      for (sums.GoTop(); !sums.Eof() && i < n; sums.Skip()) {
        if (sums.Deleted()) continue;
        authors[i++].citations = CountOf(sums.Raw(citations));
      }
      if (i != n)
        throw MapError(CommandFailure::kFileFailure,
                       "cannot read wordsums.dbf: it lists fewer authors than words.dbf");
      sums.Close();
    } else {
      // The column sums of matrix.dbf; most cells are blank, so each row is
      // scanned for its non-blank bytes.
      TableRef matrix = t.Use(kTableSlot, kMatrixTable);
      const int columns = matrix.ColumnCount();
      if (static_cast<size_t>(columns) != n)
        throw MapError(CommandFailure::kFileFailure,
                       "cannot read matrix.dbf: its columns are not the authors of words.dbf");
      std::vector<size_t> offsets;
      for (int c = 1; c <= columns; ++c)
        offsets.push_back(static_cast<size_t>(matrix.ColumnOffset(Column{c})));
      for (matrix.GoTop(); !matrix.Eof(); matrix.Skip()) {
        std::string_view record = matrix.RecordBytes();
        if (record.empty() || record[0] == '*') continue;
        for (size_t at = FindNonBlank(record, 1); at != std::string_view::npos;) {
          int c = static_cast<int>(std::upper_bound(offsets.begin(), offsets.end(), at) -
                                   offsets.begin()) -
                  1;
          if (c < 0) break;
          size_t end = c + 1 < columns ? offsets[c + 1] : record.size();
          authors[c].citations += CountOf(record.substr(offsets[c], end - offsets[c]));
          at = FindNonBlank(record, end);
        }
      }
      matrix.Close();
    }
  });
  // Without the run's author key in its record (a folder from before runs
  // kept records), a key holding a blank is a surname with initials. When
  // no key has one, both rules key every author row alike.
  if (!run_.author_key) {
    for (const SourceAuthor& a : authors)
      if (a.key.find(' ') != std::string::npos) info_.author_key = AuthorKeyKind::kInitials;
  }

  // Each author's records as the coupling counts them (the records that
  // take part, under the run's choice of authors) and their average year.
  ChosenAuthors chosen;
  Tables records(folder_);
  records.Guarded([&] {
    chosen = ReadAuthorRecords(records.db().Slot(kTableSlot),
                               {info_.author_key, info_.min_records, info_.max_authors});
    std::unordered_map<std::string, int> year_of;
    TableRef core = records.Use(kTableSlot, kCoreTable);
    Column nr = Tables::Need(core, kCoreTable, kRecordKey), py = core.FindCol("py");
    for (core.GoTop(); !core.Eof(); core.Skip()) {
      if (core.Deleted()) continue;
      const int year = py ? static_cast<int>(CountOf(core.Raw(py))) : 0;
      year_of.emplace(std::string(RTrim(core.Raw(nr))), year);
    }
    core.Close();
    for (SourceAuthor& a : authors) {
      const int column = chosen.ColumnOf(a.key);
      if (column < 0) continue;
      double sum = 0.0;
      long with_year = 0;
      for (const AuthorRecord& r : chosen.records[static_cast<size_t>(column)]) {
        ++a.records;
        if (auto y = year_of.find(r.record); y != year_of.end() && y->second > 0) {
          sum += y->second;
          ++with_year;
        }
      }
      if (with_year > 0) a.average_year = sum / static_cast<double>(with_year);
    }
  });

  info_.settings = RunSettings(authors.size(), chosen);
  return authors;
}

void CouplingSource::ForEachLink(const LinkVisitor& link) {
  Tables t(folder_);
  t.Guarded([&] {
    if (info_.form == CouplingForm::kPairs) {
      KeyIndex index;
      {
        TableRef words = t.Use(kTableSlot, kWordsTable);
        Column word = Tables::Need(words, kWordsTable, kWordColumn);
        for (words.GoTop(); !words.Eof(); words.Skip())
          if (!words.Deleted()) index.emplace(std::string(RTrim(words.Raw(word))), index.size());
        words.Close();
      }
      TableRef pairs = t.Use(kTableSlot, kPairsTable);
      Column a = Tables::Need(pairs, kPairsTable, "a"), b = Tables::Need(pairs, kPairsTable, "b");
      Column coocc = Tables::Need(pairs, kPairsTable, "coocc"),
             cosine = Tables::Need(pairs, kPairsTable, "cosine");
      auto find = [&index](std::string_view raw) {
        auto at = index.find(RTrim(raw));
        if (at == index.end())
          throw MapError(CommandFailure::kFileFailure,
                         "cannot read pairs.dbf: a pair names an author that words.dbf lacks");
        return at->second;
      };
      // The rows come in the order of A: its index is looked up when it
      // changes.
      std::string last_a;
      int ia = -1;
      for (pairs.GoTop(); !pairs.Eof(); pairs.Skip()) {
        if (pairs.Deleted()) continue;
        std::string_view raw_a = pairs.Raw(a);
        if (ia < 0 || raw_a != last_a) {
          ia = find(raw_a);
          last_a.assign(raw_a);
        }
        const int ib = find(pairs.Raw(b));
        if (ia == ib)
          throw MapError(CommandFailure::kFileFailure,
                         "cannot read pairs.dbf: a pair names one author twice");
        std::string_view count = pairs.Raw(coocc);
        long long c = HasAsterisk(count) ? -1 : static_cast<long long>(FastNumber(count));
        link(std::min(ia, ib), std::max(ia, ib), c, FastNumber(pairs.Raw(cosine)));
      }
      return;
    }
    // coocc and cosine walked row by row side by side.
    TableRef cosine = t.Use(kSecondSlot, kCosineTable);
    const int cosine_columns = cosine.ColumnCount();
    cosine.GoTop();
    TableRef coocc = t.Use(kTableSlot, kCooccTable);
    const int n = coocc.ColumnCount();
    int i = 0;
    for (coocc.GoTop(); !coocc.Eof() && i < n; coocc.Skip(), ++i) {
      const bool cosine_row = !cosine.Eof();
      for (int j = i + 1; j < n; ++j) {
        std::string_view count = coocc.Raw(Column{j + 1});
        const bool wide = HasAsterisk(count);
        if (!wide && CountOf(count) <= 0) continue;
        double cos = 0.0;
        if (cosine_row && j < cosine_columns) cos = FastNumber(cosine.Raw(Column{j + 1}));
        link(i, j, wide ? -1 : CountOf(count), cos);
      }
      cosine.Skip();
    }
  });
}

}  // namespace bib
