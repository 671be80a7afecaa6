// The toss's run sequence and its failure handlers. Each segment lists its
// steps in order, one line a step, with the failure stage it runs under. A
// failure abandons the step and the segment; the stage's handler reports it
// and names the point where the run goes on. Every failure of a toss ends
// it abnormally: the packets of the batch under way stay in the inbound,
// and the journal says what of them was already posted, so the next run
// goes on from there without posting anything twice (toss/toss_batch.h).
#include "toss/toss_run.h"

#include <new>

#include "address/board_addresses.h"
#include "address/route_choice.h"
#include "board/board_lock.h"
#include "board/node_records.h"
#include "common/error_number.h"
#include "common/failure.h"
#include "common/program_state.h"
#include "common/text.h"
#include "config/configuration.h"
#include "console/activity_log.h"
#include "console/console.h"
#include "echo/echo_areas.h"
#include "runner/board_step.h"
#include "runner/point_loop.h"
#include "runner/run_screens.h"
#include "toss/bundle.h"
#include "toss/dupe_history.h"
#include "toss/inbound.h"
#include "toss/message_file_room.h"
#include "toss/netmail_address.h"
#include "toss/packet_toss.h"
#include "toss/toss_batch.h"
#include "toss/toss_state.h"
#include "toss/toss_texts.h"
#include "toss/users_file.h"

