// Preloaded (LD_PRELOAD) by the export's tests: as the export makes its
// partial output (".NAME.partial-XXXXXX", by mkstemp or mkdtemp), the
// program sends itself the signal BIB_STOP_SIGNAL names, so a test
// interrupts an export at that event, never after a guessed time. Without
// BIB_STOP_SIGNAL it only passes on.
#include <dlfcn.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

namespace {

void StopIfPartial(const char* made) {
  const char* signal = std::getenv("BIB_STOP_SIGNAL");
  if (made && signal && std::strstr(made, ".partial-")) std::raise(std::atoi(signal));
}

}  // namespace

extern "C" int mkstemp(char* pattern) {
  static const auto real = reinterpret_cast<int (*)(char*)>(dlsym(RTLD_NEXT, "mkstemp"));
  const int fd = real(pattern);
  if (fd >= 0) StopIfPartial(pattern);
  return fd;
}

extern "C" char* mkdtemp(char* pattern) {
  static const auto real = reinterpret_cast<char* (*)(char*)>(dlsym(RTLD_NEXT, "mkdtemp"));
  char* made = real(pattern);
  StopIfPartial(made);
  return made;
}
