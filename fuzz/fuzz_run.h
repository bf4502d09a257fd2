// What the fuzz targets share: a scratch folder in memory-backed storage,
// emptied before every input, and a console that never waits. Keys come
// from a fixed script and then run out; every failure box is answered
// Default where the failure allows it, so a run goes on as far as it can,
// and Quit otherwise (the run then ends as the program ends it).
#ifndef BIBCOUPLE_FUZZ_FUZZ_RUN_H_
#define BIBCOUPLE_FUZZ_FUZZ_RUN_H_

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "driver/console/screen_console.h"
#include "stage/run_context.h"
#include "tablestore/failure.h"
#include "tablestore/file_system.h"
#include "tablestore/table_store.h"
#include "tablestore/text_rules.h"

namespace bib::fuzz {

// One folder for the whole fuzzing process, under /dev/shm when it exists.
class ScratchFolder {
 public:
  ScratchFolder() {
    const char* base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string pattern = std::string(base) + "/bibcouple-fuzz-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  ~ScratchFolder() {
    Empty();
    ::rmdir(path_.c_str());
  }
  const std::string& path() const { return path_; }

  // Removes every file and folder the last run left.
  void Empty() { EmptyFolder(path_); }

 private:
  static void EmptyFolder(const std::string& path) {
    if (DIR* d = ::opendir(path.c_str())) {
      while (struct dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        const std::string inner = path + "/" + name;
        if (e->d_type == DT_DIR) {
          EmptyFolder(inner);
          ::rmdir(inner.c_str());
        } else {
          ::unlink(inner.c_str());
        }
      }
      ::closedir(d);
    }
  }

  std::string path_;
};

class ScriptKeys : public KeySource {
 public:
  explicit ScriptKeys(std::string_view script) {
    for (unsigned char c : script) keys_.push_back(ScriptKey(c));
  }
  std::optional<int> NextKey() override {
    if (keys_.empty()) return std::nullopt;
    int k = keys_.front();
    keys_.pop_front();
    return k;
  }

 private:
  std::deque<int> keys_;
};

class DefaultingConsole : public ScreenConsole {
 public:
  explicit DefaultingConsole(KeySource& keys) : ScreenConsole(keys) {}
  Choice Ask(const StoreError&, Choices allowed) override {
    return allowed.use_default ? Choice::kDefault : Choice::kQuit;
  }
};

// The program's parts wired as main() wires them, over the scratch folder.
struct Run {
  explicit Run(const std::string& dir, std::string_view keys = {})
      : fs(dir), keys(keys), console(this->keys) {
    db.out().set_screen(&console);
    console.set_channels(&db.out());
  }

  // Runs `body`; a Quit ends it as it ends the program: every open table
  // and capture file closed without further questions.
  template <typename Body>
  void Guarded(Body body) {
    try {
      body();
    } catch (const QuitRun&) {
      failures.set_quitting();
      db.ResetStage();
    }
  }

  PosixFileSystem fs;
  ScriptKeys keys;
  DefaultingConsole console;
  Failures failures{&console};
  TableStore db{fs, failures};
  RunContext ctx{db, console};
};

}  // namespace bib::fuzz

#endif  // BIBCOUPLE_FUZZ_FUZZ_RUN_H_
