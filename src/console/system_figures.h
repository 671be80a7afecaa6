// What the platform tells the console: the two figures of the memory line,
// and the wait of a pause that a key press (or the end of standard input)
// cuts short.
#pragma once

#include <cstdint>
#include <optional>

// Bytes of memory the system reports available to the process, asked once
// per process.
int64_t freeMemoryBytes();

// Bytes of stack space not yet used: the stack limit (asked once per
// process) minus what is in use.
int64_t freeStackBytes();

// Figures put in place of the platform's (tests show the memory line with
// figures of any size); nullopt brings back the platform's.
struct MemoryFigures {
  int64_t freeMemory = 0;
  int64_t freeStack = 0;
};
void fixMemoryFigures(std::optional<MemoryFigures> figures);

// Records where the stack starts; called first thing in main.
void markStackBase(const void* base);

// Waits the seconds, or until standard input has something to read: a key
// on a terminal (read in non-canonical, no-echo mode and consumed), data or
// the end of input otherwise. An open pipe without data waits the full time.
void waitForKeyOrTimeout(int seconds);

// Puts back the terminal mode a pause changed; safe to call from a signal
// handler.
void restoreTerminalModeAfterSignal();
