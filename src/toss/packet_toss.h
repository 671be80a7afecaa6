// Tossing one inbound packet: every whole packed message addressed to one
// of the board's addresses is posted as a private message to its to-name,
// once; the packet's outcome says what becomes of the file.
#pragma once

#include <string>
#include <string_view>

#include "toss/netmail_address.h"

// The most bytes of a packed message's text the toss holds: ample for the
// control lines in front and the board's 99 lines of 72 characters. A
// longer text is cut there (and its message ends with the cut line).
inline constexpr size_t kMostTextBytes = 64 * 1024;

// One packed message as the toss takes it: the names and the subject in
// their board form (boardField), the text as stored up to kMostTextBytes.
struct InboundNetmail {
  PackedRoute route;
  std::string fromName, toName, subject, dateTime;
  std::string_view text;
  bool textCut = false;  // the text was longer than kMostTextBytes
};

// Tosses one message: netmail for another address is counted as held and
// reported; a message seen before is counted as a duplicate and reported;
// any other is posted (postNetmail). Fails as the posting fails.
void tossNetmail(const InboundNetmail& netmail);

// Tosses the packet file at path (in the inbound, or one taken out of a
// bundle) and sets tossState.outcome: kDamaged with tossState.damage when
// the file breaks the packet layout (the whole messages before the damage
// are tossed), kHeld when a message in it is for another address, else
// kTossed. Fails as the file system or the posting fails.
void tossPacketFile(const std::string& path);
