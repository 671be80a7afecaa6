// The outbound packet file of a message: its name and place, its 58-byte
// header, and writing a message into it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

// The names of one directory by their upper-case form, each with the
// entries that carry it in the order the directory listed them.
using DirectoryIndex = std::unordered_map<std::string, std::vector<std::string>>;

// The directories that the case-insensitive packet lookup has listed during
// the run, by path, with the packets the run created there since; set by
// writeNetmailPacket.
extern std::map<std::string, DirectoryIndex> directoryIndexes;
// The packets this run has written, by path, with the length it left each
// one at: a packet still of that length needs no check of its end before
// it is continued. Set by writeNetmailPacket.
extern std::map<std::string, int64_t> packetLengths;

// The zone directory's suffix: the zone in upper-case hex, padded to three digits.
std::string zoneSuffix(int16_t zone);

// The packet file's path as built: OUTBOUND (or OUTBOUND.zzz for another
// zone than the main zone), "/", the net and node in hex, ".", FLAVOR.
std::string packetFileName();

// True when the current message goes to another zone whose directory beside
// an existing outbound is missing: the message cannot be sent until the
// sysop makes it. Never true for routed mail, whose zone directory is the
// route target's. Never fails.
bool zoneDirectoryMissing();

// The busy flag of the node whose packet the current message goes into,
// beside that packet: the destination's node (a point's mail goes into its
// node's packet, so its node's flag), or for routed mail the route's target.
std::string destinationFlagPath();

// The 58-byte packet header for the current message.
std::string packetHeaderBytes();

// Writes the current message into its packet file (a new packet with its
// header, or an existing one continued over its terminator), counts it in
// runState.exportedCount, shows its progress lines and writes its log line.
// First the destination node's busy flag is taken for the rest of the run
// (busy_flags.h): when someone else holds it, nothing is written or
// counted and the result is false. A failure to make the flag (a missing
// zone directory: 76) is a failure of the write. A write that fails
// part-way leaves the packet as it was before. Needs the board lock.
bool writeNetmailPacket();