namespace {

constexpr std::string_view kConfigurationText = "...Tarsier-toss's configuration file is not proper.";
constexpr std::string_view kMessageBaseText = "...Tarsier-toss could not open the message base ";
constexpr std::string_view kHistoryText = "...Tarsier-toss could not read its history TARSIER.DUP.";
constexpr std::string_view kInboundText = "...Tarsier-toss could not read the inbound directory ";
constexpr std::string_view kPacketTossText = "...Tarsier-toss stopped while tossing ";
constexpr std::string_view kDisposalText = "...Tarsier-toss could not remove or rename ";
constexpr std::string_view kPacketStays =
    "It stays in the inbound; what was posted from it is not posted again.";
constexpr std::string_view kErrorWas = "ERROR!  Error was ";
constexpr std::string_view kIn = " in ";
constexpr std::string_view kNoInbound = "INBOUND, the mailer's inbound directory, is not set in TARSIER.CFG";

constexpr std::string_view kFromInsecure = " (insecure inbound)";
constexpr std::string_view kBoardBusyReason = "not run: another run holds the board lock TARSIER.LCK";

constexpr std::string_view kFullFileAdvice[] = {
    "  With the board down, kill old messages and pack the file with CONFIG",
    "  (parameter 181), renumber it (184) or make it larger (165, 166; choose a",
    "  conference with 167 first); the next run tosses what waits.",
};
constexpr std::string_view kNearlyFullAdvice =
    "  Pack or renumber it with CONFIG soon, the board down (see tarsier-toss(1)).";
constexpr std::string_view kFullFileTodo = ": pack it with CONFIG (see TARSIER.LOG), then toss again";

void setStage(TossStage stage) { tossState.stage = stage; }

// The reason for standard error: the error number, its meaning, what
// failed and the file it failed on.
std::string failureReason(const Failure& failure, const std::string& file) {
  std::string_view meaning = errorMeaning(failure.errorNumber);
  return "error " + std::to_string(failure.errorNumber) + " in " + file + ", " +
         (meaning.empty() ? "" : std::string(meaning) + ": ") + failure.what();
}

void progress(const std::string& line) {
  activityLog.writeLine(line);
  console.writeLine(line);
}

// The settings the toss cannot do without.
void checkTossSettings() {
  if (settings.inbound.empty()) fail(ErrorNumber::kBadFileName, std::string(kNoInbound));
  tossState.ownAddresses = boardAddresses(settings);
  checkRouteSettings();
  for (EchoArea& area : readEchoAreas(settings)) tossFiles.conferences.push_back({std::move(area), nullptr, 0, false});
}

void openTossMessageBase() {
  tossFiles.messageBase = MessageFile::open(settings.msgBase);
  tossState.activeMessages = tossFiles.messageBase->countActiveMessages();
}

// The board taken as tarsier takes it (runner/board_step.h): holding it,
// the toss clears away what a killed tarsier run left beside the mailer, as
// every holder of the lock does.
TossPoint logOpen() {
  if (!takeTheBoard(tossState.stage, TossStage::kConfiguration, TossStage::kLogOpen, kTossStartedLine))
    return TossPoint::kBoardBusy;
  return TossPoint::kSettings;
}

// Another run holds the board: the program ends at once.
TossPoint boardBusy() {
  tossState.boardBusy = true;
  reportBoardBusy(kTossBoardBusyLine);
  return TossPoint::kExit;
}

TossPoint settingsStep() {
  setStage(TossStage::kConfiguration);  loadSettings();  checkTossSettings();
  return TossPoint::kMessageBase;
}

TossPoint messageBaseStep() {
  showStage(kOpeningStage);
  setStage(TossStage::kMessageBase);    openTossMessageBase();  openUsersFile();
  return TossPoint::kHistory;
}

TossPoint historyStep() {
  setStage(TossStage::kHistory);        finishStoppedTossBatch();
                                        openHistory(*tossFiles.messageBase);
  return TossPoint::kInbound;
}

TossPoint inboundStep() {
  showStage(kListingStage);  console.locate(kMessageAreaTopRow, 1);
  console.setColours(Colour::kBrightWhite, Colour::kBlack);
  setStage(TossStage::kInbound);        listInbound();
  return TossPoint::kNextItem;
}

TossPoint nextItem() {
  if (tossState.nextItem == tossState.items.size()) return TossPoint::kNormalEnd;
  tossState.callerOnNode = nodeWithCallerOn(*tossFiles.messageBase);
  if (tossState.callerOnNode != 0) return TossPoint::kCallerOn;
  const InboundItem& item = tossState.items[tossState.nextItem];
  tossState.currentItem = item.name;
  tossState.itemDirectory = item.insecure ? settings.insecureInbound : settings.inbound;
  showStageKeepingRow(kTossingStage);   progress("  " + caretControlBytes(item.name) + (item.insecure ? std::string(kFromInsecure) : ""));
  setStage(TossStage::kPacketToss);
  if (item.kind == InboundKind::kPacket) {
    tossPacketFile(inboundPath(item.name));
  } else {
    // A bundle's packets are taken out into the inbound: what was tossed
    // before it leaves the inbound first.
    setStage(TossStage::kDisposal);     endTossBatch();
    setStage(TossStage::kPacketToss);   tossBundle(inboundPath(item.name));
  }
  return TossPoint::kDisposal;
}

// A packet left in the inbound for a full message file: which file, why,
// and (once a run) what the sysop does.
void reportFull(const std::string& name) {
  std::string which = tossState.fullMessageFile +
                      (tossState.fullArea.empty() ? std::string(" (MSGBASE)") : " (area " + tossState.fullArea + ")");
  std::string line = name + " stays in the inbound: " + which + " is full";
  if (tossState.firstFull.empty()) tossState.firstFull = line + " (" + tossState.fullReason + ")";
  std::vector<std::string> lines = {"  " + line, "  (" + tossState.fullReason + ")"};
  if (tossState.leftInFullFiles++ == 0)
    for (std::string_view advice : kFullFileAdvice) lines.emplace_back(advice);
  for (const std::string& shown : lines) {
    activityLog.writeLine(shown);
    console.writeLine(std::string_view(shown).substr(0, kConsoleColumns - 1));
  }
}

void disposeOfItem() {
  const std::string& realName = tossState.currentItem;
  std::string path = inboundPath(realName);
  std::string name = caretControlBytes(realName);  // as the log and the console show it
  auto keep = [&](std::string_view suffix) { return caretControlBytes(keepInInbound(path, realName, suffix)); };
  switch (tossState.outcome) {
    case PacketOutcome::kTossed:
      removeWhenBatchEnds(path, realName);
      return;
    case PacketOutcome::kDamaged:
      reportKept("  " + name + " is damaged (" + tossState.damage + "): kept as " + keep(".bad"));
      return;
    case PacketOutcome::kHeld:
      reportKept("  " + name + " holds netmail for another address or other files: kept as " +
                 keep(".held"));
      return;
    case PacketOutcome::kEchomail:
      reportKept("  " + name + echomailKept(keep(kEchomailSuffix)));
      return;
    case PacketOutcome::kTooBig:
      reportKept("  " + name + " is not unpacked (" + tossState.damage + "): kept as " +
                 keep(".toobig"));
      return;
    case PacketOutcome::kLeftAlone:
      reportKept("  " + name + " is left alone: " + tossState.damage);
      return;
    case PacketOutcome::kRefused:
      reportKept("  " + name + " " + tossState.damage + ": kept as " + keep(tossState.refusedSuffix) +
                 ", nothing in it posted");
      return;
    case PacketOutcome::kLeftForNextRun:
      return;
    case PacketOutcome::kMessageFileFull:
      reportFull(name);
      return;
  }
}

// Everything posted from an item is on disk before the item goes: a tossed
// one waits for the batch's end, and the batch ends before an item is kept
// under another name (toss/toss_batch.h).
TossPoint disposalStep() {
  setStage(TossStage::kDisposal);       if (tossState.outcome != PacketOutcome::kTossed) endTossBatch();
                                        disposeOfItem();  if (tossBatchDue()) endTossBatch();
                                        activityLog.flush();
  ++tossState.nextItem;
  return tossState.callerOnNode != 0 ? TossPoint::kCallerOn : TossPoint::kNextItem;
}

// A caller is on the board (board/node_records.h): the item being tossed,
// if any, and the ones after it stay in the inbound as they are.
std::string callerOnLine() {
  return std::string(kCallerOnNode) + std::to_string(tossState.callerOnNode) + std::string(kLeftForNextRun);
}

TossPoint callerOn() {
  setStage(TossStage::kDisposal);       endTossBatch();
  progress("  " + callerOnLine());
  return TossPoint::kNormalEnd;
}

// Each message file the run posted into that is nearly full, and once what
// the sysop does before the toss has to leave its mail in the inbound.
void reportNearlyFull() {
  std::vector<std::string> lines;
  auto look = [&](MessageFile& file, int active, const std::string& which) {
    std::string reason = nearlyFullReason(file, active);
    if (!reason.empty()) lines.push_back("  " + file.path() + " " + which + " is nearly full: " + reason);
  };
  if (tossState.postedIntoMessageBase) look(*tossFiles.messageBase, tossState.activeMessages, "(MSGBASE)");
  for (TossConference& conference : tossFiles.conferences)
    if (conference.file) look(*conference.file, conference.activeMessages, "(area " + conference.area.tag + ")");
  if (lines.empty()) return;
  lines.emplace_back(kNearlyFullAdvice);
  for (const std::string& line : lines) {
    activityLog.writeLine(line);
    console.writeLine(std::string_view(line).substr(0, kConsoleColumns - 1));
  }
}

TossPoint normalEnd() {
  setStage(TossStage::kDisposal);       endTossBatch();
  setStage(TossStage::kMessageBase);    reportNearlyFull();
  if (tossState.items.empty()) console.writeLine(kNothingToToss);
  progress("  Posted " + std::to_string(tossState.posted) + ", duplicates " + std::to_string(tossState.duplicates) +
           ", not for this board " + std::to_string(tossState.held));
  activityLog.writeStampedLine(kTossEndedNormallyLine);
  return TossPoint::kClosingSequence;
}

// The file the stage in force was working on when it failed.
std::string failedFile() {
  switch (tossState.stage) {
    case TossStage::kConfiguration: return std::string(kConfigurationFileName);
    case TossStage::kHistory: return std::string(kHistoryName);
    case TossStage::kInbound: return tossState.itemDirectory.empty() ? settings.inbound : tossState.itemDirectory;
    case TossStage::kPacketToss:
    case TossStage::kDisposal: return tossState.currentItem;
    case TossStage::kNone:
    case TossStage::kLogOpen:
    case TossStage::kMessageBase: break;
  }
  return settings.msgBase;
}

std::string tossErrorLine() { return std::string(kErrorWas) + numberForm(tossState.lastFailure) + std::string(kIn) + failedFile(); }

TossPoint abnormalEnd() {
  tossState.endedAbnormally = true;
  std::string errorLine = tossErrorLine();
  reportAbnormalEnd(errorLine, errorLine, std::string(kTossEndedAbnormallyLine));
  return TossPoint::kClosingSequence;
}

// Each file leaves its slot before it is closed, so a close that fails is
// never tried again.
TossPoint closingSequence() {
  activityLog.close();
  if (auto base = std::move(tossFiles.messageBase)) base->close();
  if (auto history = std::move(tossFiles.history)) history->close();
  if (auto users = std::move(tossFiles.users)) users->close();
  if (auto journal = std::move(tossFiles.journal)) journal->close();
  if (auto queue = std::move(tossFiles.forwardingQueue)) queue->close();
  for (TossConference& conference : tossFiles.conferences)
    if (auto file = std::move(conference.file)) file->close();
  leaveTheBoard();
  showFarewell();
  return TossPoint::kExit;
}

// The stage's failure text, the second half of its expletive line.
std::string failureText(TossStage stage) {
  switch (stage) {
    case TossStage::kConfiguration: return std::string(kConfigurationText);
    case TossStage::kMessageBase: return std::string(kMessageBaseText) + settings.msgBase + ".";
    case TossStage::kHistory: return std::string(kHistoryText);
    case TossStage::kInbound: return std::string(kInboundText) + failedFile() + ".";
    case TossStage::kPacketToss: return std::string(kPacketTossText) + tossState.currentItem + ".";
    case TossStage::kDisposal: return std::string(kDisposalText) + tossState.currentItem + ".";
    case TossStage::kNone:
    case TossStage::kLogOpen: break;
  }
  return "";
}

TossPoint dispatch(const Failure& failure) {
  switch (tossState.stage) {
    case TossStage::kNone: break;
    case TossStage::kLogOpen:
      tossState.endedAbnormally = true;  // nothing was tossed, and the log could not say so
      tossState.endReason = failureReason(failure, std::string(kActivityLogName));
      reportLogOpenProblem(kLogOpenProblem);
      return TossPoint::kClosingSequence;
    default: {
      if (tossState.stage == TossStage::kConfiguration)
        if (auto file = std::move(fileSlots.config)) file->close();
      tossState.lastFailure = failure.errorNumber;
      tossState.endReason = failureReason(failure, failedFile());
      // No TARSIER.CFG, looked for before any file is made (the board lock
      // is taken only once it is found): the report goes to the console (and
      // standard error) only, and the toss ends.
      if (!boardLockHeld()) {
        tossState.endedAbnormally = true;
        reportBeforeTheBoard({failureText(tossState.stage), failure.what(), tossErrorLine()});
        return TossPoint::kClosingSequence;
      }
      console.setColours(Colour::kBrightWhite, Colour::kRed);
      std::string expletive = settings.expletive + failureText(tossState.stage);
      std::string context = std::string("(") + failure.what() + ")";
      activityLog.writeLine(expletive);
      activityLog.writeLine(context);
      console.writeLine(expletive);
      console.writeLine(context);
      if (tossState.stage == TossStage::kPacketToss || tossState.stage == TossStage::kDisposal) {
        activityLog.writeLine(kPacketStays);
        console.writeLine(kPacketStays);
      }
      return TossPoint::kAbnormalEnd;
    }
  }
  throw failure;
}

TossPoint runSegment(TossPoint point) {
  switch (point) {
    case TossPoint::kLogOpen: return logOpen();
    case TossPoint::kBoardBusy: return boardBusy();
    case TossPoint::kSettings: return settingsStep();
    case TossPoint::kMessageBase: return messageBaseStep();
    case TossPoint::kHistory: return historyStep();
    case TossPoint::kInbound: return inboundStep();
    case TossPoint::kNextItem: return nextItem();
    case TossPoint::kDisposal: return disposalStep();
    case TossPoint::kCallerOn: return callerOn();
    case TossPoint::kNormalEnd: return normalEnd();
    case TossPoint::kAbnormalEnd: return abnormalEnd();
    case TossPoint::kClosingSequence: return closingSequence();
    case TossPoint::kExit: break;
  }
  return TossPoint::kExit;
}

void reportUncaught(const Failure& failure) {
  tossState.endReason = "stopped: " + failureReason(failure, failedFile()) + " was not caught";
  reportUncaughtFailure("Tarsier-toss", failure);
}

int exitStatus() {
  TossExitStatus status = tossState.boardBusy         ? TossExitStatus::kBoardBusy
                          : tossState.endedAbnormally ? TossExitStatus::kAbnormalEnd
                          : tossState.callerOnNode != 0 ? TossExitStatus::kCallerOn
                          : tossState.leftInFullFiles > 0 ? TossExitStatus::kMessageFileFull
                          : tossState.kept > 0      ? TossExitStatus::kKept
                                                    : TossExitStatus::kAllTossed;
  return static_cast<int>(status);
}

void abandonOpenFiles() {
  closeTheLogQuietly();
  fileSlots = {};
  tossFiles = {};
  leaveTheBoard();
}

}  // namespace

