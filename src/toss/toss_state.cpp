#include "toss/toss_state.h"

#include "run/program_reset.h"
#include "toss/toss_batch.h"

TossState tossState;
TossFiles tossFiles;

void resetTossState() {
  resetProgramState();
  tossState = {};
  tossFiles = {};
  resetTossBatch();
}
