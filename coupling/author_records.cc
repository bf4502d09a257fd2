/*
 * Chooses the author columns of the coupling from a folder's tables. ReadAuthorRecords collects
 * the records that still have a cited reference, then holds every author row with a key in memory,
 * because a record's row count is final only after the last row. Only then do the rows of the
 * records taking part go to the builder, which groups them by key; Finish filters and sorts the
 * keys.
 */
#include "coupling/author_records.h"

#include <algorithm>
#include <unordered_set>

#include "coupling/leest.h"
#include "coupling/surname_columns.h"
#include "stage/schema.h"
#include "tablestore/text_rules.h"

namespace bib {

std::string_view AuthorRowKey(std::string_view stored_name, const AuthorKey& rule,
                              std::string& buffer) {
  // As the matrix step copies au: the first comma after the first byte.
  if (At(",", stored_name) <= 1) return {};
  // The key is worked out in locals and copied to the caller's buffer, so the returned view
  // outlives them, but only until the buffer is next changed.
  const std::string cleaned = CleanAuthorName(Upper(stored_name));
  std::string key_buffer;
  const std::string_view key = rule.KeyOf(cleaned, key_buffer);
  buffer.assign(key);
  return buffer;
}

long RecordAuthorRows::Of(std::string_view record) const {
  auto it = rows_.find(std::string(record));
  return it == rows_.end() ? 0 : it->second;
}

long RecordAuthorRows::Above(long max_authors) const {
  if (max_authors <= 0) return 0;
  long n = 0;
  for (const auto& [record, rows] : rows_) n += rows > max_authors ? 1 : 0;
  return n;
}

int ChosenAuthors::ColumnOf(std::string_view key) const {
  // The binary search relies on keys being in SurnameBefore order, as Finish leaves them; it lands
  // on the first key not before the one sought, hence the equality test.
  auto it = std::lower_bound(
      keys.begin(), keys.end(), key,
      [](const std::string& a, std::string_view b) { return SurnameBefore(a, b); });
  return it != keys.end() && *it == key ? static_cast<int>(it - keys.begin()) : -1;
}

void AuthorRecordsBuilder::Add(std::string_view key, std::string_view record) {
  Key& k = by_key_[std::string(key)];
  // The size before the push is the new entry's index. Two authors of one record sharing a key
  // leave one entry with authors 2, so the record counts once towards min_records_.
  auto [at, added] = k.at.try_emplace(std::string(record), k.records.size());
  if (added)
    k.records.push_back({std::string(record), 1});
  else
    ++k.records[at->second].authors;
}

bool AuthorRecordsBuilder::Chosen(std::string_view key) const {
  auto it = by_key_.find(std::string(key));
  return it != by_key_.end() && static_cast<long>(it->second.records.size()) >= min_records_;
}

ChosenAuthors AuthorRecordsBuilder::Finish() const {
  ChosenAuthors result;
  result.candidates = static_cast<long>(by_key_.size());
  for (const auto& [key, k] : by_key_) {
    if (static_cast<long>(k.records.size()) >= min_records_) result.keys.push_back(key);
  }
  std::sort(result.keys.begin(), result.keys.end(), SurnameBefore);
  // Filled after the sort, so that records[i] belongs to keys[i].
  for (const std::string& key : result.keys) result.records.push_back(by_key_.at(key).records);
  return result;
}

AuthorChoice AuthorChoice::Of(const RunRecord& record) {
  AuthorChoice choice;
  if (record.author_key) choice.key = *record.author_key;
  // A missing, zero or negative setting keeps the default.
  if (std::optional<long long> n = record.GetInteger("min_records"); n && *n > 0)
    choice.min_records = static_cast<long>(*n);
  if (std::optional<long long> n = record.GetInteger("max_authors"); n && *n > 0)
    choice.max_authors = static_cast<long>(*n);
  return choice;
}

Coauthored RecordedCoauthored(const RunRecord& record) {
  return record.Get("coauthored") == "skip" ? Coauthored::kSkip : Coauthored::kCount;
}

ChosenAuthors ReadAuthorRecords(TableRef db, const AuthorChoice& choice) {
  std::unordered_set<std::string> cited;
  db.Use(kReferenceTable);
  Column nr = db.Col(kRecordKey);
  for (db.GoTop(); !db.Eof(); db.Skip()) {
    if (!db.Deleted()) cited.emplace(RTrim(db.Raw(nr)));
  }
  db.Close();

  // Every author row: the key and record of each, and each record's rows.
  const AuthorKey& rule = AuthorKey::Of(choice.key);
  struct Row {
    std::string key, record;
  };
  std::vector<Row> rows;
  RecordAuthorRows authors;
  db.Use(kAuthorTable);
  nr = db.Col(kRecordKey);
  Column au = db.Col(kAuthorColumn);
  std::string buffer;
  for (db.GoTop(); !db.Eof(); db.Skip()) {
    if (db.Deleted()) continue;
    const std::string_view record = RTrim(db.Raw(nr));
    // Counted before the key is tested, so a name without a usable key still counts towards
    // max_authors.
    authors.Add(record);
    const std::string_view key = AuthorRowKey(db.Raw(au), rule, buffer);
    if (!key.empty()) rows.push_back({std::string(key), std::string(record)});
  }
  db.Close();

  AuthorRecordsBuilder builder(choice.min_records);
  for (const Row& row : rows) {
    if (choice.RecordTakesPart(cited.count(row.record) != 0, authors.Of(row.record)))
      builder.Add(row.key, row.record);
  }
  ChosenAuthors result = builder.Finish();
  // Counts every record over the limit, including those with no cited reference.
  result.records_left_out = authors.Above(choice.max_authors);
  return result;
}

}  // namespace bib
