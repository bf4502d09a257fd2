// Fuzz target: the export of a results folder (export/results_export.h) as
// a program reading it sees it. The input is data.txt; the import makes the
// tables in a scratch folder, which are then exported to a SQLite database,
// a CSV folder and a CSV folder for spreadsheets, and read back:
//
// - the database and the CSV folder hold the same tables, the same rows and
//   the same cells (a NULL is an empty field, a number as the CSV writes it);
// - the spreadsheet CSV differs only by the apostrophe before a text that
//   begins with =, +, -, @, a tab or a carriage return;
// - every text is valid UTF-8 without a NUL byte;
// - a table of the folder has as many rows as live records, and a character
//   value that is valid UTF-8 comes back as stored without its trailing
//   blanks, each NUL byte as U+FFFD.
#include <sqlite3.h>

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "export/results_export.h"
#include "fuzz/fuzz_run.h"
#include "import/import.h"

namespace {

bib::fuzz::ScratchFolder& Folder() {
  static bib::fuzz::ScratchFolder folder;
  return folder;
}

void Check(bool ok, const char* what, const std::string& where = {}) {
  if (!ok) {
    std::fprintf(stderr, "export rule broken: %s %s\n", what, where.c_str());
    std::abort();
  }
}

using Rows = std::vector<std::vector<std::string>>;  // the header row first
struct Cell {
  bool text = false;
  std::string value;  // as the CSV writes it
};
using Table = std::vector<std::vector<Cell>>;

bool ValidUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    if (n > 1 && c < 0xC2) return false;  // overlong
    for (size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return false;
    if (n == 3) {
      const unsigned char d = static_cast<unsigned char>(s[i + 1]);
      if ((c == 0xE0 && d < 0xA0) || (c == 0xED && d >= 0xA0)) return false;
    }
    if (n == 4) {
      const unsigned char d = static_cast<unsigned char>(s[i + 1]);
      if ((c == 0xF0 && d < 0x90) || (c == 0xF4 && d >= 0x90) || c > 0xF4) return false;
    }
    i += n;
  }
  return true;
}

