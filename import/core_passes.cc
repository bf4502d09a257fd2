// The two core passes over the staging table.
//
// Core pass 1 appends one core row per record with its record key and the
// fields taken from their tag row alone. Core pass 2 walks the staging table
// again in step with core (one core row per "PT " row) and writes the fields
// that run over several rows, joining their continuation rows, and appends
// the au, af and em list rows; it ends by indexing af on its names (au.ntx).
//
// Both passes find the first record the same way (after the first row whose
// tag contains "PT" anywhere) and every later one after a row tagged "PT ",
// which keeps them in step without searching core.
#include <algorithm>
#include <array>
#include <string>

#include "import/passes.h"
#include "stage/schema.h"

namespace bib {

namespace {

// The name lists core pass 2 appends to: au, af, em.
constexpr int kAuthorListSlot = 3;
constexpr int kFullNameListSlot = 4;
constexpr int kEmailListSlot = 5;

// A continuation marker and the blank that joins the next piece to it.
constexpr std::string_view kMarkerBlank = "||| ";
constexpr long kCoreProgressEvery = 4096;
// The length past which a joined field is written once, when its join ends.
constexpr size_t kLongJoin = 32 * 1024;

// Walks the staging table to the row after the first row whose tag contains
// "PT"; the end of table when there is none.
void GoToFirstRecord(TableRef staging, Column fieldn) {
  staging.Locate([&] { return Contains("PT", staging.Raw(fieldn)); });
  staging.Skip();
}

// ---- Core pass 1 -------------------------------------------------------

enum class Pass1Value {
  kText,           // the row's text, cut to the column
  kNumber,         // the numeric reading of the text
  kTrimmedNumber,  // the numeric reading of the text trimmed on both sides
  kNoMarkers,      // the text with every continuation marker removed
};

struct Pass1Field {
  std::string_view tag;
  const char* column;
  Pass1Value value;
};

// In the order the columns are written; the record key goes in before the
// last one, the reference count.
constexpr Pass1Field kPass1Fields[] = {
    {"LA ", "la", Pass1Value::kText}, {"DT ", "dt", Pass1Value::kText},
    {"PY ", "py", Pass1Value::kText}, {"SN ", "sn", Pass1Value::kText},
    {"PU ", "pu", Pass1Value::kText}, {"TC ", "tc", Pass1Value::kNumber},
    {"BP ", "bp", Pass1Value::kText}, {"EP ", "ep", Pass1Value::kText},
    {"PG ", "pg", Pass1Value::kText}, {"J9 ", "j9", Pass1Value::kText},
    {"PD ", "pd", Pass1Value::kText}, {"VL ", "vl", Pass1Value::kText},
    {"IS ", "is", Pass1Value::kText}, {"UT ", "ut", Pass1Value::kText},
    {"PM ", "pm", Pass1Value::kText}, {"RP ", "rp", Pass1Value::kNoMarkers},
    {"DE ", "de", Pass1Value::kText}, {"NR ", "nref", Pass1Value::kTrimmedNumber},
};
constexpr size_t kPass1Count = std::size(kPass1Fields);
static_assert(kPass1Fields[kPass1Count - 1].tag == "NR ");

int Pass1FieldOf(std::string_view tag) {
  for (size_t i = 0; i < kPass1Count; ++i) {
    if (PrefixEq(tag, kPass1Fields[i].tag)) return static_cast<int>(i);
  }
  return -1;
}

// ---- Core pass 2 -------------------------------------------------------

enum class Join {
  kTitle,   // joined with a blank, then every "||| " removed: a forced
            // line break is rejoined without a blank
  kBlank,   // joined with a blank, markers kept
  kSource,  // joined with a blank, trailing blanks removed after each join
};

struct JoinedField {
  std::string_view tag;
  const char* column;
  Join join;
};

constexpr JoinedField kJoinedFields[] = {
    {"TI ", "ti", Join::kTitle}, {"SC ", "sc", Join::kBlank},  {"WC ", "wc", Join::kBlank},
    {"ID ", "id", Join::kBlank}, {"FU ", "fu", Join::kBlank},  {"FX ", "fx", Join::kBlank},
    {"AB ", "ab", Join::kBlank}, {"SO ", "so", Join::kSource}, {"SE ", "se", Join::kSource},
};

// The list tables of the author, full-name and e-mail fields.
struct NameList {
  std::string_view tag;
  int slot;
  const char* table;
  Column nr, au, aunr;
};

class SecondCoreWalk {
 public:
  explicit SecondCoreWalk(RunContext& ctx)
      : ctx_(ctx), staging_(ctx.db.Slot(kStagingSlot)), core_(ctx.db.Slot(kCoreSlot)) {}

