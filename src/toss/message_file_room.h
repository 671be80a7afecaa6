// How close a message file is to taking no more: a sysop packs or
// renumbers a busy conference with the board's CONFIG before the toss has
// to leave its echomail in the inbound.
#pragma once

#include <string>

#include "msgbase/message_file.h"

// Past this share of a bound (percent) a file is nearly full.
inline constexpr int kNearlyFullPercent = 90;

// Why the file is nearly full, its active messages given: each bound past
// kNearlyFullPercent, "message number 9120 of 9999", "95 of its maximum of
// 100 messages", "record 380 of 400", joined with ", "; empty when none is.
// Fails as the file system fails.
std::string nearlyFullReason(MessageFile& file, int activeMessages);
