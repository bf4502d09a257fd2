// The author-reference matrix step, run by MAIN between the threshold prompt
// and COSINE.
//
// Table slots: 1 holds au, then au1, then temp, then words; 2 holds cr;
// 3 holds temp, then matrix.
//
// A column belongs to one author key (author_key.h: the cleaned surname, or
// the surname and initials), matched exactly, and the authors and records
// that take part follow author_records.h; the code calls the keys
// surnames, which they are under the classic rule. The columns follow the
// order of words.dbf (see surname_columns.h), so column i of the matrix is
// always labelled by row i of the word list, and every count goes to its
// key's own column by position, whatever the column is named.
#include "coupling/author_matrix.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "coupling/author_key.h"
#include "coupling/author_records.h"
#include "coupling/leest.h"
#include "coupling/surname_columns.h"
#include "coupling/threshold.h"
#include "stage/schema.h"

namespace bib {

namespace {

constexpr int kAuthorSlot = 1;
constexpr int kReferenceSlot = 2;
constexpr int kMatrixSlot = 3;

constexpr int kSurnameWidth = 6;  // counts up to 999999
constexpr Count kLargestCount = 999999;
constexpr int kWordWidth = 25;
constexpr long kMatrixProgressEvery = 8192;

// Upper-cased copy of the authors whose name has its first comma after its
// first character, then cleaned, then in name order (au.ntx). Slot 1.
// Returns each record's author rows when --max-authors needs them.
RecordAuthorRows CopyAuthors(RunContext& ctx) {
  TableRef authors = ctx.db.Slot(kAuthorSlot);
  authors.Use(kAuthorTable);
  Column au = authors.Col(kAuthorColumn);
  RecordAuthorRows author_rows;
  if (ctx.settings.max_authors > 0) {
    Column nr = authors.Col(kRecordKey);
    for (authors.GoTop(); !authors.Eof(); authors.Skip()) {
      if (!authors.Deleted()) author_rows.Add(RTrim(authors.Raw(nr)));
    }
  }
  authors.SetFilter([authors, au] { return At(",", authors.Raw(au)) > 1; });
  authors.GoTop();
  ctx.db.DeleteFile(TableFile(kAuthorCopyTable));
  authors.CopyTo(kAuthorCopyTable);
  authors.Use(kAuthorCopyTable);
  au = authors.Col(kAuthorColumn);
  authors.Eval([&authors, au] {
    std::string_view stored = authors.Raw(au);
    std::string upper = Upper(stored);
    if (upper != stored) authors.Put(au, upper);
  });
  authors.GoTop();
  LEEST(ctx, authors);
  ctx.db.DeleteFile(IndexFile(kAuthorIndex));
  authors.IndexOn(kAuthorIndex, kAuthorColumn);
  return author_rows;
}

// Drops from cr every reference whose text occurs no more often than the
// cut-off. Walks cr.ntx once, counting each run of equal texts; the rows of
// the runs that go are marked afterwards and packed away. Slot 2.
void ApplyThreshold(RunContext& ctx, const ReferenceThreshold& threshold) {
  TableRef references = ctx.db.Slot(kReferenceSlot);
  references.Use(kReferenceTable);
  ctx.db.DeleteFile(IndexFile(kReferenceIndex));
  references.IndexOn(kReferenceIndex, kReferenceColumn);
  const long all = references.RecCount();
  ReferenceCutOff cut_off(all, threshold);
  ctx.account.reference_rows = all;
  ctx.account.references_kept = all;
  ctx.account.cut_off = cut_off.Occurrences();
  if (!cut_off.Applies()) return;

  Column cr = references.Col(kReferenceColumn);
  std::vector<long> removed;
  std::vector<long> run;
  std::string text;
  references.GoTop();
  long rows = 0;
  while (!references.Eof()) {
    text.assign(references.Raw(cr));
    run.clear();
    do {
      run.push_back(references.RecNo());
      references.Skip();
      if (++rows % kMatrixProgressEvery == 0) ctx.console.Progress("Threshold", rows);
    } while (!references.Eof() && references.Raw(cr) == text);
    if (cut_off.Removes(static_cast<long>(run.size()))) {
      removed.insert(removed.end(), run.begin(), run.end());
    }
  }
  ctx.account.references_kept = all - static_cast<long>(removed.size());
  std::sort(removed.begin(), removed.end());
  for (long rec : removed) {
    references.GoTo(rec);
    references.Delete();
  }
  references.Pack();
}

// The choice of author_records.h with --min-records or --max-authors:
// walks au1 and returns the keys of the columns, in column order. Every row
// that does not count for a column (no key, a record that takes no part, a
// key with too few records) is marked deleted, so that the live rows are
// those of the columns. The keys that had a record taking part go into
// the run's account.
std::vector<std::string> ChosenColumns(RunContext& ctx, const AuthorKey& author_key,
                                       const RecordAuthorRows& author_rows) {
  const AuthorChoice choice = AuthorChoice::Of(ctx.settings);
  TableRef references = ctx.db.Slot(kReferenceSlot);
  references.IndexOn(kReferenceRecordIndex, kRecordKey);
  TableRef authors = ctx.db.Slot(kAuthorSlot);
  Column au = authors.Col(kAuthorColumn);
  Column nr = authors.Col(kRecordKey);
  struct Row {
    long recno;
    std::string key;  // empty when the row does not count
  };
  std::vector<Row> rows;
  std::unordered_map<std::string, bool> cited;  // by record
  AuthorRecordsBuilder builder(choice.min_records);
  std::string buffer;
  long walked = 0;
  for (authors.GoTop(); !authors.Eof(); authors.Skip()) {
    if (++walked % kMatrixProgressEvery == 0) ctx.console.Progress("Surnames", walked);
    Row row{authors.RecNo(), std::string(author_key.KeyOf(authors.Raw(au), buffer))};
    const std::string stored(authors.Raw(nr));
    const std::string record(RTrim(stored));
    if (!row.key.empty()) {
      auto [it, added] = cited.try_emplace(record, false);
      if (added) {
        references.Seek(stored);
        it->second = references.Found();
      }
      if (choice.RecordTakesPart(it->second, author_rows.Of(record)))
        builder.Add(row.key, record);
      else
        row.key.clear();
    }
    rows.push_back(std::move(row));
  }
  for (const Row& row : rows) {
    if (row.key.empty() || !builder.Chosen(row.key)) {
      authors.GoTo(row.recno);
      authors.Delete();
    }
  }
  ChosenAuthors chosen = builder.Finish();
  ctx.account.candidate_columns = chosen.candidates;
  ctx.account.records_left_out = author_rows.Above(choice.max_authors);
  return std::move(chosen.keys);
}

// Walks au1 in name order and returns the surnames that get a column, in
// name order. A surname's rows stand together (under either key: rows with
// one key have equal cleaned names up to the comma, or equal names); its
// column opens at its first row whose record still has a cited reference,
// and the rows met before that are marked deleted. Rows without a surname
// are marked deleted too: they take no part, like names without a comma.
std::vector<std::string> SurnameRuns(RunContext& ctx, const AuthorKey& author_key) {
  TableRef references = ctx.db.Slot(kReferenceSlot);
  references.IndexOn(kReferenceRecordIndex, kRecordKey);
  TableRef authors = ctx.db.Slot(kAuthorSlot);
  Column au = authors.Col(kAuthorColumn);
  Column nr = authors.Col(kRecordKey);
  std::vector<std::string> surnames;
  std::string buffer;
  authors.GoTop();
  long rows = 0;
  while (!authors.Eof()) {
    if (++rows % kMatrixProgressEvery == 0) ctx.console.Progress("Surnames", rows);
    std::string surname(author_key.KeyOf(authors.Raw(au), buffer));
    bool cited = false;
    if (!surname.empty()) {
      std::string key(authors.Raw(nr));
      references.Seek(key);
      cited = references.Found();
    }
    if (!cited) {
      authors.Delete();
      authors.Skip();
      continue;
    }
    surnames.push_back(surname);
    do {
      authors.Skip();
    } while (!authors.Eof() && author_key.KeyOf(authors.Raw(au), buffer) == surname);
  }
  return surnames;
}

// The surnames of the live rows of au1, in column order. These are exactly
// the surnames that got a column: a surname without one has all its rows
// marked deleted, and one with a column keeps at least the row that opened it.
std::vector<std::string> LiveSurnames(
    const std::vector<std::pair<std::string, std::string>>& authors) {
  std::vector<std::string> surnames;
  for (const auto& [key, surname] : authors) surnames.push_back(surname);
  std::sort(surnames.begin(), surnames.end(), SurnameBefore);
  surnames.erase(std::unique(surnames.begin(), surnames.end()), surnames.end());
  return surnames;
}

// The surname columns of each record's live authors, and the surnames of
// the columns.
struct RecordColumns {
  std::vector<std::string> surnames;  // in column order
  // Per record key, the column (0-based) of each of its live authors.
  std::unordered_map<std::string, std::vector<int>> of_record;
};

// au1 is walked in record-key order (nr.ntx). Slot 1.
RecordColumns ColumnsByRecord(RunContext& ctx) {
  const AuthorKey& author_key = AuthorKey::Of(ctx.settings.author_key);
  std::string buffer;
  TableRef au1 = ctx.db.Slot(kAuthorSlot);
  ctx.db.DeleteFile(IndexFile(kRecordIndex));
  au1.IndexOn(kRecordIndex, kRecordKey);
  Column au = au1.Col(kAuthorColumn);
  Column nr = au1.Col(kRecordKey);
  std::vector<std::pair<std::string, std::string>> authors;  // key, surname
  for (au1.GoTop(); !au1.Eof(); au1.Skip()) {
    if (!au1.Deleted())
      authors.emplace_back(std::string(au1.Raw(nr)), author_key.KeyOf(au1.Raw(au), buffer));
  }
  RecordColumns result;
  result.surnames = LiveSurnames(authors);
  std::unordered_map<std::string, int> column_of;
  for (size_t i = 0; i < result.surnames.size(); ++i)
    column_of.emplace(result.surnames[i], static_cast<int>(i));
  for (const auto& [key, surname] : authors) result.of_record[key].push_back(column_of.at(surname));
  return result;
}

// The record parts of a reference row (Coauthored::kSkip): the cells each
// citing record alone gives it, for the records with two columns or more.
struct RecordParts {
  std::vector<Cell> cells;   // every part's cells, one part after the other
  std::vector<size_t> ends;  // where each part ends in `cells`

