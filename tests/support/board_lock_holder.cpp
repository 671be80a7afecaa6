// A run that dies while it holds the board, for the tests of what the next
// run clears away: takes the board lock in the current directory and the
// busy flags named on its command line, then waits to be killed. Exit
// status 1 when it cannot take them.
#include <chrono>
#include <thread>

#include "board/board_lock.h"
#include "outbound/busy_flags.h"

int main(int argc, char** argv) {
  if (!takeBoardLock()) return 1;
  for (int i = 1; i < argc; ++i)
    if (!holdNodeFlag(argv[i])) return 1;
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}
