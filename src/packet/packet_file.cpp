// Writing a message into its packet file in the outbound directory.
//
// Names on the board's own file system are case-insensitive, and mailers on
// Linux write zone directories and packets in lower case, so the zone
// directory and the packet file are looked up case-insensitively in their
// parent directory: an exact match wins, then an entry that differs only in
// case; a new packet is created under the name as built.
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
#include "msgbase/header_scan.h"
#include "msgbase/message_text.h"
#include "packet/export_batch.h"
#include "packet/busy_flags.h"
#include "packet/control_lines.h"
#include "packet/message_date.h"
#include "packet/packed_message.h"
#include "pktformat/packet_layout.h"

std::map<std::string, DirectoryIndex> directoryIndexes;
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

// The header's password field: the password, filled up with NULs.
std::string passwordField(const std::string& password) {
  std::string field = password.substr(0, PacketLayout::kPasswordSize);
  field.resize(PacketLayout::kPasswordSize, '\0');
  return field;
}

// The directory's names by their upper-case form. A directory is listed
// once per run: a run that creates many new packets would otherwise read
// the whole outbound once per packet. An entry that another program adds in
// another case while the run goes on is not seen (the packet is created
// under the name as built); one that it removes fails the existence test
// that every candidate must still pass.
const DirectoryIndex& indexOf(const std::string& directory) {
  auto found = directoryIndexes.find(directory);
  if (found != directoryIndexes.end()) return found->second;
  DirectoryIndex index;
  for (std::string& entry : fileSystem().listDirectory(directory)) index[upperCase(entry)].push_back(std::move(entry));
  return directoryIndexes.emplace(directory, std::move(index)).first->second;
}


}  // namespace

// The path with its last component replaced by the entry of its parent
// directory that matches it in any case; the path itself when it exists as
// built, or when nothing matches. Any kind of entry matches, as on the
// board's own file system: a directory 01180001.out in the packet's place
// is met as such (75), a file OUT.02e in the zone directory's place too (76).
std::string caseInsensitivePath(const std::string& path) { return lookUpCaseInsensitively(path).path; }

FoundPath lookUpCaseInsensitively(const std::string& path) {
  auto found = [](EntryKind kind) { return kind == EntryKind::kFile || kind == EntryKind::kDirectory; };
  EntryKind kind = fileSystem().kindOf(path);
  if (found(kind)) return {path, kind};
  std::string parent = parentPath(path);
  // A directory indexed once was a directory then; only a new one is looked at.
  if (!directoryIndexes.count(parent) && !fileSystem().isDirectory(parent)) return {path, EntryKind::kNone};
  const DirectoryIndex& index = indexOf(parent);
  auto matches = index.find(upperCase(lastComponent(path)));
  if (matches == index.end()) return {path, EntryKind::kNone};
  for (const std::string& entry : matches->second) {
    std::string candidate = joinPath(parent, entry);
    if (EntryKind candidateKind = fileSystem().kindOf(candidate); found(candidateKind)) return {candidate, candidateKind};
  }
  return {path, EntryKind::kNone};
}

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

bool renewPacketPassword(File& packet, int64_t length, const std::string& path) {
  std::string password = packetPasswordFor(packetAddress);
  if (password.empty() || length < static_cast<int64_t>(PacketLayout::kHeaderSize)) return false;
  std::string wanted = passwordField(password);
  if (packet.readAt(PacketLayout::kPasswordOffset, PacketLayout::kPasswordSize) == wanted) return false;
  packet.writeAt(PacketLayout::kPasswordOffset, wanted);
  activityLog.writeLine(std::string(kPasswordRenewed) + path);
  return true;
}

std::string packetHeaderBytes() {
  std::string out;
  putU16le(out, packetOriginAddress.node);
  putU16le(out, packetAddress.node);
  putI16le(out, numberFromText(messageDate.year));
  putI16le(out, numberFromText(messageDate.month));
  putI16le(out, numberFromText(messageDate.day));
  putI16le(out, numberFromText(messageDate.hour));
  putI16le(out, numberFromText(messageDate.minute));
  putI16le(out, numberFromText(messageDate.second));
  putI16le(out, PacketLayout::kBaud);
  putI16le(out, PacketLayout::kPacketType);
  putU16le(out, packetOriginAddress.net);
  putU16le(out, packetAddress.net);
  putI16le(out, PacketLayout::kProductCodeAndSerial);
  out += passwordField(packetPasswordFor(packetAddress));
  putU16le(out, packetOriginAddress.zone);
  putU16le(out, packetAddress.zone);
  out.append(PacketLayout::kFillSize, '\0');
  return out;
}

bool writeNetmailPacket() {
  if (console.drawsEveryMessage()) showStatusPanel();
  std::string& controlLines = controlLineBlock;
  controlLines.clear();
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
