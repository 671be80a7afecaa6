// Writing a message into its packet file in the outbound directory.
#include "packet/packet_file.h"

#include <cstdio>
#include <utility>

#include "address/subject_address.h"
#include "address/origin_choice.h"
#include "address/route_choice.h"
#include "board/board_lock.h"
#include "common/bytes.h"
#include "common/error_number.h"
#include "common/failure.h"
#include "common/file_system.h"
#include "common/number.h"
#include "common/program_state.h"
#include "common/text.h"
#include "config/configuration.h"
#include "console/activity_log.h"
#include "console/activity_log_lines.h"
#include "console/console.h"
#include "scan/header_scan.h"
#include "scan/message_text.h"
#include "packet/export_batch.h"
#include "outbound/busy_flags.h"
#include "packet/control_lines.h"
#include "packet/message_date.h"
#include "packet/outbound_lookup.h"
#include "packet/packed_message.h"
#include "packet/packet_header.h"
#include "packet/reply_thread.h"
#include "pktformat/packet_layout.h"

std::map<std::string, std::string> zoneDirectories;
std::unordered_map<uint64_t, NodePaths> nodePaths;

namespace {

constexpr std::string_view kCreating = "Creating FTSC-0001 Netmail Packet";
constexpr std::string_view kAppending = "Appending Netmail Packet";
constexpr std::string_view kFor = " for ";
constexpr std::string_view kVia = " via ";
constexpr std::string_view kFromLabel = "From:  ";
constexpr std::string_view kNameGap = "     ";
constexpr std::string_view kToLabel = "To:  ";
constexpr std::string_view kFirstLineEnd = "               ";         // 15 blanks
constexpr std::string_view kSecondLineEnd = "                       ";  // 23 blanks
constexpr std::string_view kSysopName = "SYSOP";

// The control lines of the message in hand, in a buffer each message reuses.
std::string controlLineBlock;

}  // namespace

namespace {

// The directory of the packet's node (the destination's, or for routed
// mail the route target's), a zone directory looked up once per run.
std::string packetDirectory() {
  if (packetAddress.zone == runState.mainZone) return settings.outbound;
  std::string built = settings.outbound + "." + zoneSuffix(packetAddress.zone);
  auto known = zoneDirectories.find(built);
  if (known != zoneDirectories.end()) return known->second;
  return zoneDirectories.emplace(built, caseInsensitivePath(built)).first->second;
}

// The settings that nodePaths was built with.
struct NodePathsBasis {
  std::string outbound;
  std::string flavor;
  int16_t mainZone = 0;
};
NodePathsBasis nodePathsBasis;

uint64_t nodeKey(const FidoAddress& node) {
  return uint64_t{node.zone} << 32 | uint64_t{node.net} << 16 | uint64_t{node.node};
}

}  // namespace

const NodePaths& packetNodePaths() {
  if (settings.outbound != nodePathsBasis.outbound || settings.flavor != nodePathsBasis.flavor ||
      runState.mainZone != nodePathsBasis.mainZone) {
    nodePaths.clear();
    nodePathsBasis = {settings.outbound, settings.flavor, runState.mainZone};
  }
  uint64_t key = nodeKey(packetAddress);
  auto known = nodePaths.find(key);
  if (known != nodePaths.end()) return known->second;
  const HexPairs& pairs = packetHexPairs;
  std::string netNode = pairs.netHigh + pairs.netLow + pairs.nodeHigh + pairs.nodeLow;
  std::string directory = packetDirectory();
  NodePaths paths{joinPath(directory, netNode + "." + settings.flavor), busyFlagPath(directory, netNode)};
  return nodePaths.emplace(key, std::move(paths)).first->second;
}

namespace {

// Routed mail names the destination without its trailing blanks, then the
// node whose packet takes it.
void showProgress(std::string_view action) {
  if (packetRouted)
    console.writeLine(
        {action, kFor, trimTrailingBlanks(destinationField()), kVia, addressText(packetAddress), kFirstLineEnd});
  else
    console.writeLine({action, kFor, destinationField(), kFirstLineEnd});
  console.writeLine({kFromLabel, messageHeader.fromName, kNameGap, kToLabel, messageHeader.toName, kSecondLineEnd});
}

}  // namespace

std::string zoneSuffix(uint16_t zone) {
  char digits[8];
  std::snprintf(digits, sizeof digits, "%03X", static_cast<unsigned>(zone));
  return digits;
}

const std::string& packetFileName() { return packetNodePaths().packetName; }

bool zoneDirectoryMissing() {
  // A route's target whose zone has no directory is the settings' fault,
  // not the message's: every netmail of that route would meet it.
  if (packetRouted || packetAddress.zone == runState.mainZone) return false;
  try {
    return fileSystem().isDirectory(settings.outbound) && !fileSystem().isDirectory(packetDirectory());
  } catch (const Failure&) {
    return false;  // the outbound could not be listed: not the message's fault
  }
}

const std::string& destinationFlagPath() { return packetNodePaths().flagPath; }

bool writeNetmailPacket() {
  if (console.drawsEveryMessage()) showStatusPanel();
  std::string& controlLines = controlLineBlock;
  controlLines.clear();
  findRepliedMessage();
  appendControlLines(controlLines);
  runState.exportedCount = add16(runState.exportedCount, 1);
  if (equalsInUpperCase(messageHeader.fromName, kSysopName)) messageHeader.fromName = settings.sysop;
  const NodePaths& node = packetNodePaths();
  const std::string& builtName = node.packetName;
  messageText.insert(0, controlLines);
  const std::string& message = packedMessageBytes();
  // The message as it would go out is ready (a failure's return letter
  // quotes it); nothing of the node's is touched before its flag is held.
  if (!holdNodeFlag(node.flagPath)) {
    runState.exportedCount = add16(runState.exportedCount, -1);
    return false;
  }
  PacketPlace place = placeOfPacket(builtName);
  showProgress(place.exists ? kAppending : kCreating);
  addToPacket(builtName, place, message);
  runState.fate = MessageFate::kInPacket;
  runState.sentCount = add16(runState.sentCount, 1);
  activityLog.writeLine(exportLogLine());
  return true;
}
