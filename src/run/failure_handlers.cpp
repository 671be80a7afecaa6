// The handlers of the thirteen failure stages, the abnormal end, and the
// report of a failure that no stage catches. Every text is spelled exactly
// as the sysop sees it.
#include "run/failure_handlers.h"

#include <string>

#include "common/error_number.h"
#include "common/program_state.h"
#include "common/text.h"
#include "board/board_lock.h"
#include "config/configuration.h"
#include "console/activity_log.h"
#include "console/console.h"
#include "msgbase/header_scan.h"
#include "notice/return_letter.h"
#include "run/run_texts.h"

namespace {

constexpr int kReportPauseSeconds = 4;

constexpr std::string_view kLogOpenProblem = "There is a problem opening up TARSIER.LOG...";
constexpr std::string_view kLockOpenProblem = "There is a problem opening up TARSIER.LCK...";
constexpr std::string_view kConfigurationText = "...Tarsier's configuration file is not proper.";
constexpr std::string_view kCheckpointTextStart = "...The checkpoint record in ";
constexpr std::string_view kCheckpointTextEnd = " may be corrupt.";
constexpr std::string_view kHeaderScanText = "...Tarsier terminated inside the Message Headers.";
constexpr std::string_view kTextExportText = "...Tarsier terminated inside message text export.";
constexpr std::string_view kOriginHexText = "...Tarsier terminated during origin conversion to hex.";
constexpr std::string_view kDestinationText = "...The destination address appears to not be proper.";
constexpr std::string_view kAttributesText = "...Tarsier terminated while computing netmail attributes.";
constexpr std::string_view kDateFieldsText = "...Tarsier terminated while examining the time/date fields.";
constexpr std::string_view kPacketSetupText = "...Tarsier terminated in the Type-2 packet setup area.";
constexpr std::string_view kNameCaseText = "...Tarsier terminated while trying to correct ALL CAPS.";
constexpr std::string_view kPacketWriteText = "...Tarsier choked while trying to write netmail packet.";
constexpr std::string_view kExportMarkText = "...Tarsier crashed while trying to mark message as sent.";

constexpr std::string_view kCleanHouse = "Try running some utility which is supposed to clean house.";
constexpr std::string_view kHeaderCorruptStart = "The message header in ";
constexpr std::string_view kHeaderCorruptEnd = " may be corrupt.";
constexpr std::string_view kTextCorrupt = "The message text may be corrupt in ";
constexpr std::string_view kWillMark = "Tarsier will attempt to mark as sent and continue.";
constexpr std::string_view kBotched = "Someone must have botched an address on this message <grin>";
constexpr std::string_view kOutboundExists = "Does the outbound directory exist for this message???";
constexpr std::string_view kAttemptedMark = "Tarsier attempted to mark message as sent and to continue.";

constexpr std::string_view kErrorWas = "ERROR!  Error was ";
constexpr std::string_view kOnMessageNumber = " on message number ";
constexpr std::string_view kOnMessage = " on message ";

// The stage's failure text, the second half of its expletive line.
std::string failureText(FailureStage stage) {
  switch (stage) {
    case FailureStage::kConfiguration: return std::string(kConfigurationText);
    case FailureStage::kCheckpoint:
      return std::string(kCheckpointTextStart) + settings.msgBase + std::string(kCheckpointTextEnd);
    case FailureStage::kHeaderScan: return std::string(kHeaderScanText);
    case FailureStage::kTextExport: return std::string(kTextExportText);
    case FailureStage::kOriginHex: return std::string(kOriginHexText);
    case FailureStage::kDestinationAddress: return std::string(kDestinationText);
    case FailureStage::kAttributes: return std::string(kAttributesText);
    case FailureStage::kDateFields: return std::string(kDateFieldsText);
    case FailureStage::kPacketSetup: return std::string(kPacketSetupText);
    case FailureStage::kNameCase: return std::string(kNameCaseText);
    case FailureStage::kPacketWrite: return std::string(kPacketWriteText);
    case FailureStage::kExportMark: return std::string(kExportMarkText);
    case FailureStage::kNone:
    case FailureStage::kLogOpen: break;
  }
  return "";
}

std::string expletiveLine() { return settings.expletive + failureText(runState.stage); }

std::string errorLine(int16_t number) {
  return std::string(kErrorWas) + numberForm(number) + std::string(kOnMessageNumber) + messageHeader.number;
}

void reportPrefix() {
  console.locate(kMessageAreaTopRow, 1);
  console.setColours(Colour::kBrightWhite, Colour::kRed);
}

// The handling every stage starts from: record the number, the prefix, the
// expletive line to the log and to the console.
void generalReport(const Failure& failure) {
  runState.lastFailure = failure.errorNumber;
  reportPrefix();
  activityLog.writeLine(expletiveLine());
  console.writeLine(expletiveLine());
}

// The log stage also takes the board lock, before the log: a lock file that
// cannot be opened is reported under its own name.
RunPoint onLogOpen() {
  console.bell();
  console.locate(kMessageAreaTopRow, 1);
  console.setColours(Colour::kBrightWhite, Colour::kRed);
  console.writeLine(boardLockHeld() || runState.boardBusy ? kLogOpenProblem : kLockOpenProblem);
  console.pause(kReportPauseSeconds);
  return RunPoint::kClosingSequence;
}

RunPoint onConfiguration(const Failure& failure) {
  if (auto file = std::move(fileSlots.configOrMessageBase)) file->close();
  // A file that ended too early is read as far as it went.
  if (failure.errorNumber == ErrorNumber::kInputPastEnd) return RunPoint::kCheckpointStep;
  generalReport(failure);
  console.writeLine(numberForm(failure.errorNumber));
  return RunPoint::kAbnormalEnd;
}

// A skipped message is marked next: its report goes to disk first, so that
// a log that fails (a full disk) fails here, inside the handler, and the
// run stops with the message unmarked, rather than leaving a mark with no
// record of why once the log's buffered lines are lost at its close.
void flushReport() { activityLog.flush(); }

// The message is skipped: marked as exported without a packet.
RunPoint onDestinationAddress(const Failure& failure) {
  generalReport(failure);
  flushReport();
  console.writeLine(kWillMark);
  console.writeLine(kBotched);
  console.writeLine(errorLine(failure.errorNumber));
  console.bell();
  if (rtsMode()) postReturnLetter();
  return RunPoint::kExportMarkStep;
}

RunPoint onPacketWrite(const Failure& failure) {
  runState.lastFailure = failure.errorNumber;
  if (auto packet = std::move(fileSlots.packetOrLetter)) packet->close();
  reportPrefix();
  activityLog.writeLine(expletiveLine());
  activityLog.writeLine(kOutboundExists);
  activityLog.writeLine(kAttemptedMark);
  activityLog.writeLine(errorLine(failure.errorNumber));
  flushReport();
  console.writeLine(expletiveLine());
  console.writeLine(kWillMark);
  console.writeLine(errorLine(failure.errorNumber));
  console.bell();
  if (rtsMode()) postReturnLetter();
  return RunPoint::kExportMarkStep;
}

RunPoint dispatch(const Failure& failure) {
  switch (runState.stage) {
    case FailureStage::kLogOpen: return onLogOpen();
    case FailureStage::kConfiguration: return onConfiguration(failure);
    case FailureStage::kDestinationAddress: return onDestinationAddress(failure);
    case FailureStage::kPacketWrite: return onPacketWrite(failure);
    case FailureStage::kCheckpoint:
      generalReport(failure);
      console.writeLine(kCleanHouse);
      return RunPoint::kAbnormalEnd;
    case FailureStage::kHeaderScan:
      generalReport(failure);
      console.writeLine(std::string(kHeaderCorruptStart) + settings.msgBase + std::string(kHeaderCorruptEnd));
      console.writeLine(kCleanHouse);
      return RunPoint::kAbnormalEnd;
    case FailureStage::kTextExport:
      generalReport(failure);
      console.writeLine(std::string(kTextCorrupt) + settings.msgBase);
      console.writeLine(kCleanHouse);
      return RunPoint::kAbnormalEnd;
    case FailureStage::kOriginHex:
    case FailureStage::kAttributes:
    case FailureStage::kDateFields:
    case FailureStage::kPacketSetup:
    case FailureStage::kNameCase:
    case FailureStage::kExportMark:
      generalReport(failure);
      return RunPoint::kAbnormalEnd;
    case FailureStage::kNone: break;
  }
  throw UncaughtFailure{failure};
}

}  // namespace

RunPoint handleFailure(const Failure& failure) {
  try {
    return dispatch(failure);
  } catch (const Failure& during) {
    throw UncaughtFailure{during};
  } catch (const std::bad_alloc&) {
    throw UncaughtFailure{Failure(ErrorNumber::kOutOfMemory, "out of memory while handling a failure")};
  }
}

RunPoint abnormalEnd() {
  reportNodesLeft();
  console.writeLine(errorLine(runState.lastFailure));
  console.bell();
  console.pause(kReportPauseSeconds);
  activityLog.writeLine(std::string(kErrorWas) + numberForm(runState.lastFailure) + std::string(kOnMessage) +
                        messageHeader.number);
  activityLog.writeStampedLine(kEndedAbnormallyLine);
  return RunPoint::kClosingSequence;
}

void reportUncaughtFailure(const Failure& failure) {
  console.locate(kMessageAreaTopRow, 1);
  console.setColours(Colour::kBrightWhite, Colour::kRed);
  console.writeLine("Tarsier stopped: error" + numberForm(failure.errorNumber) + "was not caught (" +
                    failure.what() + ")");
}
