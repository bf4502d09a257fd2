/*
 * Runs tables in numbered slots: calls find the current slot's table, check that one is open and
 * pass the work to it, with file operations run through failures_.Guard and misuse told to
 * failures_.Report. Either may return to the caller, so the methods then go on with a defined
 * result, such as an empty text, a zero or a dropped call. Changes to a record wait in the open
 * table until Commit, which is why Seek, AppendInBlocks and Close commit first. Blocks being
 * written behind are registered by slot and finished before that slot's table is closed or
 * replaced.
 */
#include "tablestore/table_store.h"

#include <cassert>
#include <cerrno>
#include <cstring>

#include "tablestore/dbf_format.h"
#include "tablestore/dbf_table.h"
#include "tablestore/open_table.h"
#include "tablestore/record_blocks.h"
#include "tablestore/record_builder.h"

namespace bib {

namespace {

// Surrounding blanks and case do not count in a lookup: " nr " is looked up as "NR".
std::string NormalizeName(std::string_view name) { return Upper(AllTrim(name)); }

}  // namespace

TableStore::TableStore(FileSystem& fs, Failures& failures)
    : fs_(fs), failures_(failures), out_(fs, failures) {}

TableStore::~TableStore() {
  // Whatever is still open is closed without questions: a destructor can
  // neither wait for an answer nor end the run.
  const bool quitting = failures_.quitting();
  failures_.set_quitting(true);
  try {
    CloseAll();
  } catch (...) {
    // Out of memory while closing: what could be written has been.
  }
  // The failures object belongs to the caller and outlives the store, so it gets its earlier state
  // back.
  failures_.set_quitting(quitting);
}

// ---- Slots --------------------------------------------------------------------

void TableStore::Select(int slot) {
  // The number indexes slots_ and blocks_ directly, so it must lie between 1 and kSlotCount.
  assert(slot >= 1 && slot <= kSlotCount);
  current_ = slot;
}

bool TableStore::InUse() const { return slots_[current_] != nullptr; }

OpenTable* TableStore::Current() const { return slots_[current_].get(); }

// Gives null once the report returns, so callers test the result. Queries that may be asked with
// no table open use Current instead, which reports nothing.
OpenTable* TableStore::Need(const char* operation) {
  OpenTable* t = slots_[current_].get();
  if (!t) failures_.Report(Status::Failure(FailureKind::kNotInUse, operation));
  return t;
}

void TableStore::Install(std::unique_ptr<OpenTable> table) {
  // The blocks hold a pointer to the table in this slot, so they must be finished before that
  // table is destroyed by the assignment.
  EndBlocks();
  slots_[current_] = std::move(table);
}

void TableStore::EndBlocks() {
  // The entry is a plain pointer: the blocks themselves are owned by whoever called
  // AppendInBlocks.
  if (RecordBlocks* blocks = blocks_[current_]) blocks->Finish();
}

// ---- Opening and closing ------------------------------------------------------------

void TableStore::Use(std::string_view name) {
  // The old table goes before the new one is tried, so a failed open leaves the slot empty rather
  // than with its former table.
  Close();
  std::string file = WithDefaultExtension(std::string(name), ".dbf");
  std::unique_ptr<DbfTable> table;
  if (failures_.Guard([&] { return DbfTable::Open(fs_, file, &table); })) {
    Install(std::make_unique<OpenTable>(failures_, std::move(table)));
  }
}

void TableStore::Close() {
  EndBlocks();
  std::unique_ptr<OpenTable>& slot = slots_[current_];
  if (!slot) return;
  // The order matters: the pending record is committed, then changed indexes are written, then the
  // file is flushed, so the flush comes after everything the earlier steps wrote to the table.
  slot->Commit();
  ClearOrder();
  failures_.Guard([&] { return slot->file().Flush(); });
  slot.reset();
}

void TableStore::CloseAll() {
  // Close works on the current slot, so the walk moves current_ itself. Slot 1 is selected
  // afterwards, whichever was selected before.
  for (int i = 1; i <= kSlotCount; ++i) {
    current_ = i;
    Close();
  }
  current_ = 1;
}

void TableStore::ResetStage() {
  CloseAll();
  out_.EndAlternate();
}

// ---- Columns ---------------------------------------------------------------------

Column TableStore::FindCol(std::string_view name) const {
  const OpenTable* t = Current();
  if (!t) return Column{};
  return Column{t->Find(NormalizeName(name))};
}

Column TableStore::Col(std::string_view name) {
  Column c = FindCol(name);
  // With no table open the empty Column is returned without a report; reading or writing through
  // it then reports the slot as not in use.
  if (!c && Current()) failures_.Report(Status::Failure(FailureKind::kArgument, std::string(name)));
  return c;
}

int TableStore::ColumnCount() const {
  const OpenTable* t = Current();
  return t ? static_cast<int>(t->file().columns().size()) : 0;
}

std::string TableStore::ColumnName(int position) const {
  const OpenTable* t = Current();
  if (!t || position < 1 || position > ColumnCount()) return std::string();
  return t->column(position).name;
}

std::vector<ColumnInfo> TableStore::Columns() const {
  const OpenTable* t = Current();
  return t ? t->file().columns() : std::vector<ColumnInfo>{};
}

Date TableStore::LastUpdate() const {
  const OpenTable* t = Current();
  return t ? t->file().last_update() : Date{};
}

std::string_view TableStore::Raw(Column c) {
  OpenTable* t = Need("field access");
  if (!t || c.index < 1 || c.index > ColumnCount()) return {};
  const ColumnInfo& info = t->column(c.index);
  // The view owns no bytes but shows the table's record buffer, so a value needed after a move to
  // another record must be copied. Column handles count from 1 and the file's offsets from 0,
  // hence the minus one.
  return std::string_view(t->record() + t->file().offset(c.index - 1), info.width);
}

std::string_view TableStore::RecordBytes() {
  OpenTable* t = Need("field access");
  if (!t) return {};
  return std::string_view(t->record(), t->file().record_length());
}

int TableStore::ColumnOffset(Column c) const {
  const OpenTable* t = Current();
  if (!t || c.index < 1 || c.index > ColumnCount()) return 0;
  return static_cast<int>(t->file().offset(c.index - 1));
}

std::string TableStore::Str(Column c) { return Str(c, nullptr); }

std::string TableStore::Str(Column c, bool* cut) {
  // Cleared first so that every early return, and every column that is not a memo, leaves it
  // false.
  if (cut) *cut = false;
  OpenTable* t = Need("field access");
  if (!t || c.index < 1 || c.index > ColumnCount()) return std::string();
  const ColumnInfo& info = t->column(c.index);
  std::string_view raw(t->record() + t->file().offset(c.index - 1), info.width);
  if (info.type != ColumnType::kMemo) return std::string(raw);
  // A memo cell holds a block number as decimal text: a cell reading 12 means the text is fetched
  // from block 12. Zero or less stands for no value.
  long block = static_cast<long>(ReadNumber(raw).value);
  MemoFile* memo = t->file().memo();
  std::string value;
  if (block <= 0 || !memo) return value;
  // Default on a value that cannot be read: the empty text.
  if (!failures_.Guard([&] { return memo->Read(static_cast<uint32_t>(block), &value, cut); })) {
    value.clear();
  }
  return value;
}

Number TableStore::Num(Column c) {
  OpenTable* t = Need("field access");
  // A column that does not exist reads as zero without a report, while one of the wrong type is
  // reported first.
  if (!t || c.index < 1 || c.index > ColumnCount()) return Number::Int(0);
  const ColumnInfo& info = t->column(c.index);
  if (info.type != ColumnType::kNumeric) {
    failures_.Report(Status::Failure(FailureKind::kDataType, info.name));
    return Number::Int(0);
  }
  std::string_view raw(t->record() + t->file().offset(c.index - 1), info.width);
  double v = 0;
  // Blank cells (every newly appended record) read as 0 without parsing.
  if (raw.find_first_not_of(' ') != std::string_view::npos) v = ReadNumber(raw).value;
  return Number::FromColumn(v, info.width, info.decimals);
}

void TableStore::Put(Column c, std::string_view text) {
  OpenTable* t = Need("field assignment");
  // At end of file there is no record to write to, so the assignment is dropped silently.
  if (!t || t->eof() || c.index < 1 || c.index > ColumnCount()) return;
  const ColumnInfo& info = t->column(c.index);
  char* field = t->mutable_record() + t->file().offset(c.index - 1);
  switch (info.type) {
    case ColumnType::kNumeric:
      failures_.Report(Status::Failure(FailureKind::kDataType, info.name));
      return;
    case ColumnType::kMemo: {
      // The cell starts blank and is written that way for an empty text or a table without a memo
      // file. Otherwise the text is stored first and its block number entered after, so the record
      // does not point to a block whose storing failed.
      std::string block(dbf::kMemoColumnWidth, ' ');
      if (MemoFile* memo = t->file().memo(); !text.empty() && memo) {
        uint32_t b = 0;
        // A value that could not be stored leaves the column as it was.
        if (!failures_.Guard([&] { return memo->Store(text, &b); })) return;
        block = FormatNumber(b, dbf::kMemoColumnWidth, 0);
      }
      std::memcpy(field, block.data(), block.size());
      return;
    }
    default: {
      // In a column of width 6, DOE gives n = 3 and is followed by three blanks; a text of 8 bytes
      // loses its last two.
      size_t n = std::min<size_t>(text.size(), info.width);
      // An empty element of a list may be a view without any bytes behind it.
      if (n > 0) std::memcpy(field, text.data(), n);
      std::memset(field + n, ' ', info.width - n);
    }
  }
}

void TableStore::Put(Column c, const Number& n) {
  OpenTable* t = Need("field assignment");
  if (!t || t->eof() || c.index < 1 || c.index > ColumnCount()) return;
  const ColumnInfo& info = t->column(c.index);
  if (info.type != ColumnType::kNumeric) {
    failures_.Report(Status::Failure(FailureKind::kDataType, info.name));
    return;
  }
  std::string text = FormatNumber(n.value, info.width, info.decimals);
  // The text is copied at its own length, so FormatNumber must give exactly the column's width.
  // Asterisks are stored before the failure is reported and stay in the cell if the run goes on.
  std::memcpy(t->mutable_record() + t->file().offset(c.index - 1), text.data(), text.size());
  if (text[0] == '*') failures_.Report(Status::Failure(FailureKind::kDataWidth, info.name));
}

// ---- Records and movement ----------------------------------------------------------

RecordBuilder TableStore::NewRecord() const {
  const OpenTable* t = Current();
  // With no table open the builder has no columns and a record of one byte, the deletion flag; its
  // setters ignore what they are given, and Append reports the missing table.
  return RecordBuilder(t ? t->file().columns() : std::vector<ColumnInfo>{});
}

void TableStore::Append(RecordBuilder& record) {
  if (OpenTable* t = Need("append")) AppendTo(*t, record);
}

// Works on the table passed in, whichever slot is current.
void TableStore::AppendTo(OpenTable& table, RecordBuilder& record) {
  OpenTable* const t = &table;
  // The bytes go to the table as they stand and memo texts are matched by column position, so both
  // the length and the number of columns must agree.
  if (record.length() != t->file().record_length() ||
      record.columns().size() != t->file().columns().size()) {
    failures_.Report(Status::Failure(FailureKind::kArgument, "append"));
    return;
  }
  if (!record.failure().ok()) {
    // A copy is needed because failure() refers to the member that ClearFailure resets. Clearing
    // comes before the report so that the same failure is not raised again by the builder's next
    // append. If the report returns, the record is appended as built.
    Status failure = record.failure();
    record.ClearFailure();
    failures_.Report(failure);
  }
  if (record.HasMemoText()) {
    MemoFile* memo = t->file().memo();
    for (int c = 1; c <= static_cast<int>(record.columns().size()); ++c) {
      const std::optional<std::string>& text = record.MemoText(c);
      if (!text) continue;
      std::string cell(dbf::kMemoColumnWidth, ' ');
      uint32_t block = 0;
      // A value that could not be stored leaves the column blank.
      if (!text->empty() && memo && failures_.Guard([&] { return memo->Store(*text, &block); }))
        cell = FormatNumber(block, dbf::kMemoColumnWidth, 0);
      // The cell has the full memo width, so a failed or empty value also wipes the block number
      // left by the builder's previous append.
      record.SetMemoBlock(c, cell);
    }
  }
  t->Append(record.data());
}

std::unique_ptr<RecordBlocks> TableStore::AppendInBlocks() {
  // Earlier blocks on this slot are finished first, so the new ones start after the last of their
  // records.
  EndBlocks();
  OpenTable* t = Need("append");
  // Memo values and index keys are stored as each record comes.
  bool one_by_one = false;
  if (t) {
    for (const ColumnInfo& c : t->file().columns())
      one_by_one = one_by_one || c.type == ColumnType::kMemo;
    one_by_one = one_by_one || !t->orders().empty();
    // A change still pending in the current record must reach the file before blocks are written
    // behind it.
    t->Commit();
  }
  // The constructor is private and open to this class as a friend, which std::make_unique could
  // not use.
  std::unique_ptr<RecordBlocks> blocks(new RecordBlocks(*this, current_, t, one_by_one));
  // Registering the blocks lets EndBlocks finish them when the slot is closed or reused. Without a
  // table there is nothing to settle.
  if (t) blocks_[current_] = blocks.get();
  return blocks;
}

void TableStore::AppendBlank() {
  if (OpenTable* t = Need("append")) t->AppendBlank();
}

void TableStore::AppendRecord(std::string_view record) {
  OpenTable* t = Need("append");
  if (!t) return;
  // The caller lays out the whole record, deletion flag included, so a table with one column of
  // width 10 takes exactly 11 bytes.
  if (record.size() != t->file().record_length()) {
    failures_.Report(Status::Failure(FailureKind::kArgument, "append"));
    return;
  }
  t->Append(record.data());
}

long TableStore::RecNo() const {
  const OpenTable* t = Current();
  return t ? static_cast<long>(t->recno()) : 0;
}

long TableStore::RecCount() const {
  const OpenTable* t = Current();
  return t ? static_cast<long>(t->file().count()) : 0;
}

long TableStore::RecordsHeld() const {
  const OpenTable* t = Current();
  return t ? static_cast<long>(t->file().held()) : 0;
}

void TableStore::GoTop() {
  if (OpenTable* t = Need("go top")) t->GoTop();
}

void TableStore::GoBottom() {
  if (OpenTable* t = Need("go bottom")) t->GoBottom();
}

void TableStore::GoTo(long n) {
  if (OpenTable* t = Need("go to")) t->GoTo(n);
}

void TableStore::Skip(long n) {
  if (OpenTable* t = Need("skip")) t->Skip(n);
}

bool TableStore::Eof() const {
  const OpenTable* t = Current();
  // No table counts as the end of file, so a loop that runs until Eof stops at once.
  return t ? t->eof() : true;
}

bool TableStore::Bof() const {
  const OpenTable* t = Current();
  return t ? t->bof : true;
}

bool TableStore::Found() const {
  const OpenTable* t = Current();
  return t ? t->found : false;
}

void TableStore::Delete() {
  OpenTable* t = Need("delete");
  if (!t || t->eof()) return;
  // Only the flag byte changes; the record keeps its number and its column values.
  t->mutable_record()[0] = dbf::kDeleted;
}

bool TableStore::Deleted() const {
  const OpenTable* t = Current();
  return t && !t->eof() && t->record()[0] == dbf::kDeleted;
}

void TableStore::RebuildIndexes(OpenTable& t) {
  for (OrderIndex& index : t.orders()) {
    // Each index is built aside and moved over the old one only on success. Pack and Empty call
    // this because the record numbers in the old indexes no longer match the file.
    OrderIndex rebuilt;
    if (!failures_.Guard([&] {
          return OrderIndex::Build(index.file_name(), index.key(), index.unique(), t.file(),
                                   &rebuilt);
        })) {
      // Default: an index that could not be rebuilt no longer fits the
      // table, so the table's indexes are closed.
      t.ClearOrders();
      // The list being walked has just been emptied, so the loop must not go on.
      return;
    }
    index = std::move(rebuilt);
    // Default: the index serves this table, its file stays as it was.
    failures_.Guard([&] { return index.WriteFile(fs_); });
  }
}

void TableStore::Pack() {
  OpenTable* t = Need("pack");
  if (!t) return;
  t->Pack();
  // Indexes are rebuilt before GoTop, so the first record is sought with orders that match the
  // packed table.
  RebuildIndexes(*t);
  t->GoTop();
}

void TableStore::Empty() {
  OpenTable* t = Need("pack");
  if (!t) return;
  // Committing first keeps a pending record from being written after the truncation. If the
  // truncation fails and the run goes on, the indexes are rebuilt from what the file still holds.
  t->Commit();
  failures_.Guard([&] { return t->file().Truncate(0); });
  RebuildIndexes(*t);
  t->GoTop();
}

void TableStore::Eval(const Action& action, const Condition& condition) {
  OpenTable* t = Need("eval");
  if (!t) return;
  // The walk keeps to the table it began with even if the action selects another slot. Its pointer
  // is held throughout, so the action must not close that table. An empty condition takes every
  // record visited.
  for (t->GoTop(); !t->eof(); t->Skip(1)) {
    if (!condition || condition()) action();
  }
}

void TableStore::Locate(const Condition& condition) {
  OpenTable* t = Need("locate");
  if (!t) return;
  for (t->GoTop(); !t->eof(); t->Skip(1)) {
    // Unlike in Eval the condition must be set. The table stays on the first match, or at end of
    // file when there is none.
    if (condition()) {
      t->found = true;
      return;
    }
  }
  t->found = false;
}

void TableStore::SetFilter(Condition condition) {
  // Setting the filter does not move the table, so the current record may be one that the filter
  // excludes.
  if (OpenTable* t = Need("set filter")) t->filter = std::move(condition);
}

// ---- Ordered indexes -------------------------------------------------------------------

void TableStore::IndexOn(std::string_view index_name, std::string_view key) {
  OpenTable* t = Need("index");
  if (!t) return;
  t->Commit();
  OrderIndex::KeyExpression order_key;
  if (!OrderIndex::ParseKey(key, t->file(), &order_key)) {
    failures_.Report(Status::Failure(FailureKind::kArgument, std::string(key)));
    return;
  }
  std::string file = WithDefaultExtension(std::string(index_name), ".ntx");
  OrderIndex index;
  if (!failures_.Guard(
          [&] { return OrderIndex::Build(file, order_key, unique_, t->file(), &index); }))
    return;
  // Default: no index is made; the table keeps its order list.
  if (!failures_.Guard([&] { return index.WriteFile(fs_); })) return;
  // The former orders are closed only now, with the new index built and written, and the emptied
  // list puts the new one at position 0, which SetOrder then names.
  ClearOrder();
  t->orders().push_back(std::move(index));
  t->SetOrder(0);
  t->GoTop();
}

void TableStore::Seek(std::string_view text) {
  OpenTable* t = Need("seek");
  if (!t) return;
  t->Commit();
  OrderIndex* index = t->order();
  if (!index) {
    failures_.Report(Status::Failure(FailureKind::kNoOrder, "seek"));
    return;
  }
  // A text longer than the key is cut: with a key of length 10, a text of 12 bytes is sought by
  // its first 10.
  std::string_view s = text.substr(0, std::min<size_t>(text.size(), index->key().length));
  size_t pos = index->Seek(s);
  t->bof = false;
  // A position at or past the index size means no match, which leaves the table at end of file.
  if (pos < index->size()) {
    t->LoadOrderPos(pos);
    t->found = true;
  } else {
    t->LoadEof();
    t->found = false;
  }
}

void TableStore::ClearOrder() {
  OpenTable* t = Current();
  if (!t) return;
  // The commit precedes the dirty test, so that an index changed by the pending record is written
  // too.
  t->Commit();
  // An index changed since it was read or built is written again; Default
  // leaves its file as it was.
  for (OrderIndex& index : t->orders()) {
    if (index.dirty()) failures_.Guard([&] { return index.WriteFile(fs_); });
  }
  t->ClearOrders();
}

std::string_view TableStore::OrderKey() {
  OpenTable* t = Need("order key");
  return t ? t->OrderKey() : std::string_view();
}

bool TableStore::Ordered() const {
  OpenTable* t = Current();
  return t && t->order();
}

void TableStore::AddOrder(std::string_view index_name) {
  OpenTable* t = Need("set index");
  if (!t) return;
  t->Commit();
  std::string file = WithDefaultExtension(std::string(index_name), ".ntx");
  OrderIndex index;
  if (!failures_.Guard([&] { return OrderIndex::ReadFile(fs_, file, t->file(), &index); })) return;
  t->orders().push_back(std::move(index));
  // The first index added takes control and moves the table to its top; a further one joins the
  // list and leaves order and position alone. SetOrder counts from 0, so a list of one gives 0.
  if (!t->order()) {
    t->SetOrder(static_cast<int>(t->orders().size()) - 1);
    t->GoTop();
  }
}

// ---- Files ------------------------------------------------------------------------------

// A file that is not there, or that cannot be deleted, is passed over
// without a question: deletes clear the way for files made again anyway.
void TableStore::DeleteFile(std::string_view name) { fs_.Remove(std::string(name)).IgnoreError(); }

void TableStore::DeletePattern(std::string_view pattern) {
  std::string p(pattern);
  // Each match is removed on its own, so a refused removal does not stop the others.
  for (const std::string& name : fs_.List())
    if (MatchesPattern(name, p)) fs_.Remove(name).IgnoreError();
}

bool TableStore::FileExists(std::string_view name) { return fs_.Exists(std::string(name)); }

std::unique_ptr<TextFileWriter> TableStore::CreateTextFile(std::string_view name) {
  // The store keeps no hold on the writer: it belongs to the caller, and CloseAll does not close
  // it.
  return std::make_unique<TextFileWriter>(fs_, failures_, std::string(name));
}

}  // namespace bib
