// The staging load: data2.txt into the staging table data.dbf, one row per
// line, then split into the field tag (the line's first three characters,
// in fieldn) and the text (the rest, in data).
#include "import/passes.h"
#include "stage/schema.h"

namespace bib {

namespace {

constexpr int kDataSlot = 1;  // the staging table
constexpr long kProgressEvery = 4096;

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

  TableRef staging = ctx.db.Slot(kDataSlot);
  staging.Use(kStagingTable);
  staging.Empty();
  // Each line fills data (210) and then fieldn (3); prepared lines are at
  // most 202 bytes, so fieldn stays blank and data holds the whole line.
  staging.ImportText(kPreparedFile);

  Column data = staging.Col(kLineColumn);
  Column fieldn = staging.Col(kTagColumn);
  std::string line;
  long rows = 0;
  // Each row's tag is taken before its text is shifted. A row's two values
  // depend on that row alone, so both are set in one sweep: the table ends
  // exactly as after a sweep for the tags and a second one for the texts,
  // and is written once instead of twice.
  for (staging.GoTop(); !staging.Eof(); staging.Skip()) {
    line.assign(staging.Raw(data));
    staging.Put(fieldn, Left(line, 3));
    staging.Put(data, SubStr(line, 4));
    if (++rows % kProgressEvery == 0) ctx.console.Progress("Staging rows", rows);
  }
  ctx.console.EndProgress();

  staging.GoTop();
  ctx.db.ResetStage();
}

}  // namespace bib
