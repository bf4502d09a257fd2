// Fuzz target: a table, its memo file and an index file that are not what
// the program wrote, opened and used through the table store: every record
// and column read, a walk in the index's order with seeks, a new index,
// changes, a pack and a copy. A damaged file must end in a failure box,
// never in a read or write outside what the store checked.
//
// Input: the bytes of t.dbf, then of t.dbt, each preceded by its length as
// two bytes, little-endian (cut to what the input holds); the rest is t.ntx.
// A memo file of length 0 is left out.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>

#include "fuzz/fuzz_run.h"

namespace {

bib::fuzz::ScratchFolder& Folder() {
  static bib::fuzz::ScratchFolder folder;
  return folder;
}

// The next piece of the input: two bytes of length, then that many bytes.
std::string_view Piece(std::string_view& input) {
  if (input.size() < 2) {
    input = {};
    return {};
  }
  size_t n = static_cast<unsigned char>(input[0]) | static_cast<unsigned char>(input[1]) << 8;
  input.remove_prefix(2);
  std::string_view piece = input.substr(0, n);
  input.remove_prefix(piece.size());
  return piece;
}

void Write(const std::string& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Every column of every record, read as its type reads.
void ReadAll(bib::TableStore& db) {
  const auto columns = db.Columns();
  for (db.GoTo(1); !db.Eof(); db.Skip()) {
    for (int c = 1; c <= static_cast<int>(columns.size()); ++c) {
      if (columns[c - 1].type == bib::ColumnType::kNumeric) {
        bib::NumberText(db.Num(bib::Column{c}));
      } else {
        db.Str(bib::Column{c});
      }
    }
    db.Deleted();
  }
}

// A walk in the current order, bounded, with the key of every record and a
// seek for the beginning of each.
void WalkOrder(bib::TableStore& db) {
  std::string key;
  long steps = db.RecCount() + 2;
  for (db.GoTop(); !db.Eof() && steps-- > 0; db.Skip()) key = db.OrderKey();
  db.Skip(-1);
  db.Seek(key.substr(0, key.size() / 2));
  db.Seek(key);
  db.Seek("");
}

void Exercise(bib::TableStore& db) {
  db.Use("t");
  if (!db.InUse()) return;
  ReadAll(db);
  db.AddOrder("t");
  if (db.Ordered()) WalkOrder(db);
  db.ClearOrder();

  // A new index on the first character column, then changes of every kind.
  const auto columns = db.Columns();
  for (size_t i = 0; i < columns.size(); ++i) {
    if (columns[i].type == bib::ColumnType::kCharacter) {
      db.IndexOn("u", "upper(" + columns[i].name + ")");
      WalkOrder(db);
      db.ClearOrder();
      break;
    }
  }
  db.GoTo(1);
  for (int c = 1; c <= static_cast<int>(columns.size()); ++c) {
    if (columns[c - 1].type == bib::ColumnType::kNumeric) {
      db.Put(bib::Column{c}, bib::Number::Dec(12.5, 1));
    } else {
      db.Put(bib::Column{c}, "a changed value");
    }
  }
  db.Delete();
  db.AppendBlank();
  db.Pack();
  db.CopyTo("copy");
  db.Use("copy");
  ReadAll(db);
  db.Close();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  bib::fuzz::ScratchFolder& folder = Folder();
  folder.Empty();
  std::string_view input(reinterpret_cast<const char*>(data), size);
  Write(folder.path() + "/t.dbf", Piece(input));
  if (std::string_view memo = Piece(input); !memo.empty()) Write(folder.path() + "/t.dbt", memo);
  Write(folder.path() + "/t.ntx", input);
  bib::fuzz::Run run(folder.path());
  run.Guarded([&] { Exercise(run.db); });
  return 0;
}
