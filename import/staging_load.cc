// The staging load: data2.txt into the staging table data.dbf, one row per
// line, split into the field tag (the line's first three characters, in
// fieldn) and the text (the rest, in data).
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "import/passes.h"
#include "stage/schema.h"

namespace bib {

namespace {

constexpr long kStagingProgressEvery = 4096;

// A line laid into the row as the table's columns take it puts its first
// bytes in data. The first three characters of those are the field tag,
// which goes to fieldn, and the rest the text, which takes data over. Each
// line is laid out so at once, as the record's bytes after the deletion
// flag (the table has no memo column), and the table is written once.
// Prepared lines are at most 202 bytes, so data receives the whole line.
void LoadLines(RunContext& ctx, TableRef staging) {
  const Column data = staging.Col(kLineColumn);
  const Column fieldn = staging.Col(kTagColumn);
  const std::vector<ColumnInfo> columns = staging.Columns();
  size_t line_width = 0;
  for (const ColumnInfo& c : columns) line_width += static_cast<size_t>(c.width);
  const size_t data_at = static_cast<size_t>(staging.ColumnOffset(data)) - 1;
  const size_t data_width = static_cast<size_t>(columns[data.index - 1].width);
  const size_t tag_at = static_cast<size_t>(staging.ColumnOffset(fieldn)) - 1;
  const size_t tag_width = static_cast<size_t>(columns[fieldn.index - 1].width);
  constexpr size_t kTagLength = 3;
  long rows = 0;
  staging.ImportText(kPreparedFile, [&](std::string_view line, std::string& laid_out) {
    const std::string_view first = line.substr(std::min(data_at, line.size()), data_width);
    const std::string_view tag = first.substr(0, std::min(kTagLength, tag_width));
    const std::string_view text = first.substr(std::min(kTagLength, first.size()));
    laid_out.assign(line_width, ' ');
    laid_out.replace(tag_at, tag.size(), tag);
    laid_out.replace(data_at, text.size(), text);
    if (++rows % kStagingProgressEvery == 0) ctx.console.Progress("Staging rows", rows);
  });
}

}  // namespace

StagingColumns OpenStagingAndCore(TableRef staging, TableRef core) {
  StagingColumns columns;
  staging.Use(kStagingTable);
  columns.data = staging.Col(kLineColumn);
  columns.fieldn = staging.Col(kTagColumn);
  core.Use(kCoreTable);
  columns.core_nr = core.Col(kRecordKey);
  return columns;
}

void StagingLoad(RunContext& ctx) {
  ctx.console.WriteAt(13, 1, "Processing. Please wait.");

  TableRef staging = ctx.db.Slot(kStagingSlot);
  staging.Use(kStagingTable);
  staging.Empty();
  if (!staging.InUse()) {
    // The table could not be opened and Default went on: no rows.
    staging.ImportText(kPreparedFile);
    staging.GoTop();
  } else {
    LoadLines(ctx, staging);
  }
  ctx.console.EndProgress();

  staging.GoTop();
  ctx.db.ResetStage();
}

}  // namespace bib
