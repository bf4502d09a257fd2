// The table store: nine numbered table slots holding dBASE tables, the
// operations the stages run on them, ordered indexes, and the output channels.
//
// Stage code names the table of each call: it takes a handle per slot
// (`TableRef cr = db.Slot(kReferenceSlot)`, table_ref.h) whose calls act on
// that slot whatever slot was used last, and resolves its columns through
// it when it starts (Col: a name the table lacks ends the run). Underneath,
// every operation acts on the table of the current slot, which the handle
// makes current for each call; Select and the calls below serve the handle,
// the store's own tests and readers that hold one table at a time.
//
// A table is open in at most one slot. Records marked deleted stay visible
// to every operation until the table is packed; only the fixed-width text
// export passes them over.
//
// Every file operation runs through the failure guard (Failures::Guard): a
// file that cannot be opened, created, read or written, a number too wide for
// its column, ... shows the failure box; Retry repeats the step, Default lets
// the operation go on without its effect (an open or create then leaves the
// slot empty), Quit ends the run.
#ifndef BIBCOUPLE_TABLESTORE_TABLE_STORE_H_
#define BIBCOUPLE_TABLESTORE_TABLE_STORE_H_

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tablestore/failure.h"
#include "tablestore/file_system.h"
#include "tablestore/output_channels.h"
#include "tablestore/text_file.h"
#include "tablestore/text_rules.h"

namespace bib {

class DbfTable;
class OpenTable;
class RecordBlocks;
class RecordBuilder;
class TableRef;

using Condition = std::function<bool()>;
using Action = std::function<void()>;

// A column of the current table by its 1-based position: found once by name
// (Col) and then used in a loop without a name look-up, or made directly as
// Column{i} for the i-th column when names may repeat. Valid while the same
// table stays open in its slot.
struct Column {
  int index = 0;  // 1-based; 0 when no column of that name exists
  explicit operator bool() const { return index > 0; }
};

enum class ColumnType : char {
  kCharacter = 'C',
  kNumeric = 'N',
  kMemo = 'M',
  kLogical = 'L',
  kDate = 'D',
};

struct ColumnInfo {
  std::string name;  // upper case, at most 10 characters
  ColumnType type = ColumnType::kCharacter;
  int width = 0;
  int decimals = 0;
};

// A structure table describes a table to create (CreateFrom, CreateTable):
// one row per column, FIELD_NAME, FIELD_TYPE, FIELD_LEN and FIELD_DEC. It
// stays on disk after the step that wrote it, until a later step writes it
// anew or the run's clean-up deletes it.
//
// How the rows of the structure table are written. CreateFrom reads every
// spelling alike and makes the same table from it; only the structure table
// differs, and since it stays on disk each step keeps the spelling it has
// always written. In every spelling FIELD_NAME holds the name as given (cut
// to 10), and a character column wider than 255 has its width % 256 in
// FIELD_LEN and its width / 256 in FIELD_DEC, as a table file stores it.
enum class StructureSpelling {
  // The type letter in upper case, FIELD_LEN and FIELD_DEC always written:
  // the structure of an open table, as its file describes its columns.
  kStored,
  // The type letter in lower case, FIELD_LEN and FIELD_DEC always written.
  kLowerCase,
  // The type letter in lower case, FIELD_LEN and FIELD_DEC left blank where
  // they are 0 (the width of a memo, whose width is fixed, may be given as 0).
  kLowerCaseBrief,
};

class TableStore {
 public:
  TableStore(FileSystem& fs, Failures& failures);
  ~TableStore();
  TableStore(const TableStore&) = delete;
  TableStore& operator=(const TableStore&) = delete;

  FileSystem& fs() { return fs_; }
  Failures& failures() { return failures_; }
  OutputChannels& out() { return out_; }

  // ---- Slots ---------------------------------------------------------------
  static constexpr int kSlotCount = 9;
  // A handle on slot 1..kSlotCount (table_ref.h).
  TableRef Slot(int slot);
  // Makes slot 1..kSlotCount current.
  void Select(int slot);
  int current_slot() const { return current_; }
  bool InUse() const;

  // ---- Opening and closing ---------------------------------------------------
  // Opens the named table (".dbf" added without extension) in the current
  // slot, closing what the slot held; positioned on record 1, or at the end
  // of table when it has no records.
  void Use(std::string_view name);
  // Writes the pending record, rewrites the header when records were
  // appended, packed or emptied, closes the table's indexes.
  void Close();
  // Closes every slot; slot 1 becomes current.
  void CloseAll();
  // Stage reset: every table and index closed, the alternate capture ended.
  // Screen echo, the printer channel, unique mode and the decimals setting
  // stay.
  void ResetStage();

