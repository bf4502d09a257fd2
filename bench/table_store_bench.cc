// The table store on a table of one million rows shaped like the cited
// references (nr C 8, cr C 254, rpy N 5): append, sequential walk with a
// column read, index build on the 254-character column, and seeks.
//
//   cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DBIBCOUPLE_BUILD_BENCHMARKS=ON
//   cmake --build build-bench --target table_store_bench && build-bench/bench/table_store_bench
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <random>

#include "stage/schema.h"
#include "tablestore/table_store.h"

namespace bib {
namespace {

constexpr long kRows = 1'000'000;

struct Scratch {
  Scratch() {
    std::string templ = (std::filesystem::temp_directory_path() / "bibbench.XXXXXX").string();
    dir = mkdtemp(templ.data());
  }
  ~Scratch() { std::filesystem::remove_all(dir); }
  std::string dir;
};

std::string Reference(long i) {
  // Zipf-like reuse so that the index has runs of equal keys.
  long k = (i * 2654435761L) % (kRows / 4);
  return "AUTHOR" + std::to_string(k % 5000) + " A, " + std::to_string(1950 + k % 70) +
         ", J SOME SCI, V" + std::to_string(k % 90) + ", P" + std::to_string(k);
}

void MakeTable(TableStore& db) {
  db.CreateTable("cr", kStructureTable,
                 {{"nr", ColumnType::kCharacter, 8, 0},
                  {"cr", ColumnType::kCharacter, 254, 0},
                  {"rpy", ColumnType::kNumeric, 5, 0}},
                 StructureSpelling::kLowerCase);
  Column nr = db.Col("nr"), cr = db.Col("cr"), rpy = db.Col("rpy");
  for (long i = 1; i <= kRows; ++i) {
    db.AppendBlank();
    db.Put(nr, "n" + std::to_string(i / 40 + 1));
    db.Put(cr, Reference(i));
    db.PutInt(rpy, 1950 + i % 70);
  }
  db.Close();
}

void BM_Append(benchmark::State& state) {
  for (auto _ : state) {
    Scratch s;
    PosixFileSystem fs(s.dir);
    Failures failures;
    TableStore db(fs, failures);
    MakeTable(db);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

struct Fixture {
  Scratch s;
  PosixFileSystem fs{s.dir};
  Failures failures;
  TableStore db{fs, failures};
  Fixture() { MakeTable(db); }
};

Fixture& Shared() {
  static Fixture f;
  return f;
}

void BM_SequentialWalk(benchmark::State& state) {
  TableStore& db = Shared().db;
  for (auto _ : state) {
    db.Use("cr");
    Column cr = db.Col("cr");
    size_t bytes = 0;
    for (; !db.Eof(); db.Skip()) bytes += RTrim(db.Raw(cr)).size();
    benchmark::DoNotOptimize(bytes);
    db.Close();
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_IndexBuild(benchmark::State& state) {
  TableStore& db = Shared().db;
  for (auto _ : state) {
    db.Use("cr");
    db.IndexOn("cr", "cr");
    db.Close();
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_Seek(benchmark::State& state) {
  TableStore& db = Shared().db;
  db.Use("cr");
  db.IndexOn("cr", "cr");
  std::mt19937 rng(1);
  long found = 0;
  for (auto _ : state) {
    db.Seek(Reference(rng() % kRows + 1));
    found += db.Found();
  }
  db.Close();
  state.counters["found"] = static_cast<double>(found);
}

BENCHMARK(BM_Append)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SequentialWalk)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IndexBuild)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_Seek)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace bib

BENCHMARK_MAIN();
