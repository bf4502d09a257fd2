// Records built by the table store: a record of a table filled column by
// column, for any stage that writes rows, without the stage knowing how the
// table lays out its records (where a column's bytes lie, how a number or a
// memo value is stored, what marks a record deleted).
//
//   RecordBuilder row = db.NewRecord();     // a blank record of the table
//   const Column name = row.Col("name"), count = row.Col("count");
//   row.Text(name, "DOE");                  // cut or padded to the width
//   row.Whole(count, 17);                   // right-aligned digits
//   db.Append(row);                         // or blocks.Append(row)
//
// A builder keeps its values between appends, so columns that stay the same
// over many rows are set once. Values are stored as the table store's Put
// stores them: text cut or padded to the width, a number by the number rule
// with the column's width and decimals (asterisks when it does not fit),
// memo text kept until the record is appended and then stored in the memo
// file. A value of the wrong type for its column, or a number too wide, is
// remembered and reported (data type or data width failure) when the record
// is appended.
//
// Made for every stage: this header stays free of any one table's layout.
#ifndef BIBCOUPLE_TABLESTORE_RECORD_BUILDER_H_
#define BIBCOUPLE_TABLESTORE_RECORD_BUILDER_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tablestore/status.h"
#include "tablestore/table_store.h"

namespace bib {

class RecordBuilder {
 public:
  // A blank record (every column blank, not deleted) of a table with these
  // columns, in table order.
  explicit RecordBuilder(std::vector<ColumnInfo> columns);

  // The column of that name (as TableStore::Col finds it).
  Column Col(std::string_view name) const;
  const std::vector<ColumnInfo>& columns() const { return columns_; }

  // Every column blank, the record not deleted, no failure remembered.
  void Clear();
  void SetDeleted(bool deleted);

  // A character, logical or date column: the text cut or padded to the
  // width. A memo column: the text, stored when the record is appended
  // (empty: no value). A numeric column: a data type failure, the column
  // unchanged.
  void Text(Column c, std::string_view text);
  // A numeric column: the value by the number rule (FormatNumber) with the
  // column's width and decimals; asterisks and a data width failure when it
  // does not fit. Another column: a data type failure.
  void Number(Column c, double value);
  // A numeric column: a whole number's exact digits, right-aligned, with
  // the column's decimals as zeros ("17.00"): counts held in 128 bits keep
  // every digit, where a double would keep 16. Below 10^15 the text is the
  // one Number gives. Asterisks and a data width failure when it does not fit.
  void Whole(Column c, unsigned __int128 value);

  // The bytes stored for a column, at its full width (a memo column: the
  // stored block number, blank until the record is appended).
  std::string_view Stored(Column c) const;
  // Where the column's bytes lie in the record, from its first byte (0 for
  // no column): for a stage that lays out records itself from the bytes
  // stored here (RecordBlocks::Next).
  size_t Offset(Column c) const;

  // ---- For the table store ----
  // The record's bytes as the table holds them.
  std::string_view bytes() const { return record_; }
  size_t length() const { return record_.size(); }
  const char* data() const { return record_.data(); }
  // The record's bytes to lay out in place (length() of them, as they
  // would lie in the table), for a stage that writes them itself.
  char* data() { return record_.data(); }
  // The first failure remembered since the last append (ok when none);
  // clearing it forgets it.
  const Status& failure() const { return failure_; }
  void ClearFailure() { failure_ = Status::Ok(); }
  // The memo texts to store as the record is appended, by column (1-based;
  // none for a column not set): kept like every other value, so each
  // append stores them anew. True when any column has one.
  bool HasMemoText() const { return memo_pending_; }
  const std::optional<std::string>& MemoText(int column) const { return memo_[column - 1]; }
  // Writes the stored block number of a memo column.
  void SetMemoBlock(int column, std::string_view cell);

 private:
  bool Valid(Column c) const {
    return c.index >= 1 && c.index <= static_cast<int>(offsets_.size());
  }
  char* Field(Column c) { return record_.data() + offsets_[c.index - 1]; }
  void Fail(FailureKind kind, Column c);

  std::vector<ColumnInfo> columns_;
  std::vector<uint32_t> offsets_;  // of each column within the record
  std::string record_;
  Status failure_;
  std::vector<std::optional<std::string>> memo_;  // per column; memo columns only
  bool memo_pending_ = false;
};

}  // namespace bib

#endif  // BIBCOUPLE_TABLESTORE_RECORD_BUILDER_H_