  void Clear() {
    cells.clear();
    ends.clear();
  }
  template <typename Each>
  void ForEach(Each each) const {
    size_t from = 0;
    for (size_t end : ends) {
      each(std::span<const Cell>(cells.data() + from, end - from));
      from = end;
    }
  }
};

// Walks the distinct cr texts in text order and hands each one's reference
// row to `row` as its cells (ascending columns, counts above 0): each of its
// cr rows adds 1 for every live author of the citing record. Only columns
// below `columns` count. With Coauthored::kSkip `row` gets the row's record
// parts too (empty otherwise). Slot 2 (cr).
template <typename Row>
void WalkReferenceRows(RunContext& ctx, const RecordColumns& record_columns, int columns,
                       std::string_view pass, Row row) {
  const bool parts_wanted = ctx.settings.coauthored == Coauthored::kSkip;
  // The columns of each cr row's citing record, by record number, from one
  // walk of cr.dbf in its stored order; the walk in text order below then
  // reads only the index (its keys are the cr texts), not the table.
  TableRef references = ctx.db.Slot(kReferenceSlot);
  references.ClearOrder();
  Column nr = references.Col(kRecordKey);
  std::vector<const std::vector<int>*> columns_of_row(
      static_cast<size_t>(references.RecCount()) + 1, nullptr);
  std::string key;
  for (references.GoTop(); !references.Eof(); references.Skip()) {
    key.assign(references.Raw(nr));
    if (auto it = record_columns.of_record.find(key); it != record_columns.of_record.end())
      columns_of_row[references.RecNo()] = &it->second;
  }
  references.AddOrder(kReferenceIndex);
  // Without the index (its opening failed and was answered Default) the
  // walk goes in stored order and compares the texts themselves.
  Column cr = references.Col(kReferenceColumn);
  const bool ordered = references.Ordered();
  auto cr_text = [&] { return ordered ? references.OrderKey() : RTrim(references.Raw(cr)); };
  std::vector<Count> counts(static_cast<size_t>(std::max(columns, 0)), 0);
  std::vector<int> touched;
  std::vector<Cell> cells;
  // The citing records of the row (their columns stand for them), for the
  // record parts.
  std::vector<const std::vector<int>*> citing;
  RecordParts parts;
  std::string text;
  long rows = 0;
  while (!references.Eof()) {
    text.assign(cr_text());
    touched.clear();
    citing.clear();
    do {
      if (++rows % kMatrixProgressEvery == 0) ctx.console.Progress(pass, rows);
      if (const std::vector<int>* of_record = columns_of_row[references.RecNo()]) {
        for (int c : *of_record) {
          if (c < columns && counts[c]++ == 0) touched.push_back(c);
        }
        if (parts_wanted) citing.push_back(of_record);
      }
      references.Skip();
    } while (!references.Eof() && cr_text() == text);

    std::sort(touched.begin(), touched.end());
    cells.clear();
    for (int c : touched) {
      cells.push_back({c, counts[c]});
      counts[c] = 0;
    }
    parts.Clear();
    if (parts_wanted) {
      // A record that cites the reference m times gives each of its
      // columns m for every author of the record in it.
      std::sort(citing.begin(), citing.end());
      for (size_t at = 0; at < citing.size();) {
        size_t end = at;
        while (end < citing.size() && citing[end] == citing[at]) ++end;
        const Count m = end - at;
        touched.clear();
        for (int c : *citing[at]) {
          if (c < columns && counts[c]++ == 0) touched.push_back(c);
        }
        std::sort(touched.begin(), touched.end());
        for (int c : touched) {
          if (touched.size() > 1) parts.cells.push_back({c, counts[c] * m});
          counts[c] = 0;
        }
        if (touched.size() > 1) parts.ends.push_back(parts.cells.size());
        at = end;
      }
    }
    row(cells, parts);
  }
}

// words.txt and words.dbf: the distinct surnames of the live rows of au1,
// in full, in the order of a unique index on them. Slot 1.
void WriteWordList(RunContext& ctx) {
  TableStore& db = ctx.db;
  const AuthorKey& author_key = AuthorKey::Of(ctx.settings.author_key);
  std::string buffer;
  TableRef table = db.Slot(kAuthorSlot);
  table.ClearOrder();
  table.Pack();
  Column au = table.Col(kAuthorColumn);
  table.Eval([&table, &author_key, &buffer, au] {
    std::string key(author_key.KeyOf(table.Raw(au), buffer));
    table.Put(au, key);
  });
  db.SetUnique(true);
  db.DeleteFile(IndexFile(kAuthorIndex));
  table.IndexOn(kAuthorIndex, kAuthorColumn);
  db.DeleteFile(kWordListFile);
  table.ExportText(kWordListFile, {kAuthorColumn});
  table.CreateTable(kWordsTable, kStructureTable,
                    {{kWordColumn, ColumnType::kCharacter, kWordWidth, 0}},
                    StructureSpelling::kLowerCaseBrief);
  table.ImportText(kWordListFile);
}

}  // namespace

long MatrixColumns(RunContext& ctx, const ReferenceThreshold& threshold) {
  const RecordAuthorRows author_rows = CopyAuthors(ctx);
  ApplyThreshold(ctx, threshold);

  const AuthorKey& author_key = AuthorKey::Of(ctx.settings.author_key);
  std::vector<std::string> surnames = ctx.settings.ChoosesAuthors()
                                          ? ChosenColumns(ctx, author_key, author_rows)
                                          : SurnameRuns(ctx, author_key);
  std::sort(surnames.begin(), surnames.end(), SurnameBefore);
  for (std::string& surname : surnames) surname = ColumnNameOfKey(surname);
  std::vector<std::string> names = SurnameColumnNames(surnames);

  // The structure of matrix.dbf, one count column per surname: left on disk
  // for MatrixCount, which makes the table from it.
  std::vector<ColumnInfo> columns;
  columns.reserve(names.size());
  for (const std::string& name : names)
    columns.push_back({name, ColumnType::kNumeric, kSurnameWidth, 0});
  ctx.db.WriteStructure(kStructureTable, columns, StructureSpelling::kLowerCaseBrief);
  ctx.console.EndProgress();
  ctx.account.surname_columns = static_cast<long>(names.size());
  ctx.account.author_key = author_key.kind();
  ctx.account.min_records = ctx.settings.min_records;
  ctx.account.max_authors = ctx.settings.max_authors;
  ctx.account.coauthored = ctx.settings.coauthored;
  return static_cast<long>(names.size());
}

ReferenceCounts MatrixCount(RunContext& ctx) {
  TableRef matrix = ctx.db.Slot(kMatrixSlot);
  ctx.db.DeleteFile(TableFile(kMatrixTable));
  matrix.CreateFrom(kMatrixTable, kStructureTable);
  // The counts as the table holds them: none when it could not be made (its
  // creation failed and was answered Default), and 0 for a count too wide
  // for its cell, whose asterisks read 0.
  const bool table = matrix.InUse();
  const int columns = matrix.ColumnCount();
  ReferenceCounts counts(columns);
  RecordColumns record_columns = ColumnsByRecord(ctx);
  std::vector<Cell> stored;
  std::vector<Cell> part;
  WalkReferenceRows(
      ctx, record_columns, columns, "Matrix",
      [&](const std::vector<Cell>& cells, const RecordParts& parts) {
        matrix.AppendBlank();
        stored.clear();
        for (const Cell& cell : cells) {
          matrix.PutInt(Column{cell.column + 1}, static_cast<long long>(cell.count));
          stored.push_back({cell.column, cell.count <= kLargestCount ? cell.count : 0});
        }
        if (!table) return;
        counts.AddRow(stored);
        // A count the table could not hold reads 0: so do its parts.
        parts.ForEach([&](std::span<const Cell> cells_of_record) {
          part.clear();
          for (const Cell& cell : cells_of_record) {
            auto it = std::lower_bound(stored.begin(), stored.end(), cell.column,
                                       [](const Cell& c, int column) { return c.column < column; });
            part.push_back({cell.column, it->count != 0 ? cell.count : 0});
          }
          counts.AddRecordPart(part);
        });
      });
  WriteWordList(ctx);
  ctx.console.EndProgress();
  return counts;
}

AuthorCounts PairsCount(RunContext& ctx) {
  AuthorCounts result;
  RecordColumns record_columns = ColumnsByRecord(ctx);
  const int columns = static_cast<int>(record_columns.surnames.size());
  result.counts = ReferenceCounts(columns);
  WalkReferenceRows(
      ctx, record_columns, columns, "References",
      [&](const std::vector<Cell>& cells, const RecordParts& parts) {
        result.counts.AddRow(cells);
        parts.ForEach([&](std::span<const Cell> part) { result.counts.AddRecordPart(part); });
      });
  result.surnames = std::move(record_columns.surnames);
  WriteWordList(ctx);
  ctx.console.EndProgress();
  return result;
}

}  // namespace bib
