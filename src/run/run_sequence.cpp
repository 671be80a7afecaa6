// The run sequence. Each segment below lists its steps in order, one line a
// step, with the failure stage it runs under. A failure abandons the step
// and the segment; its stage's handler names the point where the run goes on.
#include "run/run_sequence.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <new>
#include <utility>

#include "address/subject_address.h"
#include "address/origin_choice.h"
#include "address/route_choice.h"
#include "board/board_lock.h"
#include "common/error_number.h"
#include "common/failure.h"
#include "common/number.h"
#include "common/program_state.h"
#include "common/text.h"
#include "config/configuration.h"
#include "console/activity_log.h"
#include "console/console.h"
#include "console/stop_request.h"
#include "msgbase/export_mark.h"
#include "msgbase/header_scan.h"
#include "msgbase/message_base.h"
#include "msgbase/message_text.h"
#include "packet/export_batch.h"
#include "packet/message_date.h"
#include "packet/busy_flags.h"
#include "packet/name_case.h"
#include "packet/packed_message.h"
#include "packet/packet_file.h"
#include "run/exit_status.h"
#include "run/failure_handlers.h"
#include "run/run_texts.h"
#include "run/settings_check.h"

namespace {

// The busy nodes of the run, by flag, with their address and the netmail
// left for them; set by leaveForNextRun.
struct NodeLeft {
  std::string address;
  int count = 0;
};
std::map<std::string, NodeLeft> nodesLeft;

void setStage(FailureStage stage) { runState.stage = stage; }

// The origin is one of the board's few addresses, the same for message after
// message: its text is read again only when it changes.
void parseOriginAddress() {
  static std::string lastText;
  static FidoAddress lastAddress;
  static bool parsedOnce = false;
  if (!parsedOnce || originAddressText != lastText) {
    lastAddress = parseAddress(originAddressText).address;
    lastText = originAddressText;
    parsedOnce = true;
  }
  originAddress = lastAddress;
}

// The zone of the origin, read again only when its text changes, as above.
double originZoneValue() {
  static std::string lastText;
  static double lastValue = 0;
  static bool readOnce = false;
  if (!readOnce || originAddressText != lastText) {
    lastValue = zoneValue(originAddressText);
    lastText = originAddressText;
    readOnce = true;
  }
  return lastValue;
}

void parseDestinationAddress() {
  ParsedAddress destination = parseAddress(destinationField());
  destinationAddress = destination.address;
  destinationHexPairs = std::move(destination.hexPairs);
}

// The packet's type words are constants of the packet layout; what the
// packet setup prepares is the node the packet goes to (a route's target,
// or the destination itself).
void setUpPacket() { choosePacketRoute(); }

void capitaliseNames() {
  capitaliseNameInPlace(messageHeader.toName);
  capitaliseNameInPlace(messageHeader.fromName);
}

// A message's step on the status line (keeping the cursor's row, or not).
// A plain transcript gets it as a line among the message's own, without
// its padding and without the status line's move, which would write the
// transcript out at once for every message.
void showMessageStage(std::string_view text, bool keepingRow) {
  if (!console.drawsEveryMessage()) {
    console.writeTranscriptLine(trimTrailingBlanks(text));
    return;
  }
  if (keepingRow) showStageKeepingRow(text);
  else showStage(text);
}

// The start-up screen, before any stage: a failure here is not caught.
void startUp() {
  console.setColours(Colour::kBrightWhite, Colour::kBlack);  console.clear();
  console.write(kBanner);  console.write(kNotice);
  showStatusPanel();
}

// TARSIER.CFG is looked for first: a directory without it is no board, and
// the run makes no file there. Then the board lock: a run that finds it
// held touches nothing but the log. The files a killed run left beside the mailer go next.
RunPoint logOpen() {
  setStage(FailureStage::kConfiguration);  findSettingsFile();
  setStage(FailureStage::kLogOpen);        if (!takeBoardLock()) return RunPoint::kBoardBusy;
                                           activityLog.open();  clearAwayNotedRunFiles();
                                           activityLog.writeStampedLine(kStartedLine);  activityLog.flush();
  return RunPoint::kSettings;
}

// Another run holds the board: one line on the console and in the log
// (appended, never cutting anything), and the program ends at once.
RunPoint boardBusy() {
  runState.boardBusy = true;
  console.locate(kMessageAreaTopRow, 1);  console.writeLine(kBoardBusy);
  activityLog.open(ActivityLog::EndMark::kLeave);  activityLog.writeStampedLine(kBoardBusyLine);
  activityLog.close();
  return RunPoint::kExit;
}

RunPoint settingsStep() {
  setStage(FailureStage::kConfiguration);  loadSettings();
  return RunPoint::kCheckpointStep;
}

// The batch a stopped run left cannot be finished while a node of it is
// busy, and no new batch can start before it is: the run exports nothing
// and leaves the journal for the next run.
RunPoint leaveUnfinishedBatch(const std::string& busyFlag) {
  std::string line = std::string(kLeftStart) + std::string(kBatchLeft) + "(" + busyFlag + ")";
  console.locate(kMessageAreaTopRow, 1);  console.writeLine(line);
  activityLog.writeLine(line);
  runState.leftForNextRun = add16(runState.leftForNextRun, 1);
  return RunPoint::kNormalEnd;
}

// The settings are checked here, where a configuration file that ended
// early also comes on, so that no run exports with settings unchecked.
RunPoint checkpointStep() {
  setStage(FailureStage::kConfiguration);  checkSettings();
  showStage(kCheckpointStage);
  setStage(FailureStage::kCheckpoint);     openMessageBase();
  setStage(FailureStage::kExportMark);     std::string busyFlag = finishUnfinishedBatch();
  if (!busyFlag.empty()) return leaveUnfinishedBatch(busyFlag);
  setStage(FailureStage::kCheckpoint);
  showStage(kLookingStage);  console.locate(kMessageAreaTopRow, 1);
  console.setColours(Colour::kBrightWhite, Colour::kBlack);
  runState.mainZone = toInt16(zoneValue(settings.address));
  return RunPoint::kNextMessage;
}

RunPoint nextMessage() {
  console.refresh();
  if (stopSignal() != 0) return RunPoint::kStopped;
  originAddressText = settings.address;  runState.fate = MessageFate::kPending;
  setStage(FailureStage::kHeaderScan);     findNextNetmail();
  if (endOfMail()) return RunPoint::kNormalEnd;
  setStage(FailureStage::kTextExport);     showMessageStage(kExtractingStage, true);  readMessageText();
  setStage(FailureStage::kDestinationAddress);
  // A subject that is no full address skips its message here, before anything is taken from it.
  std::string destinationText = destinationOf(destinationField());
  setStage(FailureStage::kTextExport);
  if (zoneValue(destinationText) != originZoneValue()) chooseOriginAddress();
  setStage(FailureStage::kOriginHex);      showMessageStage(kConvertingStage, false);
  for (const MessageStep& step : kMessagePreparation) {
    setStage(step.stage);                  step.run();
  }
  setStage(FailureStage::kPacketWrite);    showMessageStage(kWritingStage, true);
                                           if (!writeNetmailPacket()) return RunPoint::kLeaveForNextRun;
  return RunPoint::kExportMarkStep;
}

// The packet's node (the destination's, or the route's target) is busy: the
// message stays as it is, unmarked, and the next run's header scan, which
// starts at the first message, finds it again. Counted for the report at
// the end.
RunPoint leaveForNextRun() {
  NodeLeft& node = nodesLeft[destinationFlagPath()];
  node.address = addressText(nodeOf(packetAddress));
  ++node.count;
  runState.leftForNextRun = add16(runState.leftForNextRun, 1);
  runState.currentRecord = runState.nextHeaderRecord;  messageText.clear();
  return runState.currentRecord != runState.endRecord ? RunPoint::kNextMessage : RunPoint::kNormalEnd;
}

// The one place where a message is marked: only when it is on disk in its
// packet, or refused for a fault of its own (MessageFate).
RunPoint exportMarkStep() {
  setStage(FailureStage::kExportMark);     if (runState.fate == MessageFate::kPending)
                                             fail(ErrorNumber::kIllegalFunctionCall, "message not in a packet");
                                           markExported();  if (batchDue()) commitBatch();
  runState.currentRecord = runState.nextHeaderRecord;  messageText.clear();
  return runState.currentRecord != runState.endRecord ? RunPoint::kNextMessage : RunPoint::kNormalEnd;
}

}  // namespace

