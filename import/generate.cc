// GENERATE: every table the import stage fills, created empty through the
// structure table (temp.dbf), one column list per group of tables.
#include <span>
#include <vector>

#include "import/passes.h"
#include "stage/schema.h"

namespace bib {

namespace {

// A column of a table the import makes. Its structure rows keep the names
// in lower case with lower-case type letters, and leave the decimals blank,
// and so the width of the memo column.
struct ColumnSpec {
  const char* name;
  ColumnType type;
  int width;  // 0: left blank
};

constexpr ColumnType C = ColumnType::kCharacter;
constexpr ColumnType N = ColumnType::kNumeric;
constexpr ColumnType M = ColumnType::kMemo;

constexpr ColumnSpec kDataColumns[] = {
    {"data", C, 210},
    {"fieldn", C, 3},
};

// au, af and em.
constexpr ColumnSpec kNameListColumns[] = {
    {"nr", C, 8},
    {"au", C, 80},
    {"aunr", N, 4},
};

constexpr ColumnSpec kAddressColumns[] = {
    {"nr", C, 8},
    {"csnr", N, 6},
    {"cs", C, 254},
    {"country", C, 80},
};

constexpr ColumnSpec kReferenceColumns[] = {
    {"nr", C, 8},  {"cr", C, 254},       {"rau", C, 254},
    {"rpy", N, 5}, {"journalcr", C, 40}, {"doi", C, 90},
};

constexpr ColumnSpec kCoreColumns[] = {
    {"nr", C, 8},   {"ti", C, 254}, {"so", C, 154}, {"se", C, 154}, {"la", C, 10},  {"dt", C, 50},
    {"ab", M, 0},   {"sn", C, 15},  {"pu", C, 50},  {"tc", N, 6},   {"bp", C, 10},  {"ep", C, 10},
    {"pg", C, 3},   {"j9", C, 40},  {"py", C, 10},  {"pd", C, 10},  {"vl", C, 10},  {"is", C, 5},
    {"ut", C, 30},  {"pm", C, 30},  {"rp", C, 254}, {"de", C, 254}, {"nref", N, 5}, {"wc", C, 254},
    {"sc", C, 254}, {"id", C, 254}, {"fu", C, 254}, {"fx", C, 254},
};

constexpr ColumnSpec kAuthorAddressColumns[] = {
    {"nr", C, 8},
    {"afnr", N, 6},
    {"csnr", N, 6},
};

struct TableGroup {
  std::span<const ColumnSpec> columns;
  std::span<const char* const> tables;
};

constexpr const char* kNameLists[] = {kAuthorTable, kFullNameTable, kEmailTable};
constexpr const char* kAddresses[] = {kAddressTable};
constexpr const char* kReferences[] = {kReferenceTable};
constexpr const char* kCore[] = {kCoreTable};
constexpr const char* kAuthorAddresses[] = {kAuthorAddressTable};

constexpr TableGroup kGroups[] = {
    {kNameListColumns, kNameLists},
    {kAddressColumns, kAddresses},
    {kReferenceColumns, kReferences},
    {kCoreColumns, kCore},
    {kAuthorAddressColumns, kAuthorAddresses},
};

constexpr int kStructureSlot = 1;

// Replaces the table `name` by an empty one with `columns`, made through
// the structure table; the slot then holds it.
void CreateEmpty(TableRef slot, const char* name, std::span<const ColumnSpec> columns) {
  std::vector<ColumnInfo> infos;
  for (const ColumnSpec& c : columns) infos.push_back({c.name, c.type, c.width, 0});
  slot.CreateTable(name, kStructureTable, infos, StructureSpelling::kLowerCaseBrief);
}

}  // namespace

void GENERATE(RunContext& ctx) {
  ActiveRoutine here(ctx.trace(), "GENERATE");
  TableStore& db = ctx.db;
  TableRef table = db.Slot(kStructureSlot);

  CreateEmpty(table, kStagingTable, kDataColumns);
  for (const TableGroup& group : kGroups) {
    for (const char* name : group.tables) CreateEmpty(table, name, group.columns);
  }

  db.DeleteFile(TableFile(kStructureTable));
  db.ResetStage();
}

}  // namespace bib
