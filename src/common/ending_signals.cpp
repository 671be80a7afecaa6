// Ending signals through sigaction, chained to the handlers already in
// place. The Windows build has its own (ending_signals_windows.cpp).
#include "common/ending_signals.h"

#include <signal.h>
#include <unistd.h>

#include <iterator>

namespace {

void (*cleanUpAction)() = nullptr;

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction previousActions[std::size(kEndingSignals)];

// Chains to a handler already in place (the terminal's restore, which
// ends with the signal's default action), so that both run: the clean-up
// first.
void onEndingSignal(int signalNumber) {
  if (cleanUpAction != nullptr) cleanUpAction();
  size_t which = 0;
  while (which + 1 < std::size(kEndingSignals) && kEndingSignals[which] != signalNumber) ++which;
  const struct sigaction& previous = previousActions[which];
  bool chained = (previous.sa_flags & SA_SIGINFO) == 0 && previous.sa_handler != SIG_DFL &&
                 previous.sa_handler != SIG_IGN && previous.sa_handler != onEndingSignal;
  if (chained) {
    previous.sa_handler(signalNumber);
    return;
  }
  ::signal(signalNumber, SIG_DFL);
  ::raise(signalNumber);
}

}  // namespace

void callBeforeEndingSignals(void (*cleanUp)()) {
  if (cleanUpAction != nullptr) return;
  cleanUpAction = cleanUp;
  struct sigaction action {};
  action.sa_handler = onEndingSignal;
  sigemptyset(&action.sa_mask);
  for (int signalNumber : kEndingSignals) sigaddset(&action.sa_mask, signalNumber);
  for (size_t i = 0; i < std::size(kEndingSignals); ++i) {
    ::sigaction(kEndingSignals[i], &action, &previousActions[i]);
    // A signal the program was started to ignore (nohup) stays ignored.
    if ((previousActions[i].sa_flags & SA_SIGINFO) == 0 && previousActions[i].sa_handler == SIG_IGN)
      ::sigaction(kEndingSignals[i], &previousActions[i], nullptr);
  }
}

void removeFileInSignalHandler(const char* path) { ::unlink(path); }
