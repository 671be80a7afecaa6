/*
 * Stores the first stop signal's number for the run to poll; that signal's handler also rearms the
 * signals, so the next goes to the second handler.
 */
#include "console/stop_request.h"

#include <signal.h>

#include <csignal>

namespace {

volatile std::sig_atomic_t requestedBy = 0;
volatile bool handlersInstalled = false;
void (*secondHandler)(int) = nullptr;

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

void setHandler(int signalNumber, void (*handler)(int)) {
  struct sigaction action = {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;  // file operations in progress go on
  ::sigaction(signalNumber, &action, nullptr);
}

void onStopSignal(int signalNumber) {
  requestedBy = signalNumber;
  // All four change together, so SIGTERM after SIGINT also counts as the second signal.
  for (int stop : kStopSignals) setHandler(stop, secondHandler ? secondHandler : SIG_DFL);
}

}  // namespace

void installStopHandlers(void (*secondSignal)(int)) {
  // Set before the handlers go in, because a signal may arrive immediately afterwards.
  secondHandler = secondSignal;
  handlersInstalled = true;
  for (int stop : kStopSignals) setHandler(stop, onStopSignal);
}

int stopSignal() { return requestedBy; }

bool stopWouldOnlyBeRecorded() { return handlersInstalled && requestedBy == 0; }

void clearStopRequest() { requestedBy = 0; }
