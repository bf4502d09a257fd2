// The list split (de, id and wc: one row per author keyword, keyword plus
// and subject category of each record) and the abstracts export
// (abstract.txt, one line per record with an abstract).
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "import/list_rules.h"
#include "import/passes.h"
#include "stage/schema.h"

namespace bib {

namespace {

constexpr int kListSlot = 1;
constexpr long kListProgressEvery = 5000;
constexpr size_t kCopyBlockSize = 512;
constexpr size_t kCopyBlocks = 2048;  // read and written at a time

// Splits column `source` of every core row into the list table open in the
// list slot, whose element and number columns are named as given.
void SplitInto(RunContext& ctx, std::string_view source, std::string_view element_column,
               std::string_view number_column) {
  TableRef list_table = ctx.db.Slot(kListSlot);
  const Column list_nr = list_table.Col(kRecordKey);
  const Column element = list_table.Col(element_column);
  const Column number = list_table.Col(number_column);
  TableRef core = ctx.db.Slot(kCoreSlot);
  core.Use(kCoreTable);
  const Column core_nr = core.Col(kRecordKey);
  const Column value = core.Col(source);

  long records = 0;
  for (; !core.Eof(); core.Skip()) {
    if (++records % kListProgressEvery == 0) ctx.console.Progress(source, records);
    const std::string list = core.Str(value);
    const std::vector<std::string_view> elements = SplitList(list);
    if (elements.empty()) continue;
    const std::string key = core.Str(core_nr);
    long n = 0;
    for (std::string_view e : elements) {
      list_table.AppendBlank();
      list_table.Put(list_nr, key);
      list_table.Put(element, e);
      list_table.PutInt(number, ++n);
    }
  }
}

// A list table with the columns of au, open in the list slot.
void CreateLikeAuthors(TableStore& db, std::string_view name) {
  TableRef list = db.Slot(kListSlot);
  list.Use(kAuthorTable);
  db.DeleteFile(TableFile(name));
  list.CopyStructure(name);
  list.Use(name);
}

// wc: the columns of au, the second renamed WC and 60 wide, the third
// renamed WCNR, made through the structure table, which stays on disk.
void CreateCategories(TableStore& db) {
  TableRef list = db.Slot(kListSlot);
  list.Use(kAuthorTable);
  std::vector<ColumnInfo> columns = list.Columns();
  db.DeleteFile("sc.dbf");
  if (columns.size() < 3) return;  // no au (its open failed and was answered Default)
  columns[1].name = "WC";
  columns[1].width = 60;
  columns[2].name = "WCNR";
  list.CreateTable(kCategoryTable, kStructureTable, columns, StructureSpelling::kStored);
}

// Copies `from` into a new `to` without its first two bytes, as a copy in
// blocks of 512 bytes read into a buffer of blanks: a short block ends the
// copy and is written without its trailing blanks (the unread rest of the
// buffer and any blanks the file ends with inside that block). The bytes
// are read and written a megabyte at a time.
void CopyAfterLineBreak(TableStore& db, const std::string& from, const std::string& to) {
  FileSystem& fs = db.fs();
  Failures& failures = db.failures();
  std::unique_ptr<File> in;
  if (!failures.Guard([&] { return fs.Open(from, false, &in); })) return;
  db.DeleteFile(to);
  std::unique_ptr<File> out;
  if (!failures.Guard([&] { return fs.Create(to, &out); })) return;

  std::vector<char> buffer(kCopyBlocks * kCopyBlockSize);
  uint64_t read_at = 0;
  uint64_t write_at = 0;
  for (bool first = true;; first = false) {
    size_t got = 0;
    // Default on a read that fails ends the copy there.
    if (!failures.Guard([&] { return in->ReadAt(read_at, buffer.data(), buffer.size(), &got); })) {
      got = 0;
    }
    read_at += got;
    const bool last = got < buffer.size();
    std::string_view block(buffer.data(), got);
    if (last) {
      const size_t short_block = got - got % kCopyBlockSize;  // where the short block begins
      block = block.substr(0, short_block + RTrim(block.substr(short_block)).size());
    }
    if (first) block = SubStr(block, 3);  // the line break that begins the capture
    if (!block.empty() &&
        !failures.Guard([&] { return out->WriteAt(write_at, block.data(), block.size()); })) {
      return;
    }
    write_at += block.size();
    if (last) break;
  }
}

}  // namespace

std::vector<std::string_view> SplitList(std::string_view value) {
  std::vector<std::string_view> elements;
  if (!TextGreater(RTrim(value), " ")) return elements;
  while (Contains(";", value)) {
    const long semicolon = At(";", value);
    elements.push_back(Left(value, semicolon - 1));
    value = SubStr(value, semicolon + 2);
  }
  if (TextGreater(RTrim(value), " ")) elements.push_back(RTrim(value));
  return elements;
}

void ListSplit(RunContext& ctx) {
  TableStore& db = ctx.db;
  CreateLikeAuthors(db, kKeywordTable);
  SplitInto(ctx, "de", kAuthorColumn, kAuthorNumberColumn);
  CreateLikeAuthors(db, kKeywordPlusTable);
  SplitInto(ctx, "id", kAuthorColumn, kAuthorNumberColumn);
  CreateCategories(db);
  SplitInto(ctx, "wc", "wc", "wcnr");
  // No later step uses an index of the import without building it anew.
  for (const std::string& index : IndexFiles()) db.DeleteFile(index);
  db.CloseAll();
  ctx.console.EndProgress();
}

void AbstractsExport(RunContext& ctx) {
  TableStore& db = ctx.db;
  OutputChannels& out = ctx.out();
  db.CloseAll();
  TableRef core = db.Slot(kCoreSlot);
  core.Use(kCoreTable);
  const Column nr = core.Col(kRecordKey);
  const Column ab = core.Col("ab");

  db.DeleteFile(kCaptureFile);
  out.SetPrinterFile(kCaptureFile, false);
  out.SetPrinter(true);
  long records = 0;
  for (; !core.Eof(); core.Skip()) {
    if (++records % kListProgressEvery == 0) ctx.console.Progress("Abstracts", records);
    const std::string abstract = core.Str(ab);
    const std::string_view text = RTrim(abstract);
    if (TextGreater(text, " ")) out.LineOut(core.Str(nr) + "| " + std::string(text));
  }
  out.SetPrinter(false);
  out.SetPrinterFile("");
  db.CloseAll();

  CopyAfterLineBreak(db, kCaptureFile, kAbstractsFile);
  ctx.console.EndProgress();
}

}  // namespace bib
