// The handlers of the fourteen failure stages, the abnormal end, and the
// report of a failure that no stage catches. Every text is spelled exactly
// as the sysop sees it.
#include "run/failure_handlers.h"

#include <string>

#include "common/error_number.h"
#include "common/number.h"
#include "common/program_state.h"
#include "common/text.h"
#include "board/board_lock.h"
#include "runner/point_loop.h"
#include "runner/run_screens.h"
#include "config/configuration.h"
#include "console/activity_log.h"
#include "console/console.h"
#include "notice/return_letter.h"
#include "packet/packet_file.h"
#include "run/run_report.h"
#include "run/run_texts.h"
#include "scan/header_scan.h"

namespace {

constexpr std::string_view kLockOpenProblem = "There is a problem opening up TARSIER.LCK...";
constexpr std::string_view kConfigurationText = "...Tarsier's configuration file is not proper.";
constexpr std::string_view kCheckpointTextStart = "...The checkpoint record in ";
constexpr std::string_view kCheckpointTextEnd = " may be corrupt.";
constexpr std::string_view kMessageBaseFileText = "...Tarsier could not use the message base ";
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
constexpr std::string_view kEchomailText = "...Tarsier terminated while exporting echomail.";

constexpr std::string_view kCleanHouse = "Try running some utility which is supposed to clean house.";
constexpr std::string_view kHeaderCorruptStart = "The message header in ";
constexpr std::string_view kHeaderCorruptEnd = " may be corrupt.";
constexpr std::string_view kTextCorrupt = "The message text may be corrupt in ";
constexpr std::string_view kWillMark = "Tarsier will attempt to mark as sent and continue.";
constexpr std::string_view kBotched = "Someone must have botched an address on this message <grin>";
constexpr std::string_view kOutboundExists = "Does the outbound directory exist for this message???";
constexpr std::string_view kAttemptedMark = "Tarsier attempted to mark message as sent and to continue.";
constexpr std::string_view kLeftUnmarked = "The message is left unmarked; the next run will send it.";
constexpr std::string_view kCauseStart = "The cause: error ";

constexpr std::string_view kErrorWas = "ERROR!  Error was ";
constexpr std::string_view kOnMessageNumber = " on message number ";
constexpr std::string_view kOnMessage = " on message ";
constexpr std::string_view kIn = " in ";

// A failure of a file or of the system under it (access refused, a full
// disk, an I/O error, too many open files), not of the data it holds: its
// report names the file and the system's cause, and no damage.
bool isFileFailure(const Failure& failure) {
  switch (failure.errorNumber) {
    case ErrorNumber::kIllegalFunctionCall:
    case ErrorNumber::kOverflow:
    case ErrorNumber::kOutOfStringSpace:
    case ErrorNumber::kInputPastEnd:
    case ErrorNumber::kBadRecordNumber: return false;
    default: return true;
  }
}

// The file the run was at when no message is in hand: TARSIER.CFG while
// the settings are read and checked, the message base after.
std::string stageFile() {
  if (runState.stage == FailureStage::kConfiguration || settings.msgBase.empty())
    return std::string(kConfigurationFileName);
  return settings.msgBase;
}

// Where the error happened, after its number: " on message number 42", or
// " in MAINM.DEF" before any message was found.
std::string errorPlace(std::string_view onMessage) {
  std::string_view message = trimTrailingBlanks(messageHeader.number);
  if (message.empty()) return std::string(kIn) + stageFile();
  return std::string(onMessage) + messageHeader.number;
}

// The stage's failure text, the second half of its expletive line. The
// checkpoint's own text, which speaks of damage, is for a record that
// cannot be read; a message base that cannot be opened or read is named.
std::string failureText(FailureStage stage, const Failure& failure) {
  switch (stage) {
    case FailureStage::kConfiguration: return std::string(kConfigurationText);
    case FailureStage::kCheckpoint:
      if (isFileFailure(failure)) return std::string(kMessageBaseFileText) + settings.msgBase + ".";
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
    case FailureStage::kEchomail: return std::string(kEchomailText);
    case FailureStage::kNone:
    case FailureStage::kLogOpen: break;
  }
  return "";
}

std::string expletiveLine(const Failure& failure) {
  return settings.expletive + failureText(runState.stage, failure);
}

std::string errorLine(int16_t number) {
  return std::string(kErrorWas) + numberForm(number) + errorPlace(kOnMessageNumber);
}

// The number for the error lines, and the reason for standard error.
void noteFailure(const Failure& failure) {
  runState.lastFailure = failure.errorNumber;
  std::string_view meaning = errorMeaning(failure.errorNumber);
  std::string_view message = trimTrailingBlanks(messageHeader.number);
  runState.endReason = "error " + std::to_string(failure.errorNumber) +
                       (message.empty() ? "" : " on message " + std::string(message)) + ", " +
                       (meaning.empty() ? "" : std::string(meaning) + ": ") + failure.what();
}

// The line that names what went wrong: "The cause: error 61, the disk is full."
std::string causeLine(int16_t number) {
  std::string_view meaning = errorMeaning(number);
  return std::string(kCauseStart) + std::to_string(number) + (meaning.empty() ? "" : ", " + std::string(meaning)) + ".";
}

void reportPrefix() {
  console.locate(kMessageAreaTopRow, 1);
  console.setColours(Colour::kBrightWhite, Colour::kRed);
}

// The handling every stage starts from: record the number, the prefix, the
// expletive line to the log and to the console.
void generalReport(const Failure& failure) {
  noteFailure(failure);
  reportPrefix();
  activityLog.writeLine(expletiveLine(failure));
  console.writeLine(expletiveLine(failure));
}

// The file and the system's cause of a file's failure, on the console and
// in the log: "open MAINM.DEF: Permission denied" and "The cause: error 75,
// the file or directory may not be written."
void reportFileAndCause(const Failure& failure) {
  activityLog.writeLine(failure.what());
  activityLog.writeLine(causeLine(failure.errorNumber));
  console.writeLine(failure.what());
  console.writeLine(causeLine(failure.errorNumber));
}

// The log stage also takes the board lock, before the log: a lock file that
// cannot be opened is reported under its own name.
Outcome onLogOpen(const Failure& failure) {
  noteFailure(failure);
  runState.endedAbnormally = true;
  reportLogOpenProblem(boardLockHeld() || runState.boardBusy ? kLogOpenProblem : kLockOpenProblem);
  return Outcome::kClosesAtOnce;
}

// TARSIER.CFG is not in the directory, looked for before any file is made:
// the report goes to the console (and standard error), and the run ends
// without making the log or the board lock there.
Outcome onSettingsNotFound(const Failure& failure) {
  noteFailure(failure);
  runState.endedAbnormally = true;
  reportBeforeTheBoard({expletiveLine(failure), failure.what(), errorLine(failure.errorNumber)});
  return Outcome::kClosesAtOnce;
}

Outcome onConfiguration(const Failure& failure) {
  // The board lock is taken only once TARSIER.CFG is found, and is held
  // until the log is closed.
  if (!boardLockHeld()) return onSettingsNotFound(failure);
  if (auto file = std::move(fileSlots.config)) file->close();
  // A file that ended too early is read as far as it went.
  if (failure.errorNumber == ErrorNumber::kInputPastEnd) return Outcome::kSettingsReadAsFar;
  generalReport(failure);
  activityLog.writeLine(failure.what());
  console.writeLine(failure.what());
  return Outcome::kRunEnds;
}

// A skipped message is marked next: its report goes to disk first, so that
// a log that fails (a full disk) fails here, inside the handler, and the
// run stops with the message unmarked, rather than leaving a mark with no
// record of why once the log's buffered lines are lost at its close.
void flushReport() { activityLog.flush(); }

// True when the failure lies in the message itself, so that no later run
// could send it either: a text or number in its header that cannot be used,
// a text too long, a zone without an outbound directory. A failure of the
// disk, of a permission or of the system (a full disk, an I/O error, too
// many open files) is not the message's: it stays unmarked.
bool isMessagesOwnFailure(const Failure& failure) {
  switch (failure.errorNumber) {
    case ErrorNumber::kIllegalFunctionCall:
    case ErrorNumber::kOverflow:
    case ErrorNumber::kOutOfStringSpace: return true;
    case ErrorNumber::kPathNotFound: return zoneDirectoryMissing();
    default: return false;
  }
}

// A report line that covers the whole row, so that no progress line of the
// message shows through after it.
std::string fullRow(std::string_view text) {
  constexpr size_t kRowWidth = 79;
  std::string row(text);
  if (row.size() < kRowWidth) row.append(kRowWidth - row.size(), ' ');
  return row;
}

// The message is refused: it is marked as exported without a packet, and
// in RTS mode its writer gets a letter back.
Outcome refuseMessage() {
  runState.fate = MessageFate::kRefused;
  runState.skippedCount = add16(runState.skippedCount, 1);
  if (rtsMode()) postReturnLetter();
  return Outcome::kMessageRefused;
}

// The message is left for the next run and the run ends abnormally.
Outcome leaveMessage() { return Outcome::kRunEnds; }

Outcome onDestinationAddress(const Failure& failure) {
  generalReport(failure);
  flushReport();
  console.writeLine(kWillMark);
  console.writeLine(kBotched);
  console.writeLine(errorLine(failure.errorNumber));
  console.bell();
  return refuseMessage();
}

// The stages that work on the header's fields: a failure of the message's
// own skips it, any other ends the run with the message unmarked.
Outcome onHeaderField(const Failure& failure) {
  generalReport(failure);
  if (!isMessagesOwnFailure(failure)) {
    if (isFileFailure(failure)) reportFileAndCause(failure);
    return leaveMessage();
  }
  flushReport();
  console.writeLine(kWillMark);
  console.writeLine(errorLine(failure.errorNumber));
  console.bell();
  return refuseMessage();
}

Outcome onPacketWrite(const Failure& failure) {
  noteFailure(failure);
  if (auto packet = std::move(fileSlots.packetOrLetter)) packet->close();
  bool refused = isMessagesOwnFailure(failure);
  // The question about the outbound is asked when a directory is missing.
  bool directoryMissing = failure.errorNumber == ErrorNumber::kPathNotFound;
  reportPrefix();
  activityLog.writeLine(expletiveLine(failure));
  if (directoryMissing) activityLog.writeLine(kOutboundExists);
  activityLog.writeLine(failure.what());
  activityLog.writeLine(causeLine(failure.errorNumber));
  activityLog.writeLine(refused ? kAttemptedMark : kLeftUnmarked);
  if (refused) activityLog.writeLine(errorLine(failure.errorNumber));
  flushReport();
  console.writeLine(expletiveLine(failure));
  console.writeLine(fullRow(failure.what()));
  console.writeLine(fullRow(causeLine(failure.errorNumber)));
  console.writeLine(refused ? kWillMark : fullRow(kLeftUnmarked));
  if (!refused) return leaveMessage();
  console.writeLine(errorLine(failure.errorNumber));
  console.bell();
  return refuseMessage();
}

}  // namespace

