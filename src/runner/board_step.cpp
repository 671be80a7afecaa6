#include "runner/board_step.h"

#include "common/failure.h"
#include "console/activity_log.h"
#include "console/console.h"
#include "runner/killed_run_files.h"

namespace {

constexpr std::string_view kBoardBusy =
    "Another Tarsier run is at work on this board (TARSIER.LCK held); nothing done.";

}  // namespace

void startTheLog(std::string_view startedLine) {
  activityLog.open();  clearAwayNotedRunFiles();
  activityLog.writeStampedLine(startedLine);  activityLog.flush();
}

void reportBoardBusy(std::string_view notRunLine) {
  console.locate(kMessageAreaTopRow, 1);  console.writeLine(kBoardBusy);
  activityLog.open(ActivityLog::EndMark::kLeave);  activityLog.writeStampedLine(notRunLine);
  activityLog.close();
}

void leaveTheBoard() {
  if (boardLockHeld()) clearAwayNotedRunFiles();
  releaseBoardLock();
}

void closeTheLogQuietly() {
  try {
    activityLog.close();
  } catch (const Failure&) {
    // Already on its way out with a failure that is reported.
  }
}
