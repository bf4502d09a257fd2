// Fuzz target: the coupling analysis (the matrix step and COSINE, as MAIN
// runs them, stop screens included) on small author and reference tables
// made from the input.
//
// Input: lines ended by LF. The first line is the threshold as typed at
// the prompt. Every other line is one row: its first byte picks the table
// ("A" au, "R" cr; any other byte by its lowest bit), its second byte the
// record ("0" to "9" give n0 to n9; any other byte its value modulo 10),
// and the rest is the author name or the reference text.
//   0.5
//   A1Smith, J
//   R1Jones A, 1999, J INFORM SCI, V1, P2
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "driver/main_routine.h"
#include "fuzz/fuzz_run.h"
#include "import/passes.h"

namespace {

constexpr int kAuthorSlot = 1;
constexpr int kReferenceSlot = 2;

bib::fuzz::ScratchFolder& Folder() {
  static bib::fuzz::ScratchFolder folder;
  return folder;
}

// Fills au and cr (created empty by GENERATE) from the rows of the input.
void FillTables(bib::RunContext& ctx, std::string_view rows) {
  bib::TableStore& db = ctx.db;
  bib::GENERATE(ctx);
  db.Select(kAuthorSlot);
  db.Use("au");
  db.Select(kReferenceSlot);
  db.Use("cr");
  long position = 0;
  while (!rows.empty()) {
    size_t end = rows.find('\n');
    std::string_view line = rows.substr(0, end);
    rows = end == std::string_view::npos ? std::string_view() : rows.substr(end + 1);
    if (line.size() < 2) continue;
    const unsigned char kind = static_cast<unsigned char>(line[0]);
    const unsigned char record = static_cast<unsigned char>(line[1]);
    const bool author = kind == 'A' || (kind != 'R' && (kind & 1) != 0);
    const int n = (record >= '0' && record <= '9') ? record - '0' : record % 10;
    const std::string key = "n" + std::to_string(n);
    db.Select(author ? kAuthorSlot : kReferenceSlot);
    db.AppendBlank();
    db.Put("nr", key);
    if (author) {
      db.Put("au", line.substr(2));
      db.PutInt("aunr", ++position);
    } else {
      db.Put("cr", line.substr(2));
    }
  }
  db.ResetStage();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  size_t end = input.find('\n');
  std::string_view threshold = input.substr(0, std::min<size_t>(end, 12));
  std::string_view rows =
      end == std::string_view::npos ? std::string_view() : input.substr(end + 1);

  bib::fuzz::ScratchFolder& folder = Folder();
  folder.Empty();
  {
    std::FILE* f = std::fopen((folder.path() + "/data.txt").c_str(), "wb");
    if (f) std::fclose(f);
  }
  // One key for the intro screen, then the threshold and Enter; the stop
  // screens take no key (the keys have run out by then).
  std::string keys = "x";
  for (char c : threshold)
    if (c != '\r' && c != '\n' && c != 0x1b) keys.push_back(c);
  keys.push_back('\r');

  bib::fuzz::Run run(folder.path(), keys);
  bib::Stages stages;
  stages.import = [rows](bib::RunContext& ctx) { FillTables(ctx, rows); };
  run.Guarded([&] { bib::MAIN(run.ctx, stages); });
  return 0;
}
