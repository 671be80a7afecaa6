// The outbound packet file of a message: its name and place, its 58-byte
// header, and writing a message into it.
#pragma once

#include <cstdint>
#include <string>

// The zone directory's suffix: the zone in upper-case hex, padded to three digits.
std::string zoneSuffix(int16_t zone);

// The packet file's path as built: OUTBOUND (or OUTBOUND.zzz for another
// zone than the main zone), "/", the net and node in hex, ".", FLAVOR.
std::string packetFileName();

// True when the current message goes to another zone whose directory beside
// an existing outbound is missing: the message cannot be sent until the
// sysop makes it. Never fails.
bool zoneDirectoryMissing();

// The 58-byte packet header for the current message.
std::string packetHeaderBytes();

// Writes the current message into its packet file (a new packet with its
// header, or an existing one continued over its terminator), counts it in
// runState.exportedCount, shows its progress lines and writes its log line.
// A write that fails part-way leaves the packet as it was before.
void writeNetmailPacket();