  void Run() {
    ctx_.console.ClearScreen();
    ctx_.console.WriteAt(14, 1, "Processing. Please wait.");
    OpenTables();

    GoToFirstRecord(staging_, col_.fieldn);
    key_ = core_.Str(col_.core_nr);

    long rows = 0;
    while (!staging_.Eof()) {
      std::string_view tag = staging_.Raw(col_.fieldn);
      if (PrefixEq(tag, kRecordTag)) {
        NextRecord();
        staging_.Skip();
      } else if (const JoinedField* field = JoinedFieldOf(tag)) {
        JoinField(*field);
      } else if (NameList* list = NameListOf(tag)) {
        AppendNames(*list);
      } else {
        staging_.Skip();
      }
      if (++rows % kCoreProgressEvery == 0)
        ctx_.console.Progress("Record fields", staging_.RecNo());
    }
    ctx_.console.EndProgress();

    // The full names in name order; no later step reads this index file.
    ctx_.db.Slot(kFullNameListSlot).IndexOn(kAuthorIndex, kAuthorColumn);
    ctx_.db.ResetStage();
  }

 private:
  void OpenTables() {
    col_ = OpenStagingAndCore(staging_, core_);
    for (size_t i = 0; i < std::size(kJoinedFields); ++i) {
      joined_columns_[i] = core_.Col(kJoinedFields[i].column);
    }

    for (NameList& list : lists_) {
      TableRef table = ctx_.db.Slot(list.slot);
      table.Use(list.table);
      table.Empty();
      list.nr = table.Col(kRecordKey);
      list.au = table.Col(kAuthorColumn);
      list.aunr = table.Col(kAuthorNumberColumn);
    }
  }

  // A "PT " row: core moves on to the next record's row.
  void NextRecord() {
    core_.Skip();
    key_ = core_.Str(col_.core_nr);
  }

  const JoinedField* JoinedFieldOf(std::string_view tag) const {
    for (const JoinedField& f : kJoinedFields) {
      if (PrefixEq(tag, f.tag)) return &f;
    }
    return nullptr;
  }

  NameList* NameListOf(std::string_view tag) {
    for (NameList& list : lists_) {
      if (PrefixEq(tag, list.tag)) return &list;
    }
    return nullptr;
  }

  bool AtContinuationRow() const {
    return !staging_.Eof() && PrefixEq(staging_.Raw(col_.fieldn), kContinuation);
  }

  // The tag row and its continuation rows joined into one value. The column
  // is written after every row (the store cuts it to its width, the memo
  // keeps it whole), so it always holds the value joined so far and an
  // abstract leaves each of its versions in the memo file. Once the value
  // is longer than kLongJoin it is written only when the join ends: a single
  // line of megabytes would otherwise leave gigabytes of versions on disk.
  // The value grows in place, so a field of many rows costs time in
  // proportion to its length.
  void JoinField(const JoinedField& field) {
    Column column = joined_columns_[&field - kJoinedFields];
    std::string value(staging_.Raw(col_.data));
    // No "||| " begins before this position of the title.
    size_t clean = std::min(value.find(kMarkerBlank), value.size());
    core_.Put(column, value);
    staging_.Skip();
    while (AtContinuationRow()) {
      // The value without its trailing blanks, a blank, the row's text.
      const size_t kept = value.find_last_not_of(' ') + 1;  // 0 when all blanks
      value.resize(kept);
      value += ' ';
      value += staging_.Raw(col_.data);
      switch (field.join) {
        case Join::kTitle: {
          // Every "||| " of the joined title is removed. None begins before
          // `from`, so the text before it stays as it is; new ones can
          // only begin within three characters of where the removal began.
          const size_t from = std::min(clean, kept >= 3 ? kept - 3 : 0);
          RemoveMarkerBlanks(value, from);
          clean = std::min(value.find(kMarkerBlank, from >= 3 ? from - 3 : 0), value.size());
          break;
        }
        case Join::kBlank:
          break;
        case Join::kSource:
          value.resize(value.find_last_not_of(' ') + 1);
          break;
      }
      if (value.size() <= kLongJoin) core_.Put(column, value);
      staging_.Skip();
    }
    if (value.size() > kLongJoin) core_.Put(column, value);
  }

