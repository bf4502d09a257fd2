#include "tablestore/table_store.h"

#include <cassert>
#include <cerrno>
#include <cstring>

#include "tablestore/dbf_format.h"
#include "tablestore/dbf_table.h"
#include "tablestore/open_table.h"

namespace bib {

namespace {

std::string NormalizeName(std::string_view name) { return Upper(AllTrim(name)); }

}  // namespace

TableStore::TableStore(FileSystem& fs, Failures& failures)
    : fs_(fs), failures_(failures), out_(fs, failures) {}

TableStore::~TableStore() {
  for (auto& slot : slots_) {
    if (!slot) continue;
    try {
      slot->Commit();
      for (OrderIndex& index : slot->orders()) {
        if (index.dirty()) {
          std::unique_ptr<File> f;
          if (fs_.Create(index.file_name(), &f) == 0) index.Write(*f);
        }
      }
      slot->file().Flush();
    } catch (...) {
      // Ending after Quit: a second failure is not reported.
    }
    slot.reset();
  }
}

// ---- Slots --------------------------------------------------------------------

void TableStore::Select(int slot) {
  assert(slot >= 1 && slot <= 9);
  current_ = slot;
}

bool TableStore::InUse() const { return slots_[current_] != nullptr; }

OpenTable* TableStore::Current() const { return slots_[current_].get(); }

OpenTable* TableStore::Need(const char* operation) const {
  OpenTable* t = slots_[current_].get();
  if (!t) failures_.Raise(FailureKind::kNotInUse, operation);
  return t;
}

void TableStore::Install(std::unique_ptr<OpenTable> table) { slots_[current_] = std::move(table); }

// ---- Opening and closing ------------------------------------------------------------

void TableStore::Use(std::string_view name) {
  Close();
  std::string file = WithDefaultExtension(std::string(name), ".dbf");
  for (;;) {
    std::unique_ptr<DbfTable> table;
    int os_error = 0;
    std::string failed;
    auto status = DbfTable::Open(fs_, failures_, file, &table, &os_error, &failed);
    if (status == DbfTable::OpenStatus::kOk) {
      Install(std::make_unique<OpenTable>(std::move(table)));
      return;
    }
    Choice c = status == DbfTable::OpenStatus::kCorrupt
                   ? failures_.Raise(FailureKind::kCorruption, failed)
                   : failures_.Raise(FailureKind::kOpen, failed, os_error);
    if (c == Choice::kDefault) return;
  }
}

void TableStore::Close() {
  std::unique_ptr<OpenTable>& slot = slots_[current_];
  if (!slot) return;
  slot->Commit();
  ClearOrder();
  slot->file().Flush();
  slot.reset();
}

void TableStore::CloseAll() {
  for (int i = 1; i <= 9; ++i) {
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

Column TableStore::Col(std::string_view name) const {
  const OpenTable* t = Current();
  if (!t) return Column{};
  return Column{t->Find(NormalizeName(name))};
}

Column TableStore::Field(std::string_view name) const {
  Column c = Col(name);
  if (!c && Current()) failures_.Raise(FailureKind::kArgument, std::string(name));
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

std::string_view TableStore::Raw(Column c) const {
  OpenTable* t = Need("field access");
  if (!t || c.index < 1 || c.index > ColumnCount()) return {};
  const ColumnInfo& info = t->column(c.index);
  return std::string_view(t->record() + t->file().offset(c.index - 1), info.width);
}

std::string_view TableStore::RecordBytes() const {
  OpenTable* t = Need("field access");
  if (!t) return {};
  return std::string_view(t->record(), t->file().record_length());
}

int TableStore::ColumnOffset(Column c) const {
  const OpenTable* t = Current();
  if (!t || c.index < 1 || c.index > ColumnCount()) return 0;
  return static_cast<int>(t->file().offset(c.index - 1));
}

std::string TableStore::Str(Column c) const { return Str(c, nullptr); }

std::string TableStore::Str(Column c, bool* cut) const {
  if (cut) *cut = false;
  OpenTable* t = Need("field access");
  if (!t || c.index < 1 || c.index > ColumnCount()) return std::string();
  const ColumnInfo& info = t->column(c.index);
  std::string_view raw(t->record() + t->file().offset(c.index - 1), info.width);
  if (info.type != ColumnType::kMemo) return std::string(raw);
  long block = static_cast<long>(ReadNumber(raw).value);
  if (block <= 0 || !t->file().memo()) return std::string();
  return t->file().memo()->Read(static_cast<uint32_t>(block), cut);
}

Number TableStore::Num(Column c) const {
  OpenTable* t = Need("field access");
  if (!t || c.index < 1 || c.index > ColumnCount()) return Number::Int(0);
  const ColumnInfo& info = t->column(c.index);
  if (info.type != ColumnType::kNumeric) {
    failures_.Raise(FailureKind::kDataType, info.name);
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
  if (!t || t->eof() || c.index < 1 || c.index > ColumnCount()) return;
  const ColumnInfo& info = t->column(c.index);
  char* field = t->mutable_record() + t->file().offset(c.index - 1);
  switch (info.type) {
    case ColumnType::kNumeric:
      failures_.Raise(FailureKind::kDataType, info.name);
      return;
    case ColumnType::kMemo: {
      std::string block(dbf::kMemoColumnWidth, ' ');
      if (!text.empty() && t->file().memo()) {
        uint32_t b = t->file().memo()->Store(text);
        block = FormatNumber(b, dbf::kMemoColumnWidth, 0);
      }
      std::memcpy(field, block.data(), block.size());
      return;
    }
    default: {
      size_t n = std::min<size_t>(text.size(), info.width);
      std::memcpy(field, text.data(), n);
      std::memset(field + n, ' ', info.width - n);
    }
  }
}

void TableStore::Put(Column c, const Number& n) {
  OpenTable* t = Need("field assignment");
  if (!t || t->eof() || c.index < 1 || c.index > ColumnCount()) return;
  const ColumnInfo& info = t->column(c.index);
  if (info.type != ColumnType::kNumeric) {
    failures_.Raise(FailureKind::kDataType, info.name);
    return;
  }
  std::string text = FormatNumber(n.value, info.width, info.decimals);
  std::memcpy(t->mutable_record() + t->file().offset(c.index - 1), text.data(), text.size());
  if (text[0] == '*') failures_.Raise(FailureKind::kDataWidth, info.name);
}

// ---- Records and movement ----------------------------------------------------------

void TableStore::AppendBlank() {
  if (OpenTable* t = Need("append")) t->AppendBlank();
}

void TableStore::AppendRecord(std::string_view record) {
  OpenTable* t = Need("append");
  if (!t) return;
  if (record.size() != t->file().record_length()) {
    failures_.Raise(FailureKind::kArgument, "append");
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
  t->mutable_record()[0] = dbf::kDeleted;
}

bool TableStore::Deleted() const {
  const OpenTable* t = Current();
  return t && !t->eof() && t->record()[0] == dbf::kDeleted;
}

// Rebuilds every open index of the current table and writes its file.
static void RebuildIndexes(OpenTable& t, FileSystem& fs, Failures& failures) {
  for (OrderIndex& index : t.orders()) {
    index = OrderIndex::Build(index.file_name(), index.key(), index.unique(), t.file());
    for (;;) {
      std::unique_ptr<File> f;
      int err = fs.Create(index.file_name(), &f);
      if (err == 0) err = index.Write(*f);
      if (err == 0) break;
      if (failures.Raise(FailureKind::kCreate, index.file_name(), err) == Choice::kDefault) break;
    }
  }
}

void TableStore::Pack() {
  OpenTable* t = Need("pack");
  if (!t) return;
  t->Commit();
  t->file().Pack();
  RebuildIndexes(*t, fs_, failures_);
  t->GoTop();
}

void TableStore::Empty() {
  OpenTable* t = Need("pack");
  if (!t) return;
  t->Commit();
  t->file().Truncate(0);
  RebuildIndexes(*t, fs_, failures_);
  t->GoTop();
}

void TableStore::Eval(const Action& action, const Condition& condition) {
  OpenTable* t = Need("eval");
  if (!t) return;
  for (t->GoTop(); !t->eof(); t->Skip(1)) {
    if (!condition || condition()) action();
  }
}

void TableStore::Locate(const Condition& condition) {
  OpenTable* t = Need("locate");
  if (!t) return;
  for (t->GoTop(); !t->eof(); t->Skip(1)) {
    if (condition()) {
      t->found = true;
      return;
    }
  }
  t->found = false;
}

void TableStore::SetFilter(Condition condition) {
  if (OpenTable* t = Need("set filter")) t->filter = std::move(condition);
}

// ---- Ordered indexes -------------------------------------------------------------------

void TableStore::IndexOn(std::string_view index_name, std::string_view key) {
  OpenTable* t = Need("index");
  if (!t) return;
  t->Commit();
  OrderIndex::KeyExpression order_key;
  if (!OrderIndex::ParseKey(key, t->file(), &order_key)) {
    failures_.Raise(FailureKind::kArgument, std::string(key));
    return;
  }
  std::string file = WithDefaultExtension(std::string(index_name), ".ntx");
  OrderIndex index = OrderIndex::Build(file, order_key, unique_, t->file());
  for (;;) {
    std::unique_ptr<File> f;
    int err = fs_.Create(file, &f);
    if (err == 0) err = index.Write(*f);
    if (err == 0) break;
    if (failures_.Raise(FailureKind::kCreate, file, err) == Choice::kDefault) return;
  }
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
    failures_.Raise(FailureKind::kNoOrder, "seek");
    return;
  }
  std::string_view s = text.substr(0, std::min<size_t>(text.size(), index->key().length));
  size_t pos = index->Seek(s);
  t->bof = false;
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
  t->Commit();
  for (OrderIndex& index : t->orders()) {
    if (!index.dirty()) continue;
    std::unique_ptr<File> f;
    int err = fs_.Create(index.file_name(), &f);
    if (err == 0) err = index.Write(*f);
    if (err != 0) failures_.Raise(FailureKind::kWrite, index.file_name(), err);
  }
  t->ClearOrders();
}

std::string_view TableStore::OrderKey() const {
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
  for (;;) {
    std::unique_ptr<File> f;
    int err = fs_.Open(file, false, &f);
    if (err == 0) {
      OrderIndex index;
      if (OrderIndex::Read(*f, t->file(), file, &index)) {
        t->orders().push_back(std::move(index));
        if (!t->order()) {
          t->SetOrder(static_cast<int>(t->orders().size()) - 1);
          t->GoTop();
        }
        return;
      }
      if (failures_.Raise(FailureKind::kCorruption, file) == Choice::kDefault) return;
      continue;
    }
    if (failures_.Raise(FailureKind::kOpen, file, err) == Choice::kDefault) return;
  }
}

// ---- Files ------------------------------------------------------------------------------

void TableStore::DeleteFile(std::string_view name) { fs_.Remove(std::string(name)); }

void TableStore::DeletePattern(std::string_view pattern) {
  std::string p(pattern);
  for (const std::string& name : fs_.List())
    if (MatchesPattern(name, p)) fs_.Remove(name);
}

bool TableStore::FileExists(std::string_view name) { return fs_.Exists(std::string(name)); }

std::unique_ptr<TextFileWriter> TableStore::CreateTextFile(std::string_view name) {
  return std::make_unique<TextFileWriter>(fs_, failures_, std::string(name));
}

}  // namespace bib
