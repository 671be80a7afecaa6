// A scratch board with its outbound OUT, whose board lock the test holds;
// at its end every busy flag it took and the lock are let go.
#pragma once

#include <gtest/gtest.h>

#include "board/board_lock.h"
#include "outbound/busy_flags.h"
#include "support/board.h"

class HeldBoardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    board.makeDirectory("OUT");
    ASSERT_TRUE(takeBoardLock());
  }
  void TearDown() override {
    releaseAllNodeFlags();
    releaseBoardLock();
  }
  ScratchBoard board;
};