  // Removes every "||| " of value[from..], left to right without overlaps,
  // as a replacement of the whole text by nothing would.
  static void RemoveMarkerBlanks(std::string& value, size_t from) {
    size_t out = from;
    for (size_t in = from; in < value.size();) {
      if (value.compare(in, kMarkerBlank.size(), kMarkerBlank) == 0) {
        in += kMarkerBlank.size();
      } else {
        value[out++] = value[in++];
      }
    }
    value.resize(out);
  }

  // One list row per row of the field, numbered from 1 at its tag row.
  void AppendNames(NameList& list) {
    long position = 1;
    AppendName(list, position);
    while (AtContinuationRow()) AppendName(list, ++position);
  }

  void AppendName(NameList& list, long position) {
    std::string name(RTrim(staging_.Raw(col_.data)));
    TableRef table = ctx_.db.Slot(list.slot);
    table.AppendBlank();
    table.Put(list.au, Left(name, 80));
    table.Put(list.nr, Left(key_, 8));
    table.PutInt(list.aunr, position);
    staging_.Skip();
  }

  RunContext& ctx_;
  TableRef staging_, core_;
  StagingColumns col_;  // data and core
  std::array<Column, std::size(kJoinedFields)> joined_columns_;
  std::array<NameList, 3> lists_ = {{
      {"AU ", kAuthorListSlot, kAuthorTable, {}, {}, {}},
      {"AF ", kFullNameListSlot, kFullNameTable, {}, {}, {}},
      {"EM ", kEmailListSlot, kEmailTable, {}, {}, {}},
  }};
  std::string key_;
};

}  // namespace

void CorePass1(RunContext& ctx) {
  TableRef core = ctx.db.Slot(kCoreSlot);
  core.Use(kCoreTable);
  core.Empty();
  std::array<Column, kPass1Count> columns;
  for (size_t i = 0; i < kPass1Count; ++i) columns[i] = core.Col(kPass1Fields[i].column);
  Column core_nr = core.Col(kRecordKey);

  TableRef staging = ctx.db.Slot(kStagingSlot);
  staging.Use(kStagingTable);
  Column data = staging.Col(kLineColumn);
  Column fieldn = staging.Col(kTagColumn);
  long record = 1;
  GoToFirstRecord(staging, fieldn);

  std::array<std::string, kPass1Count> values;
  while (!staging.Eof()) {
    values.fill(" ");
    // The record's rows, up to the next "PT " row or the end of the table;
    // the last tag row of each field wins, continuation rows are passed over.
    while (!staging.Eof() && !PrefixEq(staging.Raw(fieldn), kRecordTag)) {
      int field = Pass1FieldOf(staging.Raw(fieldn));
      if (field >= 0) {
        values[field].assign(staging.Raw(data));
        if (kPass1Fields[field].value == Pass1Value::kNoMarkers) {
          values[field] = ReplaceAll(values[field], "|||", "");
        }
      }
      staging.Skip();
    }

    core.AppendBlank();
    for (size_t i = 0; i < kPass1Count; ++i) {
      if (i == kPass1Count - 1) core.Put(core_nr, std::string("n").append(std::to_string(record)));
      switch (kPass1Fields[i].value) {
        case Pass1Value::kText:
        case Pass1Value::kNoMarkers:
          core.Put(columns[i], values[i]);
          break;
        case Pass1Value::kNumber:
          core.Put(columns[i], ReadNumber(values[i]));
          break;
        case Pass1Value::kTrimmedNumber:
          core.Put(columns[i], ReadNumber(AllTrim(values[i])));
          break;
      }
    }

    if (record % kCoreProgressEvery == 0) ctx.console.Progress("Records", record);
    if (staging.Eof()) break;  // otherwise a "PT " row starts the next record
    ++record;
    staging.Skip();
  }
  ctx.console.EndProgress();
  ctx.account.records = core.RecCount();
  ctx.db.ResetStage();
}

void CorePass2(RunContext& ctx) { SecondCoreWalk(ctx).Run(); }

}  // namespace bib