Outcome handleFailure(const Failure& failure) {
  switch (runState.stage) {
    case FailureStage::kLogOpen: return onLogOpen(failure);
    case FailureStage::kConfiguration: return onConfiguration(failure);
    case FailureStage::kDestinationAddress: return onDestinationAddress(failure);
    case FailureStage::kPacketWrite: return onPacketWrite(failure);
    // The message base's own stages speak of damage only when its records
    // could be read; a failure of the file names the file and the cause.
    case FailureStage::kCheckpoint:
      generalReport(failure);
      if (isFileFailure(failure)) reportFileAndCause(failure);
      else console.writeLine(kCleanHouse);
      return Outcome::kRunEnds;
    case FailureStage::kHeaderScan:
      generalReport(failure);
      if (isFileFailure(failure)) {
        reportFileAndCause(failure);
        return Outcome::kRunEnds;
      }
      console.writeLine(std::string(kHeaderCorruptStart) + settings.msgBase + std::string(kHeaderCorruptEnd));
      console.writeLine(kCleanHouse);
      return Outcome::kRunEnds;
    case FailureStage::kTextExport:
      generalReport(failure);
      if (isFileFailure(failure)) {
        reportFileAndCause(failure);
        return Outcome::kRunEnds;
      }
      console.writeLine(std::string(kTextCorrupt) + settings.msgBase);
      console.writeLine(kCleanHouse);
      return Outcome::kRunEnds;
    case FailureStage::kAttributes:
    case FailureStage::kDateFields:
    case FailureStage::kPacketSetup:
    case FailureStage::kNameCase: return onHeaderField(failure);
    // An echomail's copy that cannot be written stays below its link's
    // mark: the next run sends it.
    case FailureStage::kEchomail:
    case FailureStage::kOriginHex:
    case FailureStage::kExportMark:
      generalReport(failure);
      if (isFileFailure(failure)) reportFileAndCause(failure);
      return Outcome::kRunEnds;
    case FailureStage::kNone: break;
  }
  throw UncaughtFailure{failure};
}

bool stageHoldsMessage(FailureStage stage) {
  switch (stage) {
    case FailureStage::kTextExport:
    case FailureStage::kOriginHex:
    case FailureStage::kDestinationAddress:
    case FailureStage::kAttributes:
    case FailureStage::kDateFields:
    case FailureStage::kPacketSetup:
    case FailureStage::kNameCase:
    case FailureStage::kPacketWrite:
    case FailureStage::kEchomail: return true;
    case FailureStage::kNone:
    case FailureStage::kLogOpen:
    case FailureStage::kConfiguration:
    case FailureStage::kCheckpoint:
    case FailureStage::kHeaderScan:
    case FailureStage::kExportMark: break;
  }
  return false;
}

void leaveMessageInHand() {
  if (stageHoldsMessage(runState.stage) && runState.fate != MessageFate::kRefused)
    runState.leftForNextRun = add16(runState.leftForNextRun, 1);
}

void endAbnormally() {
  runState.endedAbnormally = true;
  reportMessagesTakenBack();
  reportNodesLeft();
  reportAbnormalEnd(errorLine(runState.lastFailure),
                    std::string(kErrorWas) + numberForm(runState.lastFailure) + errorPlace(kOnMessage),
                    endLine(kEndedAbnormallyLine));
}
