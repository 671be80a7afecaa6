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
  kNormalEnd,        // steps 24-25
  kAbnormalEnd,      // after a reported failure
  kStopped,          // a signal asked the run to stop between two messages
  kClosingSequence,  // steps 26-30
  kExit,
};

// The mode text of a command line: the arguments joined by one blank,
// leading blanks dropped, a-z in upper case.
std::string modeTextFrom(const std::vector<std::string>& arguments);

// One whole run in the current directory. Returns the exit status
// (ExitStatus): 0 when every netmail found went out, 1 after an abnormal
// end, 3 when the run ended but netmail was skipped or left for the next
// run, 255 after a failure that no stage catches.
int runTarsier(const std::vector<std::string>& arguments);

// The run's figures: "12 exported, 0 left for the next run, 1 skipped".
std::string runFigures();

// The one-line reason of a run that did not export all its netmail, with
// the run's figures; "" after a run that did.
std::string endReason();
