// Tossing one inbound packet: every whole packed message addressed to one
// of the board's addresses is posted as a private message to its to-name,
// once; the packet's outcome says what becomes of the file.
#pragma once

#include <string>
#include <string_view>

#include "toss/netmail_address.h"

// One packed message as the packet holds it.
struct InboundNetmail {
  PackedRoute route;
  std::string_view fromName, toName, subject, dateTime, text;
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
