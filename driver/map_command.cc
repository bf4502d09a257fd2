/*
 * Parses the arguments of the map subcommand into a MapArgs, then makes the map of the current
 * folder. The flag table pairs each option with a small function that checks its value and stores
 * it, so a bad value is refused before the folder is touched. RunMapCommand then takes the folder
 * lock, starts catching stop signals and hands a MapRequest to MakeMap, in that order. Failures
 * come back as exceptions and leave as an error line and an exit status.
 */
#include "driver/map_command.h"

#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>

#include "driver/command_line.h"
#include "driver/folder_lock.h"
#include "driver/options.h"
#include "driver/stop_signals.h"
#include "map/coupling_source.h"
#include "map/make_map.h"
#include "map/map_page.h"

#ifndef BIBCOUPLE_VERSION
#error "BIBCOUPLE_VERSION is set by the build (project version in CMakeLists.txt)"
#endif

namespace bib {

namespace {

// The whole text must be one finite number: "0.5x" stops short of the end and is refused. The
// isfinite test is needed because from_chars also reads "inf" and "nan".
std::optional<double> NumberOf(std::string_view text) {
  double v = 0;
  auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  if (r.ec != std::errc() || r.ptr != text.data() + text.size() || !std::isfinite(v))
    return std::nullopt;
  return v;
}

// Digits only: "-1", "+5" and "2.5" give nullopt, and so does a value too large for the type.
std::optional<unsigned long long> WholeOf(std::string_view text) {
  unsigned long long v = 0;
  auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  if (text.empty() || r.ec != std::errc() || r.ptr != text.data() + text.size())
    return std::nullopt;
  return v;
}

const Flag<MapArgs> kMapFlags[] = {
    {"--top", nullptr, "N", "the N authors with the largest total link strength (0: all)",
     [](MapArgs& a, std::string_view v) -> Applied {
       std::optional<unsigned long long> n = WholeOf(v);
       // The upper bound keeps the cast to long below lossless even where long has 32 bits.
       if (!n || *n > 100000000)
         return "map --top takes a number of authors (0: all), not " + Quoted(v);
       a.options.top = static_cast<long>(*n);
       return {};
     }},
    {"--min-strength", nullptr, "X", "links of cosine X or more",
     [](MapArgs& a, std::string_view v) -> Applied {
       std::optional<double> x = NumberOf(v);
       if (!x || *x < 0 || *x > 1)
         return "map --min-strength takes a cosine from 0 to 1, not " + Quoted(v);
       a.options.min_strength = *x;
       return {};
     }},
    {"--resolution", nullptr, "R", "the resolution of the Leiden clusters",
     [](MapArgs& a, std::string_view v) -> Applied {
       std::optional<double> x = NumberOf(v);
       // Zero is refused here, while --min-strength accepts both its ends, 0 and 1.
       if (!x || *x <= 0 || *x > 1000)
         return "map --resolution takes a number above 0 (1: the classic modularity), not " +
                Quoted(v);
       a.options.resolution = *x;
       return {};
     }},
    {"--seed", nullptr, "S", "the seed of the layout",
     [](MapArgs& a, std::string_view v) -> Applied {
       std::optional<unsigned long long> s = WholeOf(v);
       if (!s) return "map --seed takes a whole number from 0, not " + Quoted(v);
       a.options.seed = *s;
       return {};
     }},
    {"--help", "-h", nullptr, "the usage text",
     [](MapArgs& a, std::string_view) -> Applied {
       a.help = true;
       return Applied::Stop();
     }},
};

}  // namespace

// Returns the error text, empty when the arguments are good. The map takes no positional
// arguments, so the fallback turns each one into an error.
std::string ParseMapArgs(const std::vector<std::string>& args, MapArgs& a) {
  return ParseArgs(
             kMapFlags, args, a,
             [](const std::string& arg) { return Applied("unexpected argument " + Quoted(arg)); })
      .error;
}

ExitStatus RunMapCommand(const std::vector<std::string>& args) {
  MapArgs a;
  if (std::string error = ParseMapArgs(args, a); !error.empty())
    return SubcommandUsageError("map", error);
  if (a.help) {
    std::fputs(UsageText().c_str(), stdout);
    return ExitStatus::kFinished;
  }
  // The map reads the analysis's tables and writes its files while no run
  // and no other map works in the folder.
  const std::string folder = CurrentFolder();
  // Declared outside the try block, so it outlives MakeMap and the handlers below.
  FolderLock lock;
  if (const FolderLock::Result taken = lock.TryLock(".", FolderLock::Mode::kRun);
      taken != FolderLock::Result::kHeld) {
    PrintError("map: " + FolderLockProblem(folder, taken, lock.error()));
    return ExitStatus::kUsage;
  }
  CatchStopSignals();
  MapRequest request;
  request.options = a.options;
  request.creator = std::string("bibcouple ") + BIBCOUPLE_VERSION;
  request.shown_folder = folder;
  // The function itself is passed, not its result, so that a signal arriving during the work can
  // still be seen.
  request.interrupted = StopSignal;
  try {
    std::string account = MakeMap(".", request, MapPageTemplate()) + "\n";
    // A failed write needs no test here: main checks stdout at the end and turns kFinished into
    // kQuit.
    std::fwrite(account.data(), 1, account.size(), stdout);
    return ExitStatus::kFinished;
  } catch (const MapError& e) {
    PrintError(std::string("map: ") + e.what());
    return StatusOf(e.failure, e.signal);
  } catch (const std::bad_alloc&) {
    PrintError("map: out of memory while making the map of " + folder + "; no map written");
    return ExitStatus::kQuit;
  }
}

}  // namespace bib
