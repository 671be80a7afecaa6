// The run from start to end: start-up, the export loop, the normal or
// abnormal end and the closing sequence.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "common/program_state.h"

// The points a run goes through. A segment of steps runs from one point to
// the next; a failure's handler names the point where the run goes on.
enum class RunPoint {
  kLogOpen,          // the board lock taken, the activity log opened, its start line written
  kSettings,         // TARSIER.CFG read into the settings
  kCheckpointStep,   // the message base opened at its checkpoint record; the main zone
  kNextMessage,      // the next netmail found, read and written into its packet
  kExportMarkStep,   // the message marked exported; on to the next header
  kLeaveForNextRun,  // its node is busy: left unmarked; on to the next header
  kBoardBusy,        // another run holds the board lock: one log line, then the end
  kNormalEnd,        // "No New Mail" when nothing went out; the end line logged
  kAbnormalEnd,      // after a reported failure
  kStopped,          // a signal asked the run to stop between two messages
  kClosingSequence,  // the files closed, the farewell shown
  kExit,
};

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

// The run's figures: "12 exported, 0 left for the next run, 1 skipped".
std::string runFigures();

// The log's end line: the end text, ": " and the run's figures, as in
// "Tarsier (version) Ended Normally: 12 exported, 0 left for the next run, 0 skipped".
std::string endLine(std::string_view end);

// The one-line reason of a run that did not export all its netmail, with
// the run's figures; "" after a run that did.
std::string endReason();

// The console and log line of each busy node: how much netmail was left
// for it. Written by the normal and the abnormal end.
void reportNodesLeft();

// The console and log line of the messages a failure took back out of the
// outbound (messagesTakenBack), if any; they count as left for the next
// run, not as exported. Written once, by whichever end the run takes.
void reportMessagesTakenBack();
