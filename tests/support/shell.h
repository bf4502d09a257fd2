// Running other programs from a test: a shell command's output and status.
#ifndef BIBCOUPLE_TESTS_SUPPORT_SHELL_H_
#define BIBCOUPLE_TESTS_SUPPORT_SHELL_H_

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace bib::testing {

struct Shell {
  int status = -1;
  std::string out;
};

// Runs `command` with /bin/sh; standard output is returned, standard error
// goes to the test's log.
inline Shell RunShell(const std::string& command) {
  Shell r;
  if (FILE* p = ::popen(command.c_str(), "r")) {
    char buf[65536];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) r.out.append(buf, n);
    int status = ::pclose(p);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  return r;
}

// `s` as one shell word.
inline std::string Quoted(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

inline bool Have(const std::string& command) {
  return RunShell(command + " >/dev/null 2>&1").status == 0;
}

}  // namespace bib::testing

#endif  // BIBCOUPLE_TESTS_SUPPORT_SHELL_H_
