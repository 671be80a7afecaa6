#include "toss/toss_state.h"

#include "address/route_choice.h"
#include "common/program_state.h"
#include "config/configuration.h"
#include "toss/posting_group.h"
#include "toss/toss_batch.h"

TossState tossState;
TossFiles tossFiles;

void resetTossState() {
  settings = {};
  routes.clear();
  packetPasswords.clear();
  fileSlots = {};
  tossState = {};
  tossFiles = {};
  resetTossBatch();
  resetPostingGroup();
}
