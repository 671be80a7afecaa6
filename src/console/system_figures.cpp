#include "console/system_figures.h"

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>

namespace {

const char* stackBase = nullptr;

// The terminal's mode while a pause has it in non-canonical, no-echo mode,
// so that a signal ending the program can put it back.
termios terminalModeBeforePause{};
volatile sig_atomic_t pauseChangedTerminal = 0;
std::optional<MemoryFigures> fixedFigures;

// MemAvailable from /proc/meminfo, in bytes; the free pages when it is missing.
int64_t systemAvailableMemory() {
  if (FILE* meminfo = std::fopen("/proc/meminfo", "r")) {
    char line[256];
    long long kib = -1;
    while (std::fgets(line, sizeof line, meminfo))
      if (std::sscanf(line, "MemAvailable: %lld kB", &kib) == 1) break;
    std::fclose(meminfo);
    if (kib >= 0) return kib * 1024;
  }
  return static_cast<int64_t>(sysconf(_SC_AVPHYS_PAGES)) * sysconf(_SC_PAGESIZE);
}

}  // namespace

void markStackBase(const void* base) { stackBase = static_cast<const char*>(base); }

void fixMemoryFigures(std::optional<MemoryFigures> figures) { fixedFigures = figures; }

// The available memory and the stack limit are asked of the system once per
// process: the memory line is drawn for every message, and a figure that
// is only shown need not cost system calls each time.
int64_t freeMemoryBytes() {
  if (fixedFigures) return fixedFigures->freeMemory;
  static const int64_t available = [] {
    int64_t bytes = systemAvailableMemory();
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        static_cast<int64_t>(limit.rlim_cur) < bytes)
      bytes = static_cast<int64_t>(limit.rlim_cur);
    return bytes;
  }();
  return available;
}

int64_t freeStackBytes() {
  if (fixedFigures) return fixedFigures->freeStack;
  static const int64_t size = [] {
    rlimit limit{};
    int64_t bytes = 8 * 1024 * 1024;  // the usual default when the limit is unlimited
    if (getrlimit(RLIMIT_STACK, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
      bytes = static_cast<int64_t>(limit.rlim_cur);
    return bytes;
  }();
  char here = 0;
  const char* top = stackBase ? stackBase : &here;
  int64_t used = top > &here ? top - &here : &here - top;
  return size > used ? size - used : 0;
}

void waitForKeyOrTimeout(int seconds) {
  using Clock = std::chrono::steady_clock;
  bool terminal = isatty(STDIN_FILENO);
  termios& saved = terminalModeBeforePause;
  if (terminal && tcgetattr(STDIN_FILENO, &saved) == 0) {
    pauseChangedTerminal = 1;
    termios raw = saved;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  } else {
    terminal = false;
  }
  auto deadline = Clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) break;
    pollfd input{STDIN_FILENO, POLLIN, 0};
    int ready = poll(&input, 1, static_cast<int>(left));
    if (ready < 0) continue;  // interrupted: wait on for the rest
    if (ready == 0) break;
    if (terminal && (input.revents & POLLIN)) {
      char key;
      [[maybe_unused]] ssize_t n = read(STDIN_FILENO, &key, 1);
    }
    break;  // a key, data, the end of input, or no standard input at all
  }
  if (terminal) tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  pauseChangedTerminal = 0;
}

void restoreTerminalModeAfterSignal() {
  if (pauseChangedTerminal) tcsetattr(STDIN_FILENO, TCSANOW, &terminalModeBeforePause);
}
