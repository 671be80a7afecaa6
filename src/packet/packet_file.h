// The outbound packet file of a message: its name and place, and writing a
// message into it (its header in packet_header.h, the lookup of its name in
// outbound_lookup.h).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>

#include "common/file_system.h"
#include "packet/outbound_lookup.h"
#include "packet/packet_header.h"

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

// Adds the current message to its packet file (a new packet with its
// header, or an existing one continued over its terminator) in the export
// batch, counts it in runState.exportedCount, shows its progress lines and
// writes its log line. First the destination node's busy flag is taken for
// the rest of the run (busy_flags.h): when someone else holds it, nothing
// is written or counted and the result is false. A failure to make the flag
// (a missing zone directory: 76) is a failure of the write. A write that
// fails part-way leaves the packet as it was before. Needs the board lock.
bool writeNetmailPacket();
