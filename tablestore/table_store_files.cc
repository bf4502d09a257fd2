// Copies, structure tables and the fixed-width text export and import.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "tablestore/dbf_format.h"
#include "tablestore/dbf_table.h"
#include "tablestore/open_table.h"
#include "tablestore/table_store.h"

namespace bib {

namespace {

// Built once and shared by reference. The column order and widths are a contract with
// StructureRow, which lays out the same cells by hand: 10 + 1 + 3 + 3 bytes after the flag, 18 in
// all.
const std::vector<ColumnInfo>& StructureColumns() {
  static const std::vector<ColumnInfo> columns = {
      {"FIELD_NAME", ColumnType::kCharacter, 10, 0},
      {"FIELD_TYPE", ColumnType::kCharacter, 1, 0},
      {"FIELD_LEN", ColumnType::kNumeric, 3, 0},
      {"FIELD_DEC", ColumnType::kNumeric, 3, 0},
  };
  return columns;
}

// The structure table's row describing `c` (the deletion flag, then the
// four cells), spelled as StructureSpelling says.
std::string StructureRow(const ColumnInfo& c, StructureSpelling spelling) {
  int len = c.width;
  // Decimals given for a column that is not numeric are dropped here, because CreateFrom takes a
  // nonzero FIELD_DEC of a character column as a multiple of 256 to add to its width.
  int dec = c.type == ColumnType::kNumeric ? c.decimals : 0;
  if (c.type == ColumnType::kCharacter && c.width > 255) {
    // A width of 600 is written as 88 and 2, and CreateFrom gets it back as 88 + 256 * 2. A width
    // of 512 gives 0 and 2, so the brief spelling leaves its FIELD_LEN blank.
    len = c.width % 256;
    dec = c.width / 256;
  }
  const bool brief = spelling == StructureSpelling::kLowerCaseBrief;
  auto cell = [brief](int n) {
    return brief && n == 0 ? std::string(3, ' ') : FormatNumber(n, 3, 0);
  };
  char type = static_cast<char>(c.type);
  if (spelling != StructureSpelling::kStored)
    type = static_cast<char>(std::tolower(static_cast<unsigned char>(type)));
  // The leading blank is the deletion flag of a live record. The row must come out exactly one
  // record long, since WriteStructure hands AppendRecord only a pointer to it.
  std::string row(1, ' ');
  row.append(PadCut(c.name, 10)).append(1, type).append(cell(len)).append(cell(dec));
  return row;
}

// Decides whether records may be copied byte for byte: a memo cell holds a block number that means
// something only within its own table's memo file.
bool HasMemoColumn(const std::vector<ColumnInfo>& columns) {
  return std::any_of(columns.begin(), columns.end(),
                     [](const ColumnInfo& c) { return c.type == ColumnType::kMemo; });
}

// Copies the current record of `from` into a new record of `to`, storing
// memo texts again in the new table's memo file. A memo value that cannot
// be read or stored, answered Default, leaves the new record's memo empty.
void CopyRecord(Failures& failures, OpenTable& from, DbfTable& to) {
  const auto& columns = from.file().columns();
  MemoFile* from_memo = from.file().memo();
  if (!HasMemoColumn(columns) || !to.memo() || !from_memo) {
    failures.Guard([&] { return to.AppendRecord(from.record()); });
    return;
  }
  std::string bytes(from.record(), from.file().record_length());
  for (size_t i = 0; i < columns.size(); ++i) {
    if (columns[i].type != ColumnType::kMemo) continue;
    char* field = bytes.data() + from.file().offset(i);
    // The cell holds the block number as digits; a value of 0 or less is taken as no memo, and
    // nothing is read.
    long block =
        static_cast<long>(ReadNumber(std::string_view(field, dbf::kMemoColumnWidth)).value);
    std::string text;
    if (block > 0 &&
        !failures.Guard([&] { return from_memo->Read(static_cast<uint32_t>(block), &text); })) {
      // Drops whatever a failed read may have left in the text, so that no partial value is
      // stored.
      text.clear();
    }
    // The cell starts blank and gets a number only after a successful Store. Otherwise the
    // source's block number would stay in the copied bytes and point at unrelated text in the new
    // memo file.
    std::string cell(dbf::kMemoColumnWidth, ' ');
    uint32_t stored = 0;
    if (!text.empty() && failures.Guard([&] { return to.memo()->Store(text, &stored); })) {
      cell = FormatNumber(stored, dbf::kMemoColumnWidth, 0);
    }
    std::memcpy(field, cell.data(), cell.size());
  }
  failures.Guard([&] { return to.AppendRecord(bytes.data()); });
}

}  // namespace

std::unique_ptr<DbfTable> TableStore::CreateTableFile(std::string_view name,
                                                      const std::vector<ColumnInfo>& columns) {
  std::string file = WithDefaultExtension(std::string(name), ".dbf");
  std::unique_ptr<DbfTable> table;
  if (!failures_.Guard([&] { return DbfTable::Create(fs_, file, columns, &table); }))
    return nullptr;
  return table;
}

std::unique_ptr<File> TableStore::OpenTextFile(const std::string& file, bool create) {
  std::unique_ptr<File> f;
  if (!failures_.Guard([&] { return create ? fs_.Create(file, &f) : fs_.Open(file, false, &f); })) {
    return nullptr;
  }
  return f;
}

void TableStore::CopyTo(std::string_view name) {
  OpenTable* t = Need("copy to");
  if (!t) return;
  // Writes the pending record first, so that a change still held in memory reaches the copy.
  t->Commit();
  std::unique_ptr<DbfTable> to = CreateTableFile(name, t->file().columns());
  if (!to) return;
  // The bulk copy reads the file in record order and sees neither filter nor index, so it stands
  // in for the visit only when both are absent and no memo needs storing anew.
  if (!t->filter && !t->order() && !HasMemoColumn(t->file().columns())) {
    // Every record in record order: the record bytes as they stand.
    failures_.Guard([&] { return to->AppendAllOf(t->file()); });
    // Leaves the source at the end of table, where the visit in the other branch also ends, so
    // callers see the same position whichever way was taken.
    t->LoadEof();
    t->bof = false;
  } else {
    for (t->GoTop(); !t->eof(); t->Skip(1)) CopyRecord(failures_, *t, *to);
  }
  failures_.Guard([&] { return to->Flush(); });
}

void TableStore::CopyStructure(std::string_view name) {
  OpenTable* t = Need("copy structure");
  if (!t) return;
  t->Commit();
  // The new table is never installed in a slot; it is released at the end of this block, and the
  // current table keeps its position.
  if (std::unique_ptr<DbfTable> to = CreateTableFile(name, t->file().columns())) {
    failures_.Guard([&] { return to->Flush(); });
  }
}

void TableStore::CreateTable(std::string_view name, std::string_view structure,
                             const std::vector<ColumnInfo>& columns, StructureSpelling spelling) {
  // Closing first empties the slot for the early return below, and lets go of the table in case it
  // is the very file about to be replaced.
  Close();
  // The structure table comes before the deletion: if it cannot be made, an earlier table called
  // `name` is still on disk.
  if (!WriteStructure(structure, columns, spelling)) return;
  DeleteFile(WithDefaultExtension(std::string(name), ".dbf"));
  CreateFrom(name, structure);
}

bool TableStore::WriteStructure(std::string_view structure, const std::vector<ColumnInfo>& columns,
                                StructureSpelling spelling) {
  DeleteFile(WithDefaultExtension(std::string(structure), ".dbf"));
  std::unique_ptr<DbfTable> s = CreateTableFile(structure, StructureColumns());
  if (!s) return false;
  for (const ColumnInfo& c : columns) {
    std::string row = StructureRow(c, spelling);
    failures_.Guard([&] { return s->AppendRecord(row.data()); });
  }
  failures_.Guard([&] { return s->Flush(); });
  // True says that the file was created. A row whose append failed and was answered Default is
  // left out without changing the result.
  return true;
}

void TableStore::CreateFrom(std::string_view name, std::string_view structure) {
  // The current slot serves twice: it holds the structure table while its rows are read, then the
  // new table. Whatever it held before is closed.
  Close();
  // Read the structure table's rows, marked-deleted rows included.
  Use(structure);
  if (!Current()) return;
  // FindCol rather than Col, so that a table lacking one of the four columns ends in the Argument
  // failure below, with the slot closed, and not in Col's own failure.
  Column fname = FindCol("FIELD_NAME"), ftype = FindCol("FIELD_TYPE"), flen = FindCol("FIELD_LEN"),
         fdec = FindCol("FIELD_DEC");
  std::vector<ColumnInfo> columns;
  bool bad = !fname || !ftype || !flen || !fdec;
  std::string subject = std::string(structure);
  // Steps by record number. GoTo past the last record gives the end of table, which ends the loop;
  // with no rows that happens at once, and the empty column list is reported below.
  for (GoTo(1); !bad && !Eof(); GoTo(RecNo() + 1)) {
    ColumnInfo c;
    c.name = Upper(AllTrim(Str(fname))).substr(0, dbf::kMaxNameLength);
    char type = static_cast<char>(FirstByte(Upper(Str(ftype))));
    long len = static_cast<long>(ReadNumber(Raw(flen)).value);
    long dec = static_cast<long>(ReadNumber(Raw(fdec)).value);
    if (len < 0) len = 0;
    if (dec < 0) dec = 0;
    switch (type) {
      case 'C':
        c.type = ColumnType::kCharacter;
        // Undoes the split made by StructureRow: 88 and 2 give 88 + 512 = 600, while 40 and 0 stay
        // 40.
        c.width = static_cast<int>(dec != 0 ? len + 256 * dec : len);
        break;
      case 'N':
        c.type = ColumnType::kNumeric;
        c.width = static_cast<int>(len);
        c.decimals = static_cast<int>(dec);
        if (len > dbf::kMaxNumericWidth) bad = true;
        break;
      case 'M':
        c.type = ColumnType::kMemo;
        // Memo, logical and date columns take their fixed width whatever FIELD_LEN says, so a
        // blank or 0 there still passes the width check after the switch.
        c.width = dbf::kMemoColumnWidth;
        break;
      case 'L':
        c.type = ColumnType::kLogical;
        c.width = dbf::kLogicalColumnWidth;
        break;
      case 'D':
        c.type = ColumnType::kDate;
        c.width = dbf::kDateColumnWidth;
        break;
      default:
        bad = true;
    }
    if (c.name.empty() || c.width < 1) bad = true;
    // The failure names the faulty column, or the structure table when the row has no name. The
    // loop then stops, so the first bad row is the one reported.
    if (bad) subject = c.name.empty() ? subject : c.name;
    columns.push_back(c);
  }
  // The structure table is closed before the outcome is known, which leaves the slot empty on a
  // failure and free for Install otherwise.
  Close();
  if (bad || columns.empty()) {
    failures_.Report(Status::Failure(FailureKind::kArgument, subject));
    return;
  }
  if (std::unique_ptr<DbfTable> table = CreateTableFile(name, columns)) {
    Install(std::make_unique<OpenTable>(failures_, std::move(table)));
  }
}

void TableStore::ExportText(std::string_view file_name, const std::vector<std::string>& names,
                            const Condition& condition) {
  OpenTable* t = Need("copy to");
  if (!t) return;
  t->Commit();
  std::vector<int> columns;
  // Names are resolved before the text file is created, so an unknown column ends the run with an
  // earlier export of that name untouched.
  for (const std::string& n : names) columns.push_back(Col(n).index);
  if (names.empty())
    for (int i = 1; i <= ColumnCount(); ++i) columns.push_back(i);

  std::unique_ptr<File> f =
      OpenTextFile(WithDefaultExtension(std::string(file_name), ".txt"), true);
  if (!f) return;
  std::string out;
  uint64_t offset = 0;
  bool any = false;
  auto flush = [&]() {
    if (out.empty()) return;
    failures_.Guard([&] { return f->WriteAt(offset, out.data(), out.size()); });
    // The offset moves on even when the write failed and was answered Default, so later blocks
    // keep their places in the file.
    offset += out.size();
    out.clear();
  };
  for (t->GoTop(); !t->eof(); t->Skip(1)) {
    if (t->record()[0] == dbf::kDeleted) continue;
    if (condition && !condition()) continue;
    for (int c : columns) {
      if (c < 1) continue;
      const ColumnInfo& info = t->column(c);
      // A memo cell holds only a block number, so it is left out even when listed; ImportText
      // likewise gives memo columns no bytes of the line.
      if (info.type == ColumnType::kMemo) continue;
      out.append(t->record() + t->file().offset(c - 1), info.width);
    }
    out.append("\r\n");
    any = true;
    // Lines are gathered and written in blocks of about 1 MiB instead of one write per record.
    if (out.size() >= (1u << 20)) flush();
  }
  // The end mark follows only if a line was written; an export that selects nothing leaves a file
  // of no bytes.
  if (any) out.push_back(dbf::kEndOfFile);
  flush();
}

void TableStore::ImportText(std::string_view file_name) {
  OpenTable* t = Need("append from");
  if (!t) return;
  t->Commit();
  std::unique_ptr<File> f =
      OpenTextFile(WithDefaultExtension(std::string(file_name), ".txt"), false);
  if (!f) return;

  const auto& columns = t->file().columns();
  // The record length less the deletion flag: the most bytes of a line that the columns can use.
  // Memo widths are counted too, so this may exceed what is used but never falls short.
  size_t width_sum = t->file().record_length() - 1;
  std::string record(t->file().record_length(), ' ');
  auto append_line = [&](std::string_view line) {
    // The buffer is reused for each line, so it is blanked first. This also sets the flag to live
    // and pads the cells that a short line does not fill.
    std::memset(record.data(), ' ', record.size());
    size_t pos = 0;
    for (size_t i = 0; i < columns.size(); ++i) {
      const ColumnInfo& c = columns[i];
      if (c.type == ColumnType::kMemo) continue;  // takes no bytes of the line
      char* field = record.data() + t->file().offset(i);
      // With widths 10 and 5, a line of 12 bytes gives the second column its last 2 bytes; a third
      // column would get an empty view and stay blank.
      std::string_view bytes = pos < line.size() ? line.substr(pos, c.width) : std::string_view();
      pos += c.width;
      if (bytes.empty()) continue;
      switch (c.type) {
        case ColumnType::kNumeric: {
          std::string text = FormatNumber(ReadNumber(bytes).value, c.width, c.decimals);
          std::memcpy(field, text.data(), text.size());
          break;
        }
        case ColumnType::kLogical:
          // Any other first byte, a blank included, becomes F; only a column the line does not
          // reach stays blank.
          field[0] = (bytes[0] == 'T' || bytes[0] == 't' || bytes[0] == 'Y' || bytes[0] == 'y')
                         ? 'T'
                         : 'F';
          break;
        default:
          std::memcpy(field, bytes.data(), bytes.size());
      }
    }
    t->Append(record.data());
  };

  // Lines end at CR LF; a lone CR or LF is an ordinary byte. Only the first
  // bytes of a line that the record can hold are kept.
  std::string head;       // the first width_sum + 1 bytes of the current line
  uint64_t line_len = 0;  // its true length
  // Kept apart from `head`, because the CR that ends a long line may lie beyond the bytes kept, or
  // at the end of the previous block.
  char last = 0;
  auto add = [&](const char* p, size_t n) {
    // An LF at the very start of a block adds nothing here, so `last` still holds the CR read at
    // the end of the block before.
    if (n == 0) return;
    if (head.size() < width_sum + 1) head.append(p, std::min(n, width_sum + 1 - head.size()));
    line_len += n;
    last = p[n - 1];
  };
  auto end_line = [&](uint64_t length) {
    // Takes the CR off again when it was kept: for "AB" CR, `head` has 3 bytes and the length is
    // 2. A longer line was already cut short and keeps its bytes.
    if (head.size() > length) head.resize(length);
    append_line(head);
    head.clear();
    line_len = 0;
    last = 0;
  };

  std::vector<char> buf(1 << 20);
  uint64_t offset = 0;
  for (;;) {
    size_t got = 0;
    // Default on a read that fails ends the import there.
    if (!failures_.Guard([&] { return f->ReadAt(offset, buf.data(), buf.size(), &got); })) break;
    if (got == 0) break;
    offset += got;
    const char* p = buf.data();
    const char* end = p + got;
    while (p < end) {
      const char* lf = static_cast<const char*>(std::memchr(p, '\n', end - p));
      if (!lf) {
        add(p, end - p);
        break;
      }
      add(p, lf - p);
      p = lf + 1;
      // An empty line counts as well: its CR makes line_len 1, end_line(0) follows, and a blank
      // record is appended.
      if (line_len > 0 && last == '\r') {
        end_line(line_len - 1);
      } else {
        add(lf, 1);  // a lone LF is text
      }
    }
  }
  // Handles a last line without CR LF. After a file written by ExportText only the end mark is
  // left here, the length drops from 1 to 0, and no extra record is appended.
  if (line_len > 0) {
    // A 0x1A that is the very last byte of the file is dropped.
    if (last == dbf::kEndOfFile) {
      --line_len;
      if (head.size() > line_len) head.resize(line_len);
    }
    if (line_len > 0) end_line(line_len);
  }
}

}  // namespace bib
