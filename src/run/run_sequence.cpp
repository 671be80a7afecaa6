// The run sequence. Each segment below lists its steps in order, one line a
// step, with the failure stage it runs under, and ends with how it ended. A
// failure abandons the step and the segment; its stage's handler reports it.
// The table at the end names, for every point, where the run goes on.
#include "run/run_sequence.h"

#include <array>
#include <cstddef>
#include <initializer_list>
#include <utility>

#include "address/subject_address.h"
#include "address/origin_choice.h"
#include "address/route_choice.h"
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
#include "outbound/busy_flags.h"
#include "packet/batch_recovery.h"
#include "packet/export_batch.h"
#include "packet/message_date.h"
#include "packet/name_case.h"
#include "packet/packed_message.h"
#include "packet/packet_file.h"
#include "run/echomail_export.h"
#include "run/forwarded_export.h"
#include "run/exit_status.h"
#include "run/failure_handlers.h"
#include "run/run_outcome.h"
#include "run/run_report.h"
#include "run/run_texts.h"
#include "run/settings_check.h"
#include "runner/board_step.h"
#include "runner/point_loop.h"
#include "runner/run_screens.h"
#include "scan/header_scan.h"
#include "scan/message_base.h"
#include "scan/message_text.h"

namespace {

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

// TARSIER.CFG, the board lock, the log and what a killed run left beside
// the mailer (runner/board_step.h).
Outcome logOpen() {
  if (!takeTheBoard(runState.stage, FailureStage::kConfiguration, FailureStage::kLogOpen, kStartedLine))
    return Outcome::kBoardHeld;
  return Outcome::kDone;
}

// Another run holds the board: the program ends at once.
Outcome boardBusy() {
  runState.boardBusy = true;
  reportBoardBusy(kBoardBusyLine);
  return Outcome::kDone;
}

Outcome settingsStep() {
  setStage(FailureStage::kConfiguration);  loadSettings();
  return Outcome::kDone;
}

// The batch a stopped run left cannot be finished while a node of it is
// busy, and no new batch can start before it is: the run exports nothing
// and leaves the journal for the next run.
Outcome leaveUnfinishedBatch(const std::string& busyFlag) {
  std::string line = std::string(kLeftStart) + std::string(kBatchLeft) + "(" + busyFlag + ")";
  console.locate(kMessageAreaTopRow, 1);  console.writeLine(line);
  activityLog.writeLine(line);
  runState.leftForNextRun = add16(runState.leftForNextRun, 1);
  return Outcome::kBatchLeft;
}

// The settings are checked here, where a configuration file that ended
// early also comes on, so that no run exports with settings unchecked.
Outcome checkpointStep() {
  setStage(FailureStage::kConfiguration);  checkSettings();
  showStage(kCheckpointStage);
  setStage(FailureStage::kCheckpoint);     openMessageBase();
  setStage(FailureStage::kExportMark);     std::string busyFlag = finishUnfinishedBatch();
  if (!busyFlag.empty()) return leaveUnfinishedBatch(busyFlag);
  setStage(FailureStage::kCheckpoint);
  showStage(kLookingStage);  console.locate(kMessageAreaTopRow, 1);
  console.setColours(Colour::kBrightWhite, Colour::kBlack);
  runState.mainZone = toInt16(zoneValue(settings.address));
  return Outcome::kDone;
}

Outcome nextMessage() {
  console.refresh();
  if (stopSignal() != 0) return Outcome::kStopAsked;
  originAddressText = settings.address;  runState.fate = MessageFate::kPending;
  setStage(FailureStage::kHeaderScan);     findNextNetmail();
  if (endOfMail()) return Outcome::kNoMoreMail;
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
                                           if (!writeNetmailPacket()) return Outcome::kNodeBusy;
  return Outcome::kDone;
}

// On to the header after the message in hand, if there is one.
Outcome toNextHeader() {
  runState.currentRecord = runState.nextHeaderRecord;  messageText.clear();
  return runState.currentRecord != runState.endRecord ? Outcome::kDone : Outcome::kNoMoreMail;
}

// The packet's node (the destination's, or the route's target) is busy: the
// message stays as it is, unmarked, and the next run's header scan, which
// starts at the first message, finds it again. Counted for the report at
// the end.
Outcome leaveForNextRun() {
  noteNodeLeft(destinationFlagPath(), addressText(nodeOf(packetAddress)));
  runState.leftForNextRun = add16(runState.leftForNextRun, 1);
  return toNextHeader();
}

// The one place where a message is marked: only when it is on disk in its
// packet, or refused for a fault of its own (MessageFate).
Outcome exportMarkStep() {
  setStage(FailureStage::kExportMark);     if (runState.fate == MessageFate::kPending)
                                             fail(ErrorNumber::kIllegalFunctionCall, "message not in a packet");
                                           markExported();  if (batchDue()) commitBatch();
  return toNextHeader();
}

// The echo areas' new messages, once the netmail is done; nothing without
// AREA lines.
Outcome echomailStep() {
  setStage(FailureStage::kEchomail);       return exportEchomail();
}

// The copies of tossed echomail for the areas' other links, once the
// areas' own messages are out; nothing without TARSIER.FWD.
Outcome forwardingStep() {
  setStage(FailureStage::kEchomail);       return exportForwarded();
}

// The normal end: the last batch put on disk with its marks.
Outcome normalEnd() {
  setStage(FailureStage::kExportMark);     commitBatch();  reportMessagesTakenBack();  closeBatchFiles();
  if (runState.exportedCount == 0 && runState.leftForNextRun == 0) console.writeLine(kNoNewMail);
  reportNodesLeft();
  activityLog.writeStampedLine(endLine(kEndedNormallyLine));
  return Outcome::kDone;
}

// A signal asked the run to stop: the messages exported so far are in
// their packets, marked and logged; the rest waits for the next run.
Outcome stoppedEnd() {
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
  return Outcome::kDone;
}

// The busy flags, what the run's failures left beside the mailer, and the
// board lock, in that order, once the packets are closed. Never fails.
void letGoOfTheBoard() {
  releaseAllNodeFlags();
  leaveTheBoard();
}

// The closing sequence. Each file leaves its slot before it is closed, so a close
// that fails is never tried again.
Outcome closingSequence() {
  activityLog.close();
  if (auto config = std::move(fileSlots.config)) config->close();
  if (auto messageBase = std::move(exportBase)) messageBase->close();
  if (auto packetOrLetter = std::move(fileSlots.packetOrLetter)) packetOrLetter->close();
  closeBatchFiles();
  letGoOfTheBoard();
  showFarewell();
  return Outcome::kDone;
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

// The abnormal end, after a reported failure: the message in hand waits
// for the next run, the batch's messages get their marks.
Outcome abnormalEnd() {
  leaveMessageInHand();  finishBatchBeforeAbnormalEnd();  endAbnormally();
  return Outcome::kDone;
}

// -- The run's points and where it goes on from each -----------------------

// The points a run goes through. A segment of steps runs from one point to
// the next; how it ended names the next point in the table below.
enum class RunPoint {
  kLogOpen,          // the board lock taken, the activity log opened, its start line written
  kSettings,         // TARSIER.CFG read into the settings
  kCheckpointStep,   // the message base opened at its checkpoint record; the main zone
  kNextMessage,      // the next netmail found, read and written into its packet
  kExportMarkStep,   // the message marked exported; on to the next header
  kLeaveForNextRun,  // its node is busy: left unmarked; on to the next header
  kEchomail,         // the netmail done: the echo areas' new messages to their links
  kForwarding,       // the tossed echomail's queued copies to the areas' other links
  kBoardBusy,        // another run holds the board lock: one log line, then the end
  kNormalEnd,        // "No New Mail" when nothing went out; the end line logged
  kAbnormalEnd,      // after a reported failure
  kStopped,          // a signal asked the run to stop between two messages
  kClosingSequence,  // the files closed, the farewell shown
  kFailure,          // not a segment: a failure, wherever it came, reported by its stage's handler
  kExit,
};

struct Continuation {
  Outcome outcome;
  RunPoint next;
};

// A point, its segment, and the point that follows each way it can end.
struct PointRow {
  RunPoint point;
  Outcome (*segment)();
  std::array<Continuation, 4> continuations{};
  size_t count = 0;

  constexpr PointRow(RunPoint at, Outcome (*steps)(), std::initializer_list<Continuation> ends)
      : point(at), segment(steps) {
    for (const Continuation& end : ends) continuations[count++] = end;
  }
};

using P = RunPoint;
using O = Outcome;

// The whole control flow of a run, in the order of RunPoint.
constexpr PointRow kRunPoints[] = {
    //  point               segment          how it ended, and where the run goes on
    {P::kLogOpen,          logOpen,         {{O::kDone, P::kSettings}, {O::kBoardHeld, P::kBoardBusy}}},
    {P::kSettings,         settingsStep,    {{O::kDone, P::kCheckpointStep}}},
    {P::kCheckpointStep,   checkpointStep,  {{O::kDone, P::kNextMessage}, {O::kBatchLeft, P::kNormalEnd}}},
    {P::kNextMessage,      nextMessage,     {{O::kDone, P::kExportMarkStep}, {O::kNodeBusy, P::kLeaveForNextRun},
                                             {O::kNoMoreMail, P::kEchomail}, {O::kStopAsked, P::kStopped}}},
    {P::kExportMarkStep,   exportMarkStep,  {{O::kDone, P::kNextMessage}, {O::kNoMoreMail, P::kEchomail}}},
    {P::kLeaveForNextRun,  leaveForNextRun, {{O::kDone, P::kNextMessage}, {O::kNoMoreMail, P::kEchomail}}},
    {P::kEchomail,         echomailStep,    {{O::kDone, P::kForwarding}, {O::kStopAsked, P::kStopped}}},
    {P::kForwarding,       forwardingStep,  {{O::kDone, P::kNormalEnd}, {O::kStopAsked, P::kStopped}}},
    {P::kBoardBusy,        boardBusy,       {{O::kDone, P::kExit}}},
    {P::kNormalEnd,        normalEnd,       {{O::kDone, P::kClosingSequence}}},
    {P::kAbnormalEnd,      abnormalEnd,     {{O::kDone, P::kClosingSequence}}},
    {P::kStopped,          stoppedEnd,      {{O::kDone, P::kClosingSequence}}},
    {P::kClosingSequence,  closingSequence, {{O::kDone, P::kExit}}},
    {P::kFailure,          nullptr,         {{O::kRunEnds, P::kAbnormalEnd}, {O::kMessageRefused, P::kExportMarkStep},
                                             {O::kClosesAtOnce, P::kClosingSequence},
                                             {O::kSettingsReadAsFar, P::kCheckpointStep}}},
};

constexpr bool rowsInPointOrder() {
  for (size_t i = 0; i < std::size(kRunPoints); ++i)
    if (static_cast<size_t>(kRunPoints[i].point) != i) return false;
  return std::size(kRunPoints) == static_cast<size_t>(RunPoint::kExit);
}
static_assert(rowsInPointOrder(), "one row for every point before kExit, in the order of RunPoint");

// Where the run goes on from point after outcome. An outcome the point's
// row does not list is the run's own fault: no stage's, so not caught.
RunPoint continuationOf(RunPoint point, Outcome outcome) {
  const PointRow& row = kRunPoints[static_cast<size_t>(point)];
  for (size_t i = 0; i < row.count; ++i)
    if (row.continuations[i].outcome == outcome) return row.continuations[i].next;
  throw UncaughtFailure{Failure(ErrorNumber::kIllegalFunctionCall, "no way on from this point")};
}

RunPoint runSegment(RunPoint point) { return continuationOf(point, kRunPoints[static_cast<size_t>(point)].segment()); }

RunPoint afterFailure(const Failure& failure) { return continuationOf(RunPoint::kFailure, handleFailure(failure)); }

// Closes what a failure that no stage catches left open, as the program's
// exit would: the log's buffered lines still go to disk if they can, and
// nothing more is reported.
void abandonOpenFiles() {
  closeTheLogQuietly();
  fileSlots = {};
  exportBase.reset();
  try {
    closeBatchFiles();
  } catch (const Failure&) {
    // As above.
  }
  letGoOfTheBoard();
  runState.endedAbnormally = true;
}

void reportUncaught(const Failure& failure) { reportUncaughtFailure("Tarsier", failure); }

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

std::string modeTextFrom(const std::vector<std::string>& arguments) {
  std::string joined;
  for (const std::string& argument : arguments) joined += (joined.empty() ? "" : " ") + argument;
  size_t first = joined.find_first_not_of(' ');
  return upperCase(first == std::string::npos ? "" : std::string_view(joined).substr(first));
}

int runTarsier(const std::vector<std::string>& arguments) {
  modeText = modeTextFrom(arguments);
  forgetNodesLeft();
  PointRun<RunPoint> run{kBanner,       kNotice,      RunPoint::kLogOpen, RunPoint::kExit,
                         runSegment,    afterFailure, reportUncaught,     abandonOpenFiles};
  if (!runPoints(run)) return statusNumber(ExitStatus::kHandlerFailure);
  return statusNumber(runStatus());
}
