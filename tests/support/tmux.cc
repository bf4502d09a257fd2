/*
 * Drives a terminal through tmux command lines, each run to its end before the call returns.
 * Sending keys does not wait for the program to react, so a test follows it with one of the waits,
 * which poll fresh captures of the screen until one matches or the deadline passes. The prefix
 * built in the constructor ties these commands to one server, which the destructor kills.
 */
#include "tests/support/tmux.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <thread>

namespace bib::testing {

namespace {
int servers = 0;  // a server of its own for every terminal: one shutting down is never reused
}

// The process id keeps test processes apart and the counter keeps terminals within one apart: the
// second terminal of process 1234 gets a socket name ending in 1234-2.
Tmux::Tmux(const std::string& dir)
    : prefix_("tmux -f /dev/null -L bibcouple-test-" + std::to_string(::getpid()) + "-" +
              std::to_string(++servers) + " ") {
  Command("new-session -d -x 80 -y 25 -s run -n shell -c '" + dir + "' \"env PS1='$ ' sh\"");
  Command("set-option -w -t run automatic-rename off");
  Command("set-option -w -t run allow-rename on");
}

Tmux::~Tmux() { Command("kill-server"); }

bool Tmux::Available() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

// With -l, a text such as "Enter" is typed as letters, not pressed as a key. The text must hold no
// single quote, which would end the shell word.
void Tmux::Type(const std::string& text) { Command("send-keys -t run -l '" + text + "'"); }

void Tmux::Press(const std::string& key) { Command("send-keys -t run " + key); }

void Tmux::Run(const std::string& command) {
  Type(command);
  Press("Enter");
}

std::vector<std::string> Tmux::Screen() {
  std::vector<std::string> rows;
  std::istringstream in(Capture());
  for (std::string line; std::getline(in, line);) rows.push_back(line);
  // Padding to 25 rows keeps s[row] in WaitForRow valid for rows 0 to 24, even when a capture
  // returns less.
  rows.resize(25);
  return rows;
}

std::string Tmux::Capture(bool attributes) {
  return Command(std::string("capture-pane -p ") + (attributes ? "-e " : "") + "-t run");
}

std::string Tmux::Format(const std::string& format) {
  std::string v = Command("display -p -t run '" + format + "'");
  while (!v.empty() && v.back() == '\n') v.pop_back();
  return v;
}

bool Tmux::WaitFor(const std::function<bool(const std::vector<std::string>&)>& ready) {
  // Ten minutes is a hang, not a slow machine.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(10);
  while (std::chrono::steady_clock::now() < deadline) {
    if (ready(Screen())) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return false;
}

bool Tmux::WaitForRow(int row, const std::string& text) {
  return WaitFor([&](const auto& s) { return s[row] == text; });
}

bool Tmux::WaitForLine(const std::string& text) {
  return WaitFor([&](const auto& s) {
    for (const auto& line : s)
      if (line == text) return true;
    return false;
  });
}

bool Tmux::WaitForText(const std::string& text) {
  return WaitFor([&](const auto& s) {
    for (const auto& line : s)
      if (line.find(text) != std::string::npos) return true;
    return false;
  });
}

std::string Tmux::Command(const std::string& args) {
  std::string out;
  if (FILE* p = ::popen((prefix_ + args + " 2>&1").c_str(), "r")) {
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    ::pclose(p);
  }
  return out;
}

}  // namespace bib::testing
