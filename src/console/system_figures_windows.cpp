// What Windows tells the console: the memory line's figures from the memory
// status and the thread's stack limits, and a pause that a key press in the
// console window (or data, or the end of redirected input) cuts short. The
// Linux build's forms are in system_figures.cpp.
#include "console/system_figures.h"

#include <windows.h>

#include <chrono>

namespace {

std::optional<MemoryFigures> fixedFigures;

// The console input's mode while a pause has switched off line input and
// echo, so that Ctrl-C ending the program can put it back.
HANDLE pausedInput = INVALID_HANDLE_VALUE;
DWORD inputModeBeforePause = 0;
volatile LONG pauseChangedInput = 0;

// True when a key went down among the console's waiting input events; every
// event read is consumed, as a terminal's key is.
bool keyPressedAmong(HANDLE input) {
  INPUT_RECORD records[32];
  DWORD count = 0;
  if (!ReadConsoleInputA(input, records, 32, &count)) return true;  // no console to wait on after all
  for (DWORD i = 0; i < count; ++i)
    if (records[i].EventType == KEY_EVENT && records[i].Event.KeyEvent.bKeyDown) return true;
  return false;
}

void waitOnConsole(HANDLE input, std::chrono::steady_clock::time_point deadline) {
  using Clock = std::chrono::steady_clock;
  if (GetConsoleMode(input, &inputModeBeforePause)) {
    pausedInput = input;
    pauseChangedInput = 1;
    SetConsoleMode(input, inputModeBeforePause & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT));
  }
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) break;
    if (WaitForSingleObject(input, static_cast<DWORD>(left)) != WAIT_OBJECT_0) break;
    if (keyPressedAmong(input)) break;  // focus and mouse events wait on
  }
  if (pauseChangedInput) SetConsoleMode(input, inputModeBeforePause);
  pauseChangedInput = 0;
}

// A pipe has no event for "data arrived": it is looked at every 50 ms until
// data or the writer's end comes.
void waitOnPipe(HANDLE input, std::chrono::steady_clock::time_point deadline) {
  using Clock = std::chrono::steady_clock;
  while (Clock::now() < deadline) {
    DWORD waiting = 0;
    if (!PeekNamedPipe(input, nullptr, 0, nullptr, &waiting, nullptr) || waiting > 0) return;
    Sleep(50);
  }
}

}  // namespace

void markStackBase(const void*) {}

void fixMemoryFigures(std::optional<MemoryFigures> figures) { fixedFigures = figures; }

int64_t freeMemoryBytes() {
  if (fixedFigures) return fixedFigures->freeMemory;
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  if (!GlobalMemoryStatusEx(&status)) return 0;
  return static_cast<int64_t>(status.ullAvailPhys);
}

// The thread's stack runs down from its high limit to its low limit; what
// lies between here and the low limit is not yet used.
int64_t freeStackBytes() {
  if (fixedFigures) return fixedFigures->freeStack;
  ULONG_PTR low = 0, high = 0;
  GetCurrentThreadStackLimits(&low, &high);
  char here = 0;
  auto position = reinterpret_cast<ULONG_PTR>(&here);
  return position > low ? static_cast<int64_t>(position - low) : 0;
}

void waitForKeyOrTimeout(int seconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  if (input == nullptr || input == INVALID_HANDLE_VALUE) return;  // no standard input at all
  DWORD mode = 0;
  if (GetConsoleMode(input, &mode)) return waitOnConsole(input, deadline);
  if (GetFileType(input) == FILE_TYPE_PIPE) return waitOnPipe(input, deadline);
  // A file or a device such as NUL: data or the end of input is there at once.
}

void restoreTerminalModeAfterSignal() {
  if (pauseChangedInput) SetConsoleMode(pausedInput, inputModeBeforePause);
}
