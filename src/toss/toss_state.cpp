#include "toss/toss_state.h"

#include "run/program_reset.h"

TossState tossState;
TossFiles tossFiles;

void resetTossState() {
  resetProgramState();
  tossState = {};
  tossFiles = {};
}
