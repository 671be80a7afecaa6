// What a killed run left beside the mailer, cleared away by the next holder
// of the board lock.
#include "runner/killed_run_files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "board/board_lock.h"
#include "outbound/busy_flags.h"
#include "support/board.h"
#include "support/held_board.h"
#include "support/tools.h"

namespace {

using KilledRunFiles = HeldBoardTest;

// A run killed with SIGKILL leaves its flags; the next holder of the board
// lock clears away those it listed (even of nodes it has no mail for),
// leaves a flag that a mailer has made at a listed name since, and drops
// that one from the list: it is not the board's to clear away.
TEST_F(KilledRunFiles, FlagsOfAKilledRunAreClearedByTheNextRun) {
  releaseBoardLock();
  StartedProgram run({BOARD_LOCK_HOLDER, "OUT/00ea000a.bsy", "OUT/00ea000b.bsy"});
  ASSERT_TRUE(run.started());
  for (int wait = 0; wait < 10000 && !board.exists("OUT/00ea000b.bsy"); ++wait)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_FALSE(takeBoardLock());  // the run holds the board
  run.kill();
  ASSERT_TRUE(takeBoardLock());  // the system let go of the killed run's lock
  board.writeFile("OUT/00ea000b.bsy", "1\n");  // binkd took the node meanwhile
  clearAwayNotedRunFiles();
  EXPECT_FALSE(board.exists("OUT/00ea000a.bsy"));
  EXPECT_EQ(board.readFile("OUT/00ea000b.bsy"), "1\n");
  EXPECT_EQ(notedRunFiles(), std::vector<std::string>{});
}

}  // namespace
