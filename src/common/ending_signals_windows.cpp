// Ending signals of the Windows build: console control events. Windows
// calls the handlers of a process last installed first, so the clean-up,
// installed after the console's own handler, runs before it; returning
// FALSE passes the event on, and in the end to the system, which ends the
// process. A process started with Ctrl-C switched off (as "start /b" does)
// keeps ignoring it.
#include "common/ending_signals.h"

#include <windows.h>

namespace {

void (*cleanUpAction)() = nullptr;

BOOL WINAPI onControlEvent(DWORD) {
  if (cleanUpAction != nullptr) cleanUpAction();
  return FALSE;
}

}  // namespace

void callBeforeEndingSignals(void (*cleanUp)()) {
  if (cleanUpAction != nullptr) return;
  cleanUpAction = cleanUp;
  SetConsoleCtrlHandler(onControlEvent, TRUE);
}

void removeFileInSignalHandler(const char* path) { DeleteFileA(path); }
