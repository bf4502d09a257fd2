// GENERATE: every table the import stage fills, created empty through the
// structure table temp.dbf, one group of structure rows per column list.
#include <span>

#include "import/passes.h"
#include "stage/schema.h"

namespace bib {

namespace {

// One structure row: column name, type letter ("c", "n", "m") and width.
// The decimals stay blank, and so does the width of the memo row.
struct ColumnSpec {
  const char* name;
  const char* type;
  int width;  // 0: left blank
};

constexpr ColumnSpec kDataColumns[] = {
    {"data", "c", 210},
    {"fieldn", "c", 3},
};

// au, af and em.
constexpr ColumnSpec kNameListColumns[] = {
    {"nr", "c", 8},
    {"au", "c", 80},
    {"aunr", "n", 4},
};

constexpr ColumnSpec kAddressColumns[] = {
    {"nr", "c", 8},
    {"csnr", "n", 6},
    {"cs", "c", 254},
    {"country", "c", 80},
};

constexpr ColumnSpec kReferenceColumns[] = {
    {"nr", "c", 8},  {"cr", "c", 254},       {"rau", "c", 254},
    {"rpy", "n", 5}, {"journalcr", "c", 40}, {"doi", "c", 90},
};

constexpr ColumnSpec kCoreColumns[] = {
    {"nr", "c", 8},   {"ti", "c", 254}, {"so", "c", 154}, {"se", "c", 154}, {"la", "c", 10},
    {"dt", "c", 50},  {"ab", "m", 0},   {"sn", "c", 15},  {"pu", "c", 50},  {"tc", "n", 6},
    {"bp", "c", 10},  {"ep", "c", 10},  {"pg", "c", 3},   {"j9", "c", 40},  {"py", "c", 10},
    {"pd", "c", 10},  {"vl", "c", 10},  {"is", "c", 5},   {"ut", "c", 30},  {"pm", "c", 30},
    {"rp", "c", 254}, {"de", "c", 254}, {"nref", "n", 5}, {"wc", "c", 254}, {"sc", "c", 254},
    {"id", "c", 254}, {"fu", "c", 254}, {"fx", "c", 254},
};

constexpr ColumnSpec kAuthorAddressColumns[] = {
    {"nr", "c", 8},
    {"afnr", "n", 6},
    {"csnr", "n", 6},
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

// Appends one structure row per column to the structure table.
void AppendStructureRows(TableRef structure, std::span<const ColumnSpec> columns) {
  Column name = structure.Col("field_name");
  Column type = structure.Col("field_type");
  Column len = structure.Col("field_len");
  for (const ColumnSpec& c : columns) {
    structure.AppendBlank();
    structure.Put(name, c.name);
    structure.Put(type, c.type);
    if (c.width > 0) structure.PutInt(len, c.width);
  }
}

// Replaces the table `name` by an empty one built from temp.dbf, which the
// slot then holds.
void CreateFromStructure(TableRef slot, const std::string& name) {
  slot.store().DeleteFile(name + ".dbf");
  slot.CreateFrom(name, "temp");
}

}  // namespace

void GENERATE(RunContext& ctx) {
  ActiveRoutine here(ctx.trace(), "GENERATE");
  TableStore& db = ctx.db;
  TableRef table = db.Slot(kStructureSlot);

  db.DeleteFile("temp.dbf");
  table.CreateStructureTable("temp.dbf");
  AppendStructureRows(table, kDataColumns);
  CreateFromStructure(table, kStagingTable);

  for (const TableGroup& group : kGroups) {
    table.Use("temp");
    table.Empty();
    AppendStructureRows(table, group.columns);
    for (const char* name : group.tables) CreateFromStructure(table, name);
  }

  db.DeleteFile("temp.dbf");
  db.ResetStage();
}

}  // namespace bib
