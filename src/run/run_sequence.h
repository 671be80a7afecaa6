// The run from start to end: start-up, the export loop, the normal or
// abnormal end and the closing sequence.
#pragma once

#include <string>
#include <vector>

// The points a run goes through. A segment of steps runs from one point to
// the next; a failure's handler names the point where the run goes on.
enum class RunPoint {
  kLogOpen,          // step 4: the activity log and its start line
  kSettings,         // step 5: TARSIER.CFG
  kCheckpointStep,   // steps 6-8: message base, checkpoint record, main zone
  kNextMessage,      // steps 9-20: find, read and write the next netmail
  kExportMarkStep,   // steps 21-23: mark it and move on
  kLeaveForNextRun,  // its node is busy: leave it unmarked and move on
  kBoardBusy,        // another run holds the board lock: one log line, then the end
  kNormalEnd,        // steps 24-25
  kAbnormalEnd,      // after a reported failure
  kClosingSequence,  // steps 26-30
  kExit,
};

// The mode text of a command line: the arguments joined by one blank,
// leading blanks dropped, a-z in upper case.
std::string modeTextFrom(const std::vector<std::string>& arguments);

// One whole run in the current directory. Returns the exit status
// (run/exit_status.h): 0 after an orderly end, 3 when netmail of busy
// nodes was left for the next run, 4 when another run held the board
// lock, 255 after a failure that no stage catches.
int runTarsier(const std::vector<std::string>& arguments);

// The console and log line of each busy node: how much netmail was left
// for it. Written by the normal and the abnormal end.
void reportNodesLeft();
