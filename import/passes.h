// The passes of the import stage, in the order IMPORT runs them. Each pass
// works only through the table store and ends with the tables closed.
#ifndef BIBCOUPLE_IMPORT_PASSES_H_
#define BIBCOUPLE_IMPORT_PASSES_H_

#include <string_view>

#include "stage/run_context.h"

namespace bib {

// data.txt -> data2.txt: 100-byte chunks, 0xFF/0xFE removed, CR LF line
// ends, forced line breaks "|||" CR LF and three blanks.
void PrepareInput(RunContext& ctx);
// Creates the import tables empty through the structure table temp.dbf.
void GENERATE(RunContext& ctx);
// data2.txt -> data.dbf, one row per line, split into field tag and text.
void StagingLoad(RunContext& ctx);

// The passes that walk the staging rows record by record hold data in slot
// 1 and core in slot 2 (the staging load, data alone; the list split, core
// in the same slot).
inline constexpr int kStagingSlot = 1;
inline constexpr int kCoreSlot = 2;
// The field tag of a record's first line, and the blank tag of a line that
// continues the field above it.
inline constexpr std::string_view kRecordTag = "PT ";
inline constexpr std::string_view kContinuation = "   ";

// The columns a pass over the staging rows reads: the text and the field
// tag of a row of data, and the record key of core.
struct StagingColumns {
  Column data, fieldn;  // data
  Column core_nr;       // core
};
// Opens data in the slot of `staging` and core in the slot of `core`, as the
// passes that walk the staging rows record by record do, and resolves their
// columns.
StagingColumns OpenStagingAndCore(TableRef staging, TableRef core);
// One core row per record with the single-line fields.
void CorePass1(RunContext& ctx);
// The multi-line fields of core, and the au, af and em lists.
void CorePass2(RunContext& ctx);
// cs (addresses with countries) and csau (author-address links).
void AddressPass(RunContext& ctx);
// Links the authors named in an address's bracket list to the address.
void CSAU(RunContext& ctx, std::string& bracket, std::string& record_key, long& address_number);
// cr: one row per cited reference.
void ReferencePass(RunContext& ctx);
// de, id and wc from the lists in core.
void ListSplit(RunContext& ctx);
// abstract.txt through the capture file temp.txt.
void AbstractsExport(RunContext& ctx);
// Category counts (wc10.dbf, wc10.vec) and the batch file batch.txt.
void SC09(RunContext& ctx);

}  // namespace bib

#endif  // BIBCOUPLE_IMPORT_PASSES_H_
