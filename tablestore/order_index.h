// An ordered index over a table: (key, record number) entries sorted by key,
// byte-wise on unsigned values over the full key length with keys padded by
// blanks, then by record number. Keys are kept without their trailing blanks.
//
// Index file (.ntx), written when the index is built and read back when it
// is added to a table's order list again:
//   OFFSET  SIZE  DESCRIPTION
//      0      8   "BIBNTX2" and 0x00
//      8      4   key length
//     12      4   1 when built in unique mode, else 0
//     16      4   number of entries
//     20      2   length e of the key expression
//     22      e   key expression ("au", "upper(au)")
//   then per entry, in index order: 4 record number, 2 key length k and k
//   key bytes (trailing blanks removed) -- or, when the entry's key is the
//   one of the entry before it, the length 0xFFFF and no bytes.
#ifndef BIBCOUPLE_TABLESTORE_ORDER_INDEX_H_
#define BIBCOUPLE_TABLESTORE_ORDER_INDEX_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tablestore/file_system.h"
#include "tablestore/status.h"

namespace bib {

class DbfTable;

class OrderIndex {
 public:
  // The key of a record: the bytes of one character column, optionally
  // upper-cased.
  struct KeyExpression {
    std::string expression;  // as written by the logic
    int column = -1;         // 0-based column position
    bool upper = false;
    int length = 0;  // the column width
  };

  // Parses "name" or "upper(name)" against the table's columns; false when
  // the expression names no character column.
  static bool ParseKey(std::string_view expression, const DbfTable& table, KeyExpression* key);

  // Builds the index over every record of the table into *out; fails with
  // the table's Read error when a record cannot be read.
  static Status Build(std::string file_name, KeyExpression key, bool unique, DbfTable& table,
                      OrderIndex* out);
  // Reads the index file `file_name` written by WriteFile for `table`: an
  // Open error when it cannot be opened or read, Corruption detected when it
  // is not such an index (its layout, its key expression, or a record
  // number outside the table).
  static Status ReadFile(FileSystem& fs, const std::string& file_name, const DbfTable& table,
                         OrderIndex* out);
  // Writes the index file, replacing an existing one. The file is made in
  // one step, so any failure is a Create error.
  Status WriteFile(FileSystem& fs) const;

  const std::string& file_name() const { return file_name_; }
  const KeyExpression& key() const { return key_; }
  bool unique() const { return unique_; }
  size_t size() const { return entries_.size(); }
  uint32_t RecordAt(size_t pos) const { return entries_[pos].recno; }
  std::string_view KeyAt(size_t pos) const {
    return std::string_view(arena_.data() + entries_[pos].offset, entries_[pos].length);
  }

  // The key of a record's bytes, trailing blanks removed.
  std::string KeyOf(const char* record, const DbfTable& table) const;
  // Position of the first entry whose key begins with `text` (compared over
  // len(text) bytes, the key padded with blanks), or size() when no key does.
  // Among equal keys the lowest record number comes first.
  size_t Seek(std::string_view text) const;
  // Position of the entry (key, recno), or of the first entry after it.
  size_t LowerBound(std::string_view key, uint32_t recno) const;
  // Keeps the index current when a record is appended or its key changes.
  void Insert(std::string_view key, uint32_t recno);
  void Remove(std::string_view key, uint32_t recno);
  bool dirty() const { return dirty_; }

 private:
  struct Entry {
    uint64_t prefix;  // the first 8 key bytes, blank-padded, big-endian
    uint64_t offset;  // into arena_
    uint32_t length;
    uint32_t recno;
  };
  static uint64_t Prefix(std::string_view key);

  std::string file_name_;
  KeyExpression key_;
  bool unique_ = false;
  std::vector<Entry> entries_;
  std::string arena_;
  bool dirty_ = false;
};

}  // namespace bib

#endif  // BIBCOUPLE_TABLESTORE_ORDER_INDEX_H_
