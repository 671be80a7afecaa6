// A request to stop the run from outside: Ctrl-C, a hang-up, a kill. The
// first such signal only records the request; the run finishes the message
// in hand (its packet and its mark), writes the log, and ends abnormally,
// so that every exported message is in the log and the rest waits for the
// next run. A second signal ends the program at once.
#pragma once

// Installs the handlers for SIGINT, SIGTERM, SIGHUP and SIGQUIT. The second
// signal of the run goes to secondSignal (SIG_DFL when null), which may
// restore the terminal before the program dies.
void installStopHandlers(void (*secondSignal)(int) = nullptr);

// The number of the signal that asked the run to stop, 0 while none did.
int stopSignal();

// True while a stop signal would only be recorded: the stop handlers are in
// place and no stop was asked yet. What must be undone before the program
// dies (the busy flags) is then left to the run's own end.
bool stopWouldOnlyBeRecorded();

// Forgets a request (tests run many runs in one process).
void clearStopRequest();
