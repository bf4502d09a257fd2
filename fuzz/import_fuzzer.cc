// Fuzz target: the whole import stage on arbitrary bytes as data.txt.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "fuzz/fuzz_run.h"
#include "import/import.h"

namespace {

// Made on the first call and shared by every later input, so it must be emptied each time.
bib::fuzz::ScratchFolder& Folder() {
  static bib::fuzz::ScratchFolder folder;
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  bib::fuzz::ScratchFolder& folder = Folder();
  folder.Empty();
  {
    // The block closes the stream, flushing the bytes before the import opens the file.
    std::ofstream input(folder.path() + "/data.txt", std::ios::binary);
    input.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  bib::fuzz::Run run(folder.path());
  // Guarded catches only QuitRun; another exception escapes to the fuzzer.
  run.Guarded([&] { bib::IMPORT(run.ctx); });
  return 0;
}