  // ---- Columns -------------------------------------------------------------
  // The column `name` of the table in the current slot, as a stage resolves
  // its columns at its start: leading blanks, tabs, CR, LF and trailing
  // blanks are removed, a-z compare equal to A-Z; the first column of that
  // name. A name the open table lacks is a fault of the calling code: an
  // Argument error naming it (Quit only), never column 0, whose reads and
  // writes would quietly do nothing. With no table open (an open failure
  // answered Default) there is no column.
  Column Col(std::string_view name);
  // As Col, but a name the table lacks gives no column and no failure: for
  // tables whose columns the caller checks (a results folder read by the
  // export or the map).
  Column FindCol(std::string_view name) const;
  int ColumnCount() const;
  // The name of column `position` (1-based) as stored; empty outside.
  std::string ColumnName(int position) const;
  std::vector<ColumnInfo> Columns() const;
  // The date in the current table's header: when records were last appended,
  // packed or emptied.
  Date LastUpdate() const;

  // Reads: a character column gives its full width (trailing blanks kept),
  // a memo column its text, a numeric column its number (Str gives the
  // stored digits). At the end of table every column reads blank (numbers 0).
  // The reads are not const: reading a memo value may write the memo
  // values still buffered, and a read without a table, or of a column of
  // the wrong type, shows a failure.
  std::string Str(Column c);
  std::string Str(std::string_view name) { return Str(Col(name)); }
  Number Num(Column c);
  Number Num(std::string_view name) { return Num(Col(name)); }
  // The stored bytes of a character or numeric column, without a copy.
  // Valid until the next operation on this slot; a Put on the same record
  // overwrites the bytes it shows, so copy the view before passing it to Put.
  std::string_view Raw(Column c);
  // As Str, and for a memo column `cut` set when the memo file ends before
  // the end of the value (a file cut off); false for every other column.
  std::string Str(Column c, bool* cut);

  // The whole current record as stored: the deletion flag, then every column
  // at full width in column order. Same lifetime as Raw. For scanning wide
  // tables (a matrix row of a thousand counts) without a call per column.
  std::string_view RecordBytes();
  // The offset of a column's bytes within RecordBytes().
  int ColumnOffset(Column c) const;

  // Writes: text is cut or padded to the width; a number is formatted to the
  // column, asterisks and a data-width failure when it does not fit; memo
  // text goes to the memo file. Nothing happens at the end of table.
  void Put(Column c, std::string_view text);
  void Put(std::string_view name, std::string_view text) { Put(Col(name), text); }
  void Put(Column c, const Number& n);
  void Put(std::string_view name, const Number& n) { Put(Col(name), n); }
  void PutInt(Column c, long long v) { Put(c, Number::Int(static_cast<double>(v))); }
  void PutInt(std::string_view name, long long v) { PutInt(Col(name), v); }

  // ---- Records and movement -------------------------------------------------
  // A blank record of the current table, to fill column by column and
  // append (see record_builder.h); one of no columns without a table.
  RecordBuilder NewRecord() const;
  // Appends the builder's record and makes it current, as AppendRecord:
  // a failure the builder remembers is reported first (Default appends the
  // record as built), memo texts are stored in the memo file. A builder of
  // another layout is an argument failure.
  void Append(RecordBuilder& record);
  // Appends to the current table in blocks written behind (see
  // record_blocks.h), until Finish or until the slot's table is closed.
  // Without a table: the not-in-use failure, and the blocks take nothing.
  std::unique_ptr<RecordBlocks> AppendInBlocks();
  void AppendBlank();
  // Appends a record given as its stored bytes (the deletion flag, then every
  // column at full width in column order, as RecordBytes shows them) and
  // makes it current: a large table written row by row without a call per
  // column. Bytes of another length are an argument failure.
  void AppendRecord(std::string_view record);
  long RecNo() const;
  long RecCount() const;
  // How many of those records the current table's file holds in full:
  // fewer than RecCount when the file was cut off.
  long RecordsHeld() const;
  void GoTop();
  void GoBottom();
  // Record n whatever order or filter; outside 1..count: the end of table.
  void GoTo(long n);
  // +1 / -1 in the current order, passing over records the filter rejects.
  void Skip(long n = 1);
  bool Eof() const;
  bool Bof() const;
  bool Found() const;

  void Delete();  // marks the current record deleted
  bool Deleted() const;
  // Removes records marked deleted, rebuilds the open indexes, goes top.
  void Pack();
  // Marks every record deleted and packs: an empty table, same columns.
  void Empty();

  // The visit: go top, then every record in the current order that the
  // filter accepts; the action runs where the condition holds. Ends at the
  // end of table.
  void Eval(const Action& action, const Condition& condition = nullptr);
  // The visit until the condition holds; sets the found flag.
  void Locate(const Condition& condition);
  void SetFilter(Condition condition);

