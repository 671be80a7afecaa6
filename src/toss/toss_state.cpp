#include "toss/toss_state.h"

#include "common/program_state.h"

TossState tossState;
TossFiles tossFiles;

void resetTossState() {
  resetProgramState();
  tossState = {};
  tossFiles = {};
}
