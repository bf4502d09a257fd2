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
#include "driver/main_routine.h"
#include "driver/stop_signals.h"
#include "map/coupling_source.h"
#include "map/make_map.h"
#include "map/map_page.h"

#ifndef BIBCOUPLE_VERSION
#error "BIBCOUPLE_VERSION is set by the build (project version in CMakeLists.txt)"
#endif

namespace bib {

namespace {

std::string CurrentFolder() {
  std::string path(4096, '\0');
  if (::getcwd(path.data(), path.size()) == nullptr) return ".";
  path.resize(std::strlen(path.c_str()));
  return path;
}

std::optional<double> NumberOf(std::string_view text) {
  double v = 0;
  auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  if (r.ec != std::errc() || r.ptr != text.data() + text.size() || !std::isfinite(v))
    return std::nullopt;
  return v;
}

std::optional<unsigned long long> WholeOf(std::string_view text) {
  unsigned long long v = 0;
  auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  if (text.empty() || r.ec != std::errc() || r.ptr != text.data() + text.size())
    return std::nullopt;
  return v;
}

// The options of map, one row each: its name, and what its value sets (an
// error message when the value is bad).
struct MapOption {
  const char* name;
  std::string (*apply)(MapOptions& o, std::string_view value);
};

const MapOption kMapOptions[] = {
    {"--top",
     [](MapOptions& o, std::string_view v) -> std::string {
       std::optional<unsigned long long> n = WholeOf(v);
       if (!n || *n > 100000000) return "map --top takes a number of authors (0: all)";
       o.top = static_cast<long>(*n);
       return {};
     }},
    {"--min-strength",
     [](MapOptions& o, std::string_view v) -> std::string {
       std::optional<double> x = NumberOf(v);
       if (!x || *x < 0 || *x > 1) return "map --min-strength takes a cosine from 0 to 1";
       o.min_strength = *x;
       return {};
     }},
    {"--resolution",
     [](MapOptions& o, std::string_view v) -> std::string {
       std::optional<double> x = NumberOf(v);
       if (!x || *x <= 0 || *x > 1000)
         return "map --resolution takes a number above 0 (1: the classic modularity)";
       o.resolution = *x;
       return {};
     }},
    {"--seed",
     [](MapOptions& o, std::string_view v) -> std::string {
       std::optional<unsigned long long> s = WholeOf(v);
       if (!s) return "map --seed takes a whole number from 0";
       o.seed = *s;
       return {};
     }},
};

std::optional<MapOptions> ParseArguments(const std::vector<std::string>& args, std::string* error) {
  MapOptions options;
  for (size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    std::optional<std::string> value;
    if (size_t eq = arg.find('='); arg.starts_with("--") && eq != std::string_view::npos) {
      value = std::string(arg.substr(eq + 1));
      arg = arg.substr(0, eq);
    }
    const MapOption* option = nullptr;
    for (const MapOption& o : kMapOptions)
      if (arg == o.name) option = &o;
    if (!option) {
      *error = "map: unknown argument '" + std::string(arg) +
               "' (map [--top N] [--min-strength X] [--resolution R] [--seed S])";
      return std::nullopt;
    }
    if (!value) {
      if (i + 1 == args.size()) {
        *error = "map " + std::string(arg) + " needs a value";
        return std::nullopt;
      }
      value = args[++i];
    }
    if (std::string e = option->apply(options, *value); !e.empty()) {
      *error = e + ", not '" + *value + "'";
      return std::nullopt;
    }
  }
  return options;
}

}  // namespace

int RunMapCommand(const std::vector<std::string>& args) {
  std::string error;
  std::optional<MapOptions> options = ParseArguments(args, &error);
  if (!options) {
    PrintError(error);
    return kExitUsage;
  }
  // The map reads the analysis's tables and writes its files while no run
  // and no other map works in the folder.
  const std::string folder = CurrentFolder();
  FolderLock lock;
  if (const FolderLock::Result taken = lock.TryLock(".", FolderLock::Mode::kRun);
      taken != FolderLock::Result::kHeld) {
    PrintError("map: " + FolderLockProblem(folder, taken, lock.error()));
    return kExitUsage;
  }
  CatchStopSignals();
  MapRequest request;
  request.options = *options;
  request.creator = std::string("bibcouple ") + BIBCOUPLE_VERSION;
  request.interrupted = StopSignal;
  try {
    std::string account = MakeMap(".", request, MapPageTemplate()) + "\n";
    std::fwrite(account.data(), 1, account.size(), stdout);
    return kExitFinished;
  } catch (const MapError& e) {
    PrintError(std::string("map: ") + e.what());
    return e.exit_status;
  } catch (const std::bad_alloc&) {
    PrintError("map: out of memory; no map written");
    return kExitQuit;
  }
}

}  // namespace bib