void reportNodesLeft() {
  for (const auto& [flag, node] : nodesLeft) {
    std::string line = std::string(kLeftStart) + std::to_string(node.count) + std::string(kLeftMiddle) +
                       node.address + " (" + flag + ")";
    console.writeLine(line);
    activityLog.writeLine(line);
  }
}

void reportMessagesTakenBack() {
  int16_t taken = static_cast<int16_t>(std::min<size_t>(messagesTakenBack(), INT16_MAX));
  if (taken == 0) return;
  runState.sentCount = add16(runState.sentCount, static_cast<int16_t>(-taken));
  runState.leftForNextRun = add16(runState.leftForNextRun, taken);
  std::string line = std::string(kTakenBackStart) + std::to_string(taken) + std::string(kTakenBackEnd);
  console.writeLine(line);
  activityLog.writeLine(line);
}

namespace {

// The normal end: the last batch put on disk with its marks.
RunPoint normalEnd() {
  setStage(FailureStage::kExportMark);     commitBatch();  reportMessagesTakenBack();  closeBatchFiles();
  if (runState.exportedCount == 0 && runState.leftForNextRun == 0) console.writeLine(kNoNewMail);
  reportNodesLeft();
  activityLog.writeStampedLine(endLine(kEndedNormallyLine));
  return RunPoint::kClosingSequence;
}

// A signal asked the run to stop: the messages exported so far are in
// their packets, marked and logged; the rest waits for the next run.
RunPoint stoppedEnd() {
  setStage(FailureStage::kExportMark);     commitBatch();  reportMessagesTakenBack();  closeBatchFiles();
  std::string line = "Tarsier was stopped by signal " + std::to_string(stopSignal()) +
                     "; the netmail not yet exported waits for the next run.";
  console.locate(kMessageAreaTopRow, 1);
  console.setColours(Colour::kBrightWhite, Colour::kRed);
  console.writeLine(line);
  activityLog.writeLine(line);
  activityLog.writeStampedLine(endLine(kEndedAbnormallyLine));
  runState.endedAbnormally = true;
  runState.endReason = "stopped by signal " + std::to_string(stopSignal());
  return RunPoint::kClosingSequence;
}

// The busy flags, what the run's failures left beside the mailer, and the
// board lock, in that order, once the packets are closed. Never fails.
void letGoOfTheBoard() {
  releaseAllNodeFlags();
  if (boardLockHeld()) clearAwayNotedRunFiles();
  releaseBoardLock();
}

// The closing sequence. Each file leaves its slot before it is closed, so a close
// that fails is never tried again.
RunPoint closingSequence() {
  activityLog.close();
  if (auto messageBase = std::move(fileSlots.configOrMessageBase)) messageBase->close();
  if (auto packetOrLetter = std::move(fileSlots.packetOrLetter)) packetOrLetter->close();
  closeBatchFiles();
  letGoOfTheBoard();
  console.pause(1);
  console.clear();
  console.locate(kFarewellRow, kFarewellColumn);  console.writeLine(kFarewellThanks);
  console.locate(kFarewellRow + 1, kFarewellColumn);  console.writeLine(kFarewellFine);
  return RunPoint::kExit;
}

// The messages already in their packets get their marks before the run
// ends abnormally, unless the failure was the batch's own: then the next
// run finishes the batch. A failure here is reported under the export-mark
// stage, and the abnormal end follows without a second try.
void finishBatchBeforeAbnormalEnd() {
  if (!batchCanCommit()) return;
  FailureStage failed = runState.stage;
  setStage(FailureStage::kExportMark);     commitBatch();
  setStage(failed);
}

RunPoint runSegment(RunPoint point) {
  switch (point) {
    case RunPoint::kLogOpen: return logOpen();
    case RunPoint::kSettings: return settingsStep();
    case RunPoint::kCheckpointStep: return checkpointStep();
    case RunPoint::kNextMessage: return nextMessage();
    case RunPoint::kExportMarkStep: return exportMarkStep();
    case RunPoint::kLeaveForNextRun: return leaveForNextRun();
    case RunPoint::kBoardBusy: return boardBusy();
    case RunPoint::kNormalEnd: return normalEnd();
    case RunPoint::kAbnormalEnd: leaveMessageInHand(); finishBatchBeforeAbnormalEnd(); return abnormalEnd();
    case RunPoint::kStopped: return stoppedEnd();
    case RunPoint::kClosingSequence: return closingSequence();
    case RunPoint::kExit: break;
  }
  return RunPoint::kExit;
}

// Closes what a failure that no stage catches left open, as the program's
// exit would: the log's buffered lines still go to disk if they can, and
// nothing more is reported.
void abandonOpenFiles() {
  try {
    activityLog.close();
  } catch (const Failure&) {
    // Already on its way out with a failure that is reported.
  }
  fileSlots = {};
  try {
    closeBatchFiles();
  } catch (const Failure&) {
    // As above.
  }
  letGoOfTheBoard();
}

// What the run's end tells a wrapper.
ExitStatus runStatus() {
  if (runState.boardBusy) return ExitStatus::kBoardBusy;
  if (runState.endedAbnormally) return ExitStatus::kAbnormalEnd;
  if (runState.skippedCount > 0 || runState.leftForNextRun > 0) return ExitStatus::kMailLeft;
  return ExitStatus::kAllExported;
}

}  // namespace

