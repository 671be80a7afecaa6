// The 58-byte header of the packet a message goes into.
#pragma once

#include <cstdint>
#include <string>

#include "common/file_system.h"

// Gives a packet that waits in the outbound with another password than its
// node's (the sysop changed it, or set one, since the packet was started)
// the node's password, and logs it: the uplink accepts only that one, and
// the whole packet goes in one session. The header's other fields stay.
// True when the password was renewed; a packet without a password set for
// its node is left alone.
bool renewPacketPassword(File& packet, int64_t length, const std::string& path);

// The 58-byte packet header for the current message.
std::string packetHeaderBytes();