  // ---- Copies and new tables -----------------------------------------------
  // A new table with the same columns holding every visited record.
  void CopyTo(std::string_view name);
  void CopyStructure(std::string_view name);
  // Creates the table `name` (".dbf" added to a name without extension, as
  // to `structure`; an earlier file of that name deleted first) with
  // `columns` through the structure table `structure`, and opens it in the
  // current slot: WriteStructure, then CreateFrom. When the structure table
  // or the table cannot be made (a failure answered Default) the slot is
  // left empty.
  void CreateTable(std::string_view name, std::string_view structure,
                   const std::vector<ColumnInfo>& columns, StructureSpelling spelling);
  // Writes the structure table `structure` anew (its earlier file deleted
  // first), one row per column, without touching a slot: for a step that
  // creates its table from it later. False when it could not be made (a
  // failure answered Default).
  bool WriteStructure(std::string_view structure, const std::vector<ColumnInfo>& columns,
                      StructureSpelling spelling);
  // Creates `name` with the columns the structure table `structure`
  // describes and opens it in the current slot. A structure table without
  // rows, or with a row that describes no column (no name, an unknown type
  // letter, no width), is an Argument failure, and the slot is left empty.
  void CreateFrom(std::string_view name, std::string_view structure);

  // ---- Fixed-width text ------------------------------------------------------
  // One line per visited live record satisfying the condition: the listed
  // columns (all when empty) at full width, then CR LF; 0x1A after the last.
  void ExportText(std::string_view file, const std::vector<std::string>& columns = {},
                  const Condition& condition = nullptr);
  // One record per CR LF-ended line, columns filled in table order.
  void ImportText(std::string_view file);

  // ---- Ordered indexes ---------------------------------------------------------
  // Builds an index over all records on `key` (a character column name, or
  // "upper(name)"), makes it the only open index and the current order, goes
  // to its first record. In unique mode the index keeps the first record of
  // each key.
  void IndexOn(std::string_view index_name, std::string_view key);
  // The first key, in index order, that begins with `text`; otherwise the end
  // of table. Sets the found flag.
  void Seek(std::string_view text);
  void ClearOrder();
  void AddOrder(std::string_view index_name);
  // The current record's key in the current order, as the index holds it
  // (trailing blanks removed, upper-cased for an "upper(name)" key), read
  // from the index rather than the record: a walk in index order that only
  // compares keys reads the index in sequence instead of the table at
  // random. Empty without an order and at the end of table. Same lifetime
  // as Raw. Writes the current record first when it was changed.
  std::string_view OrderKey();
  // Whether the current slot's table has a current order.
  bool Ordered() const;
  void SetUnique(bool on) { unique_ = on; }
  bool unique() const { return unique_; }

  // ---- The decimals setting ---------------------------------------------------
  // 2 at start; quotients, roots and logarithms are computed with the
  // decimals in force at that moment (Quotient, Sqrt, Log take it). Like
  // unique mode it outlives a stage reset.
  static constexpr int kStartDecimals = 2;
  int decimals() const { return decimals_; }
  void SetDecimals(int decimals) { decimals_ = decimals; }

  // ---- Files -------------------------------------------------------------
  void DeleteFile(std::string_view name);
  // A text file of exactly the bytes written to it (see text_file.h).
  std::unique_ptr<TextFileWriter> CreateTextFile(std::string_view name);
  void DeletePattern(std::string_view pattern);
  bool FileExists(std::string_view name);

 private:
  OpenTable* Current() const;
  // The current table, or nullptr after the not-in-use failure (shown when
  // the slot is empty) was answered Default.
  OpenTable* Need(const char* operation);
  void Install(std::unique_ptr<OpenTable> table);
  // Creates a table file, asking again on Retry; nullptr after Default.
  std::unique_ptr<DbfTable> CreateTableFile(std::string_view name,
                                            const std::vector<ColumnInfo>& columns);
  // Creates (or opens, for reading) a text file; nullptr after Default.
  std::unique_ptr<File> OpenTextFile(const std::string& file, bool create);
  // Rebuilds every open index of `t` from its records and writes its file.
  void RebuildIndexes(OpenTable& t);

  friend class RecordBlocks;
  // Finishes the blocks appending to the current slot's table, if any.
  void EndBlocks();
  // Append on the table `t`.
  void AppendTo(OpenTable& t, RecordBuilder& record);

  FileSystem& fs_;
  Failures& failures_;
  OutputChannels out_;
  std::array<RecordBlocks*, kSlotCount + 1> blocks_{};            // the blocks appending, per slot
  std::array<std::unique_ptr<OpenTable>, kSlotCount + 1> slots_;  // [1..kSlotCount] used
  int current_ = 1;
  bool unique_ = false;
  int decimals_ = kStartDecimals;
};

}  // namespace bib

#endif  // BIBCOUPLE_TABLESTORE_TABLE_STORE_H_
