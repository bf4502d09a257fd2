// The state of a table open in a slot: its file, the current position and
// record, the filter and the order list. Private to the table store. The
// file operations it runs go through the failure guard: a record that cannot
// be read, answered Default, reads as blanks; a change that cannot be
// written is lost.
#ifndef BIBCOUPLE_TABLESTORE_OPEN_TABLE_H_
#define BIBCOUPLE_TABLESTORE_OPEN_TABLE_H_

#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "tablestore/dbf_table.h"
#include "tablestore/failure.h"
#include "tablestore/order_index.h"
#include "tablestore/table_store.h"

namespace bib {

class OpenTable {
 public:
  OpenTable(Failures& failures, std::unique_ptr<DbfTable> file);

  DbfTable& file() { return *file_; }
  const DbfTable& file() const { return *file_; }
  const ColumnInfo& column(int index) const { return file_->columns()[index - 1]; }

  // 1-based position of the first column named `upper_name`; 0 when none.
  int Find(const std::string& upper_name) const;

  // ---- Position and the current record ----
  uint32_t recno() const { return recno_; }
  bool eof() const { return eof_; }
  // The current record's bytes. They are read in place (from the table's
  // window or map) until the record is changed; the first change copies them.
  const char* record() const { return current_; }
  char* mutable_record() {
    if (current_ != record_.data()) {
      std::memcpy(record_.data(), current_, record_.size());
      current_ = record_.data();
    }
    dirty_ = true;
    return record_.data();
  }
  // Loads record n as the current record; outside 1..count: the end of table.
  void Load(uint32_t n);
  void LoadEof() { Load(file_->count() + 1); }
  // Writes the current record back when it changed, keeping the open
  // indexes current.
  void Commit();

  // ---- Movement (filter and current order respected) ----
  void GoTop();
  void GoBottom();
  void Skip(long n);
  void GoTo(long n);
  bool bof = false;
  bool found = false;
  Condition filter;

  // ---- Order list ----
  std::vector<OrderIndex>& orders() { return orders_; }
  OrderIndex* order() { return order_ < 0 ? nullptr : &orders_[order_]; }
  void SetOrder(int i) {
    order_ = i;
    pos_valid_ = false;
  }
  // The current record's key in the current order; empty without an order
  // or at the end of table.
  std::string_view OrderKey();
  // Moves onto the entry at `pos` of the current order.
  void LoadOrderPos(size_t pos);
  void ClearOrders() {
    orders_.clear();
    order_ = -1;
    pos_valid_ = false;
  }
  // Appends a record to the file and to every open index.
  void Append(const char* bytes);
  void AppendBlank() { Append(blank_.data()); }
  // Writes the current record, then moves the records not marked deleted to
  // the front, in record-number order, and cuts the table after them. The
  // indexes are left to the caller.
  void Pack();

 private:
  bool Accept() { return !filter || filter(); }
  // Position of the current record within the current order: the entry
  // itself when it is there (exact), else the first entry after it.
  size_t OrderPos(bool* exact);
  void Step(bool forward);

  Failures& failures_;
  std::unique_ptr<DbfTable> file_;
  std::unordered_map<std::string, int> by_name_;
  std::vector<char> record_;  // the changed copy of the current record
  std::vector<char> blank_;   // what the end-of-table position reads
  const char* current_ = nullptr;
  bool dirty_ = false;
  uint32_t recno_ = 1;
  bool eof_ = true;
  std::vector<OrderIndex> orders_;
  int order_ = -1;
  size_t pos_ = 0;
  bool pos_valid_ = false;
  std::string key_;  // a key computed from the record when it is not in the index
};

}  // namespace bib

#endif  // BIBCOUPLE_TABLESTORE_OPEN_TABLE_H_
