// What happens when the program is ended from outside: on Linux SIGINT,
// SIGTERM and SIGHUP; on Windows Ctrl-C, Ctrl-Break, a closed console
// window, a logoff or a shutdown. The one place where either build catches
// them for work that must be undone before the program dies (the busy
// flags it holds).
#pragma once

// Calls cleanUp when such a signal comes, then lets the program end as it
// would have (through a handler that was in place before, such as the
// terminal's restore, or the signal's default action). A signal the program
// was started to ignore (nohup) stays ignored. Installed once; later calls
// do nothing. cleanUp runs inside a signal handler: it may only remove
// files, through removeFileInSignalHandler.
void callBeforeEndingSignals(void (*cleanUp)());

// Removes a file by name from cleanUp, with no allocation and no failure.
void removeFileInSignalHandler(const char* path);
