// The outbound packet file of a message: its name and place, its 58-byte
// header, and writing a message into it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/file_system.h"

// The names of one directory by their upper-case form, each with the
// entries that carry it in the order the directory listed them.
using DirectoryIndex = std::unordered_map<std::string, std::vector<std::string>>;

// The directories that the case-insensitive packet lookup has listed during
// the run, by path, with the packets the run created there since; set by
// writeNetmailPacket.
extern std::map<std::string, DirectoryIndex> directoryIndexes;
// The zone directories by their names as built, with the entries found
// for them; each is looked up once per run. Set by writeNetmailPacket.
extern std::map<std::string, std::string> zoneDirectories;

// What is the same for every message to one packet node during a run: the
// packet file's name as built and the node's busy flag. By the node's zone,
// net and node (nodeKey); set by packetFileName and destinationFlagPath,
// and started afresh when the outbound, the flavour or the main zone change.
struct NodePaths {
  std::string packetName;
  std::string flagPath;
};
extern std::unordered_map<uint64_t, NodePaths> nodePaths;

// The paths of the current message's packet node (packetAddress), worked
// out on its first message of the run.
const NodePaths& packetNodePaths();

// The path with its last component replaced by the entry of its parent
// directory that matches it in any case (an exact match first); the path
// itself when nothing matches.
std::string caseInsensitivePath(const std::string& path);
// The same, with what was found there: a file, a directory, or (when
// nothing matches) kNone. One look at the name when it exists as built.
struct FoundPath {
  std::string path;
  EntryKind kind = EntryKind::kNone;
};
FoundPath lookUpCaseInsensitively(const std::string& path);

// The zone directory's suffix: the zone in upper-case hex, padded to three digits.
std::string zoneSuffix(uint16_t zone);

// The packet file's path as built: OUTBOUND (or OUTBOUND.zzz for another
// zone than the main zone), the path separator ("\\" on Windows, "/"
// elsewhere), the net and node in hex, ".", FLAVOR. Valid while the run goes on.
const std::string& packetFileName();

// True when the current message goes to another zone whose directory beside
// an existing outbound is missing: the message cannot be sent until the
// sysop makes it. Never true for routed mail, whose zone directory is the
// route target's. Never fails.
bool zoneDirectoryMissing();

// The busy flag of the node whose packet the current message goes into,
// beside that packet: the destination's node (a point's mail goes into its
// node's packet, so its node's flag), or for routed mail the route's target.
// Valid while the run goes on.
const std::string& destinationFlagPath();

// Gives a packet that waits in the outbound with another password than its
// node's (the sysop changed it, or set one, since the packet was started)
// the node's password, and logs it: the uplink accepts only that one, and
// the whole packet goes in one session. The header's other fields stay.
// True when the password was renewed; a packet without a password set for
// its node is left alone.
bool renewPacketPassword(File& packet, int64_t length, const std::string& path);

// The 58-byte packet header for the current message.
std::string packetHeaderBytes();

// Adds the current message to its packet file (a new packet with its
// header, or an existing one continued over its terminator) in the export
// batch, counts it in runState.exportedCount, shows its progress lines and
// writes its log line. First the destination node's busy flag is taken for
// the rest of the run (busy_flags.h): when someone else holds it, nothing
// is written or counted and the result is false. A failure to make the flag
// (a missing zone directory: 76) is a failure of the write. A write that
// fails part-way leaves the packet as it was before. Needs the board lock.
bool writeNetmailPacket();