const std::array<MessageStep, 6> kMessagePreparation = {{
    {FailureStage::kOriginHex, parseOriginAddress},
    {FailureStage::kDestinationAddress, parseDestinationAddress},
    {FailureStage::kAttributes, setMessageAttribute},
    {FailureStage::kDateFields, splitMessageDate},
    {FailureStage::kPacketSetup, setUpPacket},
    {FailureStage::kNameCase, capitaliseNames},
}};

std::string runFigures() {
  return std::to_string(runState.sentCount) + " exported, " + std::to_string(runState.leftForNextRun) +
         " left for the next run, " + std::to_string(runState.skippedCount) + " skipped";
}

std::string endLine(std::string_view end) { return std::string(end) + ": " + runFigures(); }

std::string endReason() {
  std::string figures = runFigures();
  if (runState.endedAbnormally) return "ended abnormally: " + runState.endReason + "; " + figures;
  if (runState.skippedCount > 0 || runState.leftForNextRun > 0) return "not all sent: " + figures;
  return "";
}

std::string modeTextFrom(const std::vector<std::string>& arguments) {
  std::string joined;
  for (const std::string& argument : arguments) joined += (joined.empty() ? "" : " ") + argument;
  size_t first = joined.find_first_not_of(' ');
  return upperCase(first == std::string::npos ? "" : std::string_view(joined).substr(first));
}

int runTarsier(const std::vector<std::string>& arguments) {
  modeText = modeTextFrom(arguments);
  nodesLeft.clear();
  try {
    startUp();
    RunPoint point = RunPoint::kLogOpen;
    while (point != RunPoint::kExit) {
      try {
        point = runSegment(point);
      } catch (const Failure& failure) {
        point = handleFailure(failure);
      } catch (const std::bad_alloc&) {
        point = handleFailure(Failure(ErrorNumber::kOutOfMemory, "out of memory"));
      }
    }
    return statusNumber(runStatus());
  } catch (const Failure& failure) {
    reportUncaughtFailure(failure);
  } catch (const UncaughtFailure& uncaught) {
    reportUncaughtFailure(uncaught.failure);
  }
  abandonOpenFiles();
  runState.endedAbnormally = true;
  return statusNumber(ExitStatus::kHandlerFailure);
}
