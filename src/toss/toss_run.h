// The toss run from start to end: start-up, the settings, the message base
// and the history, the inbound listing, each packet or bundle tossed and
// then removed or kept, the normal or abnormal end and the closing.
#pragma once

#include <string>
#include <vector>

// The points a toss goes through. A segment of steps runs from one point to
// the next; a failure's handler names the point where the run goes on.
enum class TossPoint {
  kLogOpen,          // the activity log and its start line
  kSettings,         // TARSIER.CFG, INBOUND, the board's addresses
  kMessageBase,      // the message base, its messages counted, the users file
  kHistory,          // the history of tossed netmail
  kInbound,          // the packets and bundles in the inbound
  kNextItem,         // toss the next packet or bundle
  kDisposal,         // remove it, or keep it under a new name
  kNormalEnd,
  kAbnormalEnd,      // after a reported failure
  kClosingSequence,
  kExit,
};

inline constexpr int kTossUncaughtFailureStatus = 255;

// One whole toss in the current directory. Returns the exit status: 0
// after every orderly end, 255 after a failure that no stage catches.
int runToss(const std::vector<std::string>& arguments);
