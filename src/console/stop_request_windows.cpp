// A request to stop the run on Windows: Ctrl-C, Ctrl-Break, a closed
// console window, a logoff or shutdown reach the process as console control
// events, not signals. The first records the request, under the number of
// the signal that means the same on Linux (SIGINT for Ctrl-C, SIGTERM for
// the rest), and the run finishes the message in hand; a second calls the
// second handler (which puts the console window back) and lets the system
// end the process. A closed window, a logoff or a shutdown give the process
// a few seconds only: the run stops at once on them.
#include "console/stop_request.h"

#include <windows.h>

#include <csignal>

namespace {

volatile LONG requestedBy = 0;
volatile bool handlersInstalled = false;
void (*secondHandler)(int) = nullptr;

BOOL WINAPI onControlEvent(DWORD event) {
  int signalNumber = event == CTRL_C_EVENT ? SIGINT : SIGTERM;
  bool interactive = event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
  if (interactive && InterlockedCompareExchange(&requestedBy, signalNumber, 0) == 0) return TRUE;
  if (secondHandler != nullptr) secondHandler(signalNumber);
  return FALSE;
}

}  // namespace

void installStopHandlers(void (*secondSignal)(int)) {
  secondHandler = secondSignal;
  handlersInstalled = true;
  SetConsoleCtrlHandler(onControlEvent, TRUE);
}

int stopSignal() { return requestedBy; }

bool stopWouldOnlyBeRecorded() { return handlersInstalled && requestedBy == 0; }

void clearStopRequest() { requestedBy = 0; }
