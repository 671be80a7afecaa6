#include "common/program_state.h"

RunState runState;
std::string modeText;
FileSlots fileSlots;

bool rtsMode() { return modeText == kRtsModeText; }

void resetRunRecords() {
  runState = {};
  modeText.clear();
  fileSlots = {};
}
