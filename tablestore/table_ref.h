// A handle on one numbered slot of the table store: the table a stage calls
// `cr` or `core`, named at each use.
//
//   TableRef cr = db.Slot(kReferenceSlot);
//   cr.Use("cr");
//   Column nr = cr.Col("nr");
//   for (cr.GoTop(); !cr.Eof(); cr.Skip()) Use(cr.Raw(nr));
//
// Every call acts on the table of its own slot, whatever slot another
// handle used last, so a walk over one table that reads another (a seek in
// cr for each author) names both and never has to switch back. A handle is
// a slot number and a reference to its store: cheap to copy, valid as long
// as the store. The calls are the store's calls on the current table (see
// table_store.h for what each does); the store makes the handle's slot
// current for each, which callers never rely on.
#ifndef BIBCOUPLE_TABLESTORE_TABLE_REF_H_
#define BIBCOUPLE_TABLESTORE_TABLE_REF_H_

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tablestore/record_blocks.h"
#include "tablestore/record_builder.h"
#include "tablestore/table_store.h"

namespace bib {

class TableRef {
 public:
  TableRef(TableStore& db, int slot) : db_(&db), slot_(slot) {}

  int slot() const { return slot_; }
  TableStore& store() const { return *db_; }
  bool InUse() const { return On().InUse(); }

  // ---- Opening and closing
  void Use(std::string_view name) { On().Use(name); }
  void Close() { On().Close(); }

  // ---- Columns: resolved by name at the start of a stage; a name the table
  // lacks is an Argument error that ends the run (TableStore::Col).
  Column Col(std::string_view name) const { return On().Col(name); }
  Column FindCol(std::string_view name) const { return On().FindCol(name); }
  int ColumnCount() const { return On().ColumnCount(); }
  std::string ColumnName(int position) const { return On().ColumnName(position); }
  std::vector<ColumnInfo> Columns() const { return On().Columns(); }
  Date LastUpdate() const { return On().LastUpdate(); }

  // ---- Reads and writes
  std::string Str(Column c) const { return On().Str(c); }
  std::string Str(std::string_view name) const { return On().Str(name); }
  std::string Str(Column c, bool* cut) const { return On().Str(c, cut); }
  Number Num(Column c) const { return On().Num(c); }
  Number Num(std::string_view name) const { return On().Num(name); }
  std::string_view Raw(Column c) const { return On().Raw(c); }
  std::string_view RecordBytes() const { return On().RecordBytes(); }
  int ColumnOffset(Column c) const { return On().ColumnOffset(c); }
  void Put(Column c, std::string_view text) { On().Put(c, text); }
  void Put(std::string_view name, std::string_view text) { On().Put(name, text); }
  void Put(Column c, const Number& n) { On().Put(c, n); }
  void Put(std::string_view name, const Number& n) { On().Put(name, n); }
  void PutInt(Column c, long long v) { On().PutInt(c, v); }
  void PutInt(std::string_view name, long long v) { On().PutInt(name, v); }

  // ---- Records and movement
  RecordBuilder NewRecord() const { return On().NewRecord(); }
  void Append(RecordBuilder& record) { On().Append(record); }
  std::unique_ptr<RecordBlocks> AppendInBlocks() { return On().AppendInBlocks(); }
  void AppendBlank() { On().AppendBlank(); }
  void AppendRecord(std::string_view record) { On().AppendRecord(record); }
  long RecNo() const { return On().RecNo(); }
  long RecCount() const { return On().RecCount(); }
  long RecordsHeld() const { return On().RecordsHeld(); }
  void GoTop() { On().GoTop(); }
  void GoBottom() { On().GoBottom(); }
  void GoTo(long n) { On().GoTo(n); }
  void Skip(long n = 1) { On().Skip(n); }
  bool Eof() const { return On().Eof(); }
  bool Bof() const { return On().Bof(); }
  bool Found() const { return On().Found(); }
  void Delete() { On().Delete(); }
  bool Deleted() const { return On().Deleted(); }
  void Pack() { On().Pack(); }
  void Empty() { On().Empty(); }
  void Eval(const Action& action, const Condition& condition = nullptr) {
    On().Eval(action, condition);
  }
  void Locate(const Condition& condition) { On().Locate(condition); }
  void SetFilter(Condition condition) { On().SetFilter(std::move(condition)); }

  // ---- Copies and new tables
  void CopyTo(std::string_view name) { On().CopyTo(name); }
  void CopyStructure(std::string_view name) { On().CopyStructure(name); }
  void CreateTable(std::string_view name, std::string_view structure,
                   const std::vector<ColumnInfo>& columns, StructureSpelling spelling) {
    On().CreateTable(name, structure, columns, spelling);
  }
  void CreateFrom(std::string_view name, std::string_view structure) {
    On().CreateFrom(name, structure);
  }

  // ---- Fixed-width text
  void ExportText(std::string_view file, const std::vector<std::string>& columns = {},
                  const Condition& condition = nullptr) {
    On().ExportText(file, columns, condition);
  }
  void ImportText(std::string_view file) { On().ImportText(file); }

  // ---- Ordered indexes
  void IndexOn(std::string_view index_name, std::string_view key) { On().IndexOn(index_name, key); }
  void Seek(std::string_view text) { On().Seek(text); }
  void ClearOrder() { On().ClearOrder(); }
  void AddOrder(std::string_view index_name) { On().AddOrder(index_name); }
  std::string_view OrderKey() { return On().OrderKey(); }
  bool Ordered() const { return On().Ordered(); }

 private:
  TableStore& On() const {
    db_->Select(slot_);
    return *db_;
  }

  TableStore* db_;
  int slot_;
};

inline TableRef TableStore::Slot(int slot) { return TableRef(*this, slot); }

}  // namespace bib

#endif  // BIBCOUPLE_TABLESTORE_TABLE_REF_H_
