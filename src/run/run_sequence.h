// The run from start to end: start-up, the export loop, the normal or
// abnormal end and the closing sequence; its figures and end reports are
// in run_report.h.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "common/program_state.h"
#include "run/run_report.h"

// The steps that make the message just read ready for its packet, each
// under its failure stage, in the order of the run: after the origin
// address is chosen, up to the packet write.
struct MessageStep {
  FailureStage stage;
  void (*run)();
};
extern const std::array<MessageStep, 6> kMessagePreparation;

// The mode text of a command line: the arguments joined by one blank,
// leading blanks dropped, a-z in upper case.
std::string modeTextFrom(const std::vector<std::string>& arguments);

// One whole run in the current directory. Returns the exit status
// (run/exit_status.h): 0 when every netmail found went out, 1 after an
// abnormal end, 3 when the run ended but netmail was skipped or left for
// the next run (a busy node), 4 when another run held the board lock, 255
// after a failure that no stage catches.
int runTarsier(const std::vector<std::string>& arguments);