std::string tossEndReason(int status) {
  switch (static_cast<TossExitStatus>(status)) {
    case TossExitStatus::kAllTossed:
    case TossExitStatus::kUsage: return "";
    case TossExitStatus::kBoardBusy: return std::string(kBoardBusyReason);
    case TossExitStatus::kAbnormalEnd: return "ended abnormally: " + tossState.endReason;
    case TossExitStatus::kMessageFileFull: {
      std::string reason = tossState.firstFull + std::string(kFullFileTodo);
      if (tossState.leftInFullFiles > 1)
        reason += "; " + std::to_string(tossState.leftInFullFiles) + " files left in the inbound in all";
      return reason;
    }
    case TossExitStatus::kHandlerFailure: return tossState.endReason;
    case TossExitStatus::kCallerOn: return callerOnLine();
    case TossExitStatus::kKept: break;
  }
  std::string reason = tossState.firstKept;
  if (tossState.kept > 1) reason += "; " + std::to_string(tossState.kept) + " files kept in all";
  return reason;
}

int runToss(const std::vector<std::string>&) {
  PointRun<TossPoint> run{kTossBanner, kTossNotice, TossPoint::kLogOpen, TossPoint::kExit,
                          runSegment,  dispatch,    reportUncaught,      abandonOpenFiles};
  if (!runPoints(run)) return static_cast<int>(TossExitStatus::kHandlerFailure);
  return exitStatus();
}
