// The toss run from start to end: start-up, the settings, the message base
// and the history, the inbound listing, each packet or bundle tossed and
// then removed or kept, the normal or abnormal end and the closing.
#pragma once

#include <string>
#include <vector>

// The points a toss goes through. A segment of steps runs from one point to
// the next; a failure's handler names the point where the run goes on.
enum class TossPoint {
  kLogOpen,          // the board lock, the activity log and its start line
  kBoardBusy,        // another run holds the board lock: the toss ends at once
  kSettings,         // TARSIER.CFG, INBOUND, the board's addresses
  kMessageBase,      // the message base, its messages counted, the users file
  kHistory,          // the history of tossed netmail
  kInbound,          // the packets and bundles in the inbound
  kNextItem,         // toss the next packet or bundle
  kDisposal,         // remove it, or keep it under a new name
  kCallerOn,         // a caller is on the board: the rest is left for the next run
  kNormalEnd,
  kAbnormalEnd,      // after a reported failure
  kClosingSequence,
  kExit,
};

// The exit statuses of a toss, numbered as tarsier's own. A wrapper (cron,
// the mailer's after-session hook) tells from them whether all was done.
enum class TossExitStatus : int {
  kAllTossed = 0,         // ended in order, and nothing in the inbound was kept
  kAbnormalEnd = 1,       // ended abnormally: the packet being tossed stays in the inbound
  kUsage = 2,             // the command line could not be read; nothing was touched
  kKept = 3,              // ended in order, but a packet or bundle was kept (.bad, .held) or left alone
  kBoardBusy = 4,         // another run holds the board lock (TARSIER.LCK); nothing was touched
  kCallerOn = 5,          // ended in order, but a caller was on the board: what was not posted
                          // stays in the inbound for the next run
  kMessageFileFull = 6,   // ended in order, but a message file (MSGBASE or a conference's) was
                          // full: the packets with mail for it stay in the inbound
  kHandlerFailure = 255,  // a failure while another was being handled, or before the first stage
};

// One whole toss in the current directory. Returns its exit status.
int runToss(const std::vector<std::string>& arguments);

// The one-line reason of a toss that ended with status, for standard
// error, whenever the status is not 0: for kKept the report of the first
// file kept and how many were kept in all; for kCallerOn the node with the
// caller on; for kMessageFileFull the first packet left for a full file,
// the file and why, what to do, and how many were left in all; for an
// abnormal end or a failure not caught the error, its meaning and the file
// it failed on; for kBoardBusy the lock. Empty for kAllTossed.
std::string tossEndReason(int status);
