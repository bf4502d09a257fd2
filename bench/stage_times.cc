// stage_times: a batch run of the program in the current folder, as
// `bibcouple` runs it with the same options (--threshold T [--pairs]
// [--author-key K] ...), that prints the time of each stage on standard
// error, so that a profile starts from figures:
//
//   stage                   wall s   stage cpu s   writers cpu s
//   import                   ...
//   threshold and columns    ...
//   counting                 ...
//   pairs                    ...      (the pairs form)
//   writing                           (the threads writing pairs.dbf and
//                                      coupling.net behind the pairs stage)
//   cosine                   ...      (the matrix form)
//   whole run                ...
//
// "stage cpu" is the CPU time of the thread that runs the stages, "writers
// cpu" that of every other thread of the process meanwhile: the table
// store's writers, which copy the pairs form's files into the kernel while
// the stage computes. The wall time of the pairs stage covers both.
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "driver/command_line.h"
#include "driver/console/screen_console.h"
#include "driver/front_end.h"
#include "driver/main_routine.h"
#include "stage/exit_status.h"
#include "stage/run_context.h"
#include "tablestore/failure.h"
#include "tablestore/file_system.h"
#include "tablestore/table_store.h"

namespace bib {
namespace {

double Clock(clockid_t id) {
  timespec t{};
  clock_gettime(id, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct Times {
  double wall = 0, stage_cpu = 0, writers_cpu = 0;
};

class Stopwatch {
 public:
  Stopwatch()
      : wall_(std::chrono::steady_clock::now()),
        thread_(Clock(CLOCK_THREAD_CPUTIME_ID)),
        process_(Clock(CLOCK_PROCESS_CPUTIME_ID)) {}
  Times Elapsed() const {
    Times t;
    t.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_).count();
    t.stage_cpu = Clock(CLOCK_THREAD_CPUTIME_ID) - thread_;
    // Never below 0: the two clocks tick apart by a few microseconds.
    t.writers_cpu = std::max(0.0, Clock(CLOCK_PROCESS_CPUTIME_ID) - process_ - t.stage_cpu);
    return t;
  }

 private:
  std::chrono::steady_clock::time_point wall_;
  double thread_, process_;
};

struct Row {
  std::string stage;
  Times times;
};

// Runs `stage` and keeps its times under `name`.
template <typename Result, typename Stage, typename... Args>
Result Timed(std::vector<Row>& rows, const char* name, const Stage& stage, Args&&... args) {
  Stopwatch watch;
  if constexpr (std::is_void_v<Result>) {
    stage(std::forward<Args>(args)...);
    rows.push_back({name, watch.Elapsed()});
  } else {
    Result r = stage(std::forward<Args>(args)...);
    rows.push_back({name, watch.Elapsed()});
    return r;
  }
}

int Main(int argc, char** argv) {
  const CommandLine cl = ParseCommandLine(argc, argv);
  if (cl.action != CommandLine::Action::kRun || !cl.settings.batch) {
    std::fputs("usage: stage_times --threshold T [--pairs] [other options of a batch run]\n",
               stderr);
    return 2;
  }
  std::FILE* quiet = std::fopen("/dev/null", "w");
  std::unique_ptr<FrontEnd> front = MakeBatchFrontEnd(quiet, nullptr);
  PosixFileSystem fs(".");
  ScreenConsole console(front->keys(), front->display());
  console.set_unanswered(cl.on_failure);
  Failures failures(&console);
  TableStore db(fs, failures);
  db.out().set_screen(&console);
  console.set_channels(&db.out());
  RunContext ctx{db, console, cl.settings};

  std::vector<Row> rows;
  const Stages real;
  Stages timed;
  timed.import = [&](RunContext& c) { Timed<void>(rows, "import", real.import, c); };
  timed.matrix_columns = [&](RunContext& c, const ReferenceThreshold& t) {
    return Timed<long>(rows, "threshold and columns", real.matrix_columns, c, t);
  };
  timed.matrix_count = [&](RunContext& c) {
    return Timed<ReferenceCounts>(rows, "counting", real.matrix_count, c);
  };
  timed.cosine = [&](RunContext& c, const ReferenceCounts& counts) {
    Timed<void>(rows, "cosine", real.cosine, c, counts);
  };
  timed.pairs_count = [&](RunContext& c) {
    return Timed<AuthorCounts>(rows, "counting", real.pairs_count, c);
  };
  timed.pairs = [&](RunContext& c, const AuthorCounts& counts) {
    const long long pairs = Timed<long long>(rows, "pairs", real.pairs, c, counts);
    // The writers' share of the stage on a row of its own.
    Row writing{"writing", {}};
    std::swap(writing.times.writers_cpu, rows.back().times.writers_cpu);
    rows.push_back(writing);
    return pairs;
  };

  Stopwatch whole;
  std::string quit_text;
  const int code = ExitCode(RunProgram(ctx, timed, &quit_text, nullptr));
  rows.push_back({"whole run", whole.Elapsed()});
  failures.set_quitting();
  front->Finish(console.screen());
  std::fclose(quiet);

  std::fprintf(stderr, "%-22s %9s %13s %15s\n", "stage", "wall s", "stage cpu s", "writers cpu s");
  auto figure = [](double v, bool shown) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", v);
    return shown ? std::string(text) : std::string();
  };
  for (const Row& r : rows) {
    const bool writing = r.stage == "writing";
    std::fprintf(stderr, "%-22s %9s %13s %15s\n", r.stage.c_str(),
                 figure(r.times.wall, !writing).c_str(),
                 figure(r.times.stage_cpu, !writing).c_str(),
                 figure(r.times.writers_cpu, writing || r.stage == "whole run").c_str());
  }
  std::fprintf(stderr, "%s", quit_text.c_str());
  return code;
}

}  // namespace
}  // namespace bib

int main(int argc, char** argv) { return bib::Main(argc, argv); }