// Every table of the database, with its column names as the first row.
std::map<std::string, Table> ReadDatabase(const std::string& path) {
  sqlite3* db = nullptr;
  Check(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK,
        "the database opens");
  std::vector<std::string> names;
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'table'", -1, &st, nullptr);
  while (sqlite3_step(st) == SQLITE_ROW)
    names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
  sqlite3_finalize(st);
  std::map<std::string, Table> tables;
  for (const std::string& name : names) {
    Table& t = tables[name];
    Check(sqlite3_prepare_v2(db, ("SELECT * FROM \"" + name + "\" ORDER BY rowid").c_str(), -1, &st,
                             nullptr) == SQLITE_OK,
          "a table reads", name);
    const int n = sqlite3_column_count(st);
    t.emplace_back();
    for (int i = 0; i < n; ++i) t.back().push_back({true, sqlite3_column_name(st, i)});
    while (sqlite3_step(st) == SQLITE_ROW) {
      t.emplace_back();
      for (int i = 0; i < n; ++i) {
        Cell cell;
        switch (sqlite3_column_type(st, i)) {
          case SQLITE_NULL:
            break;
          case SQLITE_INTEGER:
            cell.value = std::to_string(sqlite3_column_int64(st, i));
            break;
          case SQLITE_FLOAT: {
            char digits[64];
            auto end = std::to_chars(digits, digits + sizeof digits, sqlite3_column_double(st, i));
            cell.value.assign(digits, end.ptr);
            break;
          }
          default: {
            cell.text = true;
            const char* p = reinterpret_cast<const char*>(sqlite3_column_blob(st, i));
            cell.value.assign(p ? p : "", static_cast<size_t>(sqlite3_column_bytes(st, i)));
            Check(sqlite3_column_type(st, i) == SQLITE_TEXT, "text stored as TEXT", name);
            Check(ValidUtf8(cell.value), "text is UTF-8", name);
            Check(cell.value.find('\0') == std::string::npos, "no NUL in a text", name);
          }
        }
        t.back().push_back(std::move(cell));
      }
    }
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return tables;
}

// A CSV file as RFC 4180 reads it.
Rows ReadCsv(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  Check(in.good(), "the CSV file exists", path);
  const std::string s(std::istreambuf_iterator<char>(in), {});
  Rows rows;
  std::vector<std::string> row;
  std::string field;
  size_t i = 0;
  while (i < s.size()) {
    if (s[i] == '"') {
      for (++i;; ++i) {
        Check(i < s.size(), "a quoted field ends", path);
        if (s[i] == '"') {
          if (i + 1 < s.size() && s[i + 1] == '"') {
            field += '"';
            ++i;
          } else {
            ++i;
            break;
          }
        } else {
          field += s[i];
        }
      }
    }
    const size_t end = s.find_first_of(",\r\"", i);
    Check(end != std::string::npos && s[end] != '"', "a field ends", path);
    field.append(s, i, end - i);
    row.push_back(std::move(field));
    field.clear();
    if (s[end] == ',') {
      i = end + 1;
    } else {
      Check(s.compare(end, 2, "\r\n") == 0, "a row ends with CR LF", path);
      rows.push_back(std::move(row));
      row.clear();
      i = end + 2;
    }
  }
  return rows;
}

bool FormulaStart(const std::string& text) {
  return !text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string::npos;
}

// The tables of the folder as the table store reads them: the character
// values, trailing blanks taken off, by table and column name.
void CompareWithStore(const std::string& dir, const std::map<std::string, Table>& tables) {
  bib::fuzz::Run run(dir);
  run.Guarded([&] {
    for (const auto& [name, table] : tables) {
      if (!run.fs.Exists(name + ".dbf")) continue;
      if (name == "matrix" || name == "coupling") continue;  // long forms
      run.db.Use(name);
      const std::vector<bib::ColumnInfo> columns = run.db.Columns();
      std::map<std::string, size_t> out_column;
      for (size_t i = 0; i < table.front().size(); ++i) out_column[table.front()[i].value] = i;
      size_t row = 0;
      for (run.db.GoTo(1); !run.db.Eof(); run.db.Skip()) {
        if (run.db.Deleted()) continue;
        ++row;
        Check(row < table.size(), "no live record missing", name);
        for (size_t c = 0; c < columns.size(); ++c) {
          if (columns[c].type != bib::ColumnType::kCharacter) continue;
          std::string lower;
          for (char ch : columns[c].name) lower += static_cast<char>(std::tolower(ch));
          auto at = out_column.find(lower);
          Check(at != out_column.end(), "every column exported", name + "." + lower);
          std::string stored = run.db.Str(bib::Column{static_cast<int>(c) + 1});
          while (!stored.empty() && stored.back() == ' ') stored.pop_back();
          if (!ValidUtf8(stored)) continue;
          std::string expected;
          for (char ch : stored)
            expected += ch == '\0' ? std::string("\xEF\xBF\xBD") : std::string(1, ch);
          Check(table[row][at->second].value == expected, "a text comes back as stored",
                name + "." + lower);
        }
      }
      Check(row + 1 == table.size(), "a row per live record", name);
      run.db.Close();
    }
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  bib::fuzz::ScratchFolder& folder = Folder();
  folder.Empty();
  const std::string dir = folder.path();
  std::ofstream(dir + "/data.txt", std::ios::binary)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  {
    bib::fuzz::Run run(dir);
    run.Guarded([&] { bib::IMPORT(run.ctx); });
  }

  bib::ExportRequest request;
  request.version = "fuzz";
  try {
    request.format = bib::ExportFormat::kSqlite;
    request.target = dir + "/out.sqlite";
    bib::ExportResults(dir, request);
    request.format = bib::ExportFormat::kCsv;
    request.target = dir + "/csv";
    bib::ExportResults(dir, request);
    request.format = bib::ExportFormat::kSpreadsheetCsv;
    request.target = dir + "/sheet";
    bib::ExportResults(dir, request);
  } catch (const bib::ExportError&) {
    // An import that stopped early leaves no results folder, or a table cut
    // short, which the export refuses.
    folder.Empty();
    return 0;
  }

  const std::map<std::string, Table> tables = ReadDatabase(dir + "/out.sqlite");
  for (const char* csv_dir : {"/csv", "/sheet"}) {
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir + csv_dir))
      files += entry.path().extension() == ".csv";
    Check(files == tables.size(), "a CSV file per table of the database");
  }
  for (const auto& [name, table] : tables) {
    const Rows csv = ReadCsv(dir + "/csv/" + name + ".csv");
    const Rows sheet = ReadCsv(dir + "/sheet/" + name + ".csv");
    Check(csv.size() == table.size() && sheet.size() == table.size(), "the same rows", name);
    for (size_t r = 0; r < table.size(); ++r) {
      Check(csv[r].size() == table[r].size() && sheet[r].size() == table[r].size(),
            "the same columns", name);
      for (size_t c = 0; c < table[r].size(); ++c) {
        const Cell& cell = table[r][c];
        Check(csv[r][c] == cell.value, "the CSV cell as the database's", name);
        const bool quoted = r > 0 && cell.text && FormulaStart(cell.value);
        Check(sheet[r][c] == (quoted ? "'" + cell.value : cell.value),
              "the spreadsheet cell as the CSV's", name);
      }
    }
  }
  CompareWithStore(dir, tables);
  folder.Empty();
  return 0;
}
