// Writing a message into its packet file in the outbound directory.
//
// Names on the board's own file system are case-insensitive, and mailers on
// Linux write zone directories and packets in lower case, so the zone
// directory and the packet file are looked up case-insensitively in their
// parent directory: an exact match wins, then an entry that differs only in
// case; a new packet is created under the name as built.
#include "packet/packet_file.h"

#include <unistd.h>

#include <cstdio>

#include "address/address.h"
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
#include "console/console.h"
#include "msgbase/header_scan.h"
#include "msgbase/message_text.h"
#include "packet/busy_flags.h"
#include "packet/message_date.h"
#include "packet/packed_message.h"
#include "pktformat/packet_layout.h"
#include "pktformat/packet_reader.h"

std::map<std::string, DirectoryIndex> directoryIndexes;
std::map<std::string, int64_t> packetLengths;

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
constexpr std::string_view kPasswordRenewed = "  Packet password renewed in ";
// A new packet is written under its name with ".", the run's PID and this
// added, then renamed: two runs never share a temporary name.
constexpr std::string_view kNewPacketSuffix = ".tarsier-new";

// The header's password field: the password, filled up with NULs.
std::string passwordField(const std::string& password) {
  std::string field = password.substr(0, PacketLayout::kPasswordSize);
  field.resize(PacketLayout::kPasswordSize, '\0');
  return field;
}

std::string parentOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

std::string nameOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string joined(const std::string& directory, const std::string& name) {
  return directory == "." ? name : (directory == "/" ? "/" + name : directory + "/" + name);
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

// A packet the run created goes into its directory's index, if it has one.
void rememberCreated(const std::string& path) {
  auto found = directoryIndexes.find(parentOf(path));
  if (found != directoryIndexes.end()) found->second[upperCase(nameOf(path))].push_back(nameOf(path));
}

// The path with its last component replaced by the entry of its parent
// directory that matches it in any case; the path itself when it exists as
// built, or when nothing matches. Any kind of entry matches, as on the
// board's own file system: a directory 01180001.out in the packet's place
// is met as such (75), a file OUT.02e in the zone directory's place too (76).
std::string caseInsensitivePath(const std::string& path) {
  auto exists = [](const std::string& candidate) {
    return fileSystem().isRegularFile(candidate) || fileSystem().isDirectory(candidate);
  };
  if (exists(path)) return path;
  std::string parent = parentOf(path);
  if (!fileSystem().isDirectory(parent)) return path;
  const DirectoryIndex& index = indexOf(parent);
  auto matches = index.find(upperCase(nameOf(path)));
  if (matches == index.end()) return path;
  for (const std::string& entry : matches->second) {
    std::string candidate = joined(parent, entry);
    if (exists(candidate)) return candidate;
  }
  return path;
}

// The directory and name of the packet's node: the destination's, or for
// routed mail the route target's.
std::string packetDirectory() {
  if (packetAddress.zone == runState.mainZone) return settings.outbound;
  return caseInsensitivePath(settings.outbound + "." + zoneSuffix(packetAddress.zone));
}

std::string baseName() {
  const HexPairs& pairs = packetHexPairs;
  return pairs.netHigh + pairs.netLow + pairs.nodeHigh + pairs.nodeLow + "." + settings.flavor;
}

// Routed mail names the destination without its trailing blanks, then the
// node whose packet takes it.
void showProgress(std::string_view action) {
  console.write(action);
  console.write(kFor);
  if (packetRouted) {
    console.write(trimTrailingBlanks(destinationField()));
    console.write(kVia);
    console.write(addressText(packetAddress));
  } else {
    console.write(destinationField());
  }
  console.writeLine(kFirstLineEnd);
  console.write(kFromLabel);
  console.write(messageHeader.fromName);
  console.write(kNameGap);
  console.write(kToLabel);
  console.write(messageHeader.toName);
  console.writeLine(kSecondLineEnd);
}

File& packetFile() { return *fileSlots.packetOrLetter; }

// Puts the packet written so far on disk and closes it; the slot is
// emptied first so that a failing close is not tried again.
void finishPacket() {
  packetFile().sync();
  auto file = std::move(fileSlots.packetOrLetter);
  file->close();
}

// A new packet: header and message, written under a temporary name and
// renamed into place once complete, so that the mailer never sees, and a
// killed run never leaves, a half-made packet under the packet's name. On
// a failure the temporary file is removed; the board lock's list names it
// for the next run in case this one is killed before.
void createPacket(const std::string& path, const std::string& message) {
  std::string temporary = path + "." + std::to_string(::getpid()) + std::string(kNewPacketSuffix);
  noteRunFile(temporary);
  fileSlots.packetOrLetter = fileSystem().open(temporary, OpenMode::kCreateEmpty);
  try {
    std::string header = packetHeaderBytes();
    packetFile().writeAt(0, std::string_view(header).substr(0, PacketLayout::kHeaderFirstPart));
    packetFile().writeAt(PacketLayout::kHeaderFirstPart, std::string_view(header).substr(PacketLayout::kHeaderFirstPart));
    packetFile().writeAt(PacketLayout::kHeaderSize, message);
    finishPacket();
    fileSystem().rename(temporary, path);
  } catch (const Failure&) {
    fileSlots.packetOrLetter.reset();
    try {
      fileSystem().remove(temporary);
    } catch (const Failure&) {
      // The original failure is the one reported.
    }
    throw;
  }
  rememberCreated(path);
  packetLengths[path] = static_cast<int64_t>(PacketLayout::kHeaderSize + message.size());
}

// Where the next message of an existing packet starts: over its terminator.
// A packet that a killed run left with a half-written last message (or
// without its terminator) is first cut back to its last complete message
// and given its terminator again. Any other content is continued over its
// last two bytes as it stands.
int64_t continuationPoint(const std::string& path, int64_t length) {
  int64_t overTerminator = length - static_cast<int64_t>(PacketLayout::kTerminatorSize);
  auto known = packetLengths.find(path);
  if (known != packetLengths.end() && known->second == length) return overTerminator;
  PacketView view = readPacket(packetFile().readAt(0, static_cast<size_t>(length)));
  if (view.valid || !view.headerComplete || view.damages.size() != 1) return overTerminator;
  const Damage& damage = view.damages.front();
  int64_t cut;
  if (damage.kind == DamageKind::kMissingTerminator) cut = static_cast<int64_t>(damage.offset);
  else if (damage.kind == DamageKind::kTruncatedMessage) cut = static_cast<int64_t>(view.messages.back().offset);
  else return overTerminator;
  packetFile().truncate(cut);
  packetFile().writeAt(cut, std::string(PacketLayout::kTerminatorSize, '\0'));
  return cut;
}

// A packet that waits in the outbound with another password than its node's
// (the sysop changed it, or set one, since the packet was started) gets the
// node's password now: the uplink accepts only that one, and the whole
// packet goes in one session. The header's other fields stay. Returns true
// when the password was renewed; a packet without a password set for its
// node is left alone.
bool renewPassword(int64_t length) {
  std::string password = packetPasswordFor(packetAddress);
  if (password.empty() || length < static_cast<int64_t>(PacketLayout::kHeaderSize)) return false;
  std::string wanted = passwordField(password);
  if (packetFile().readAt(PacketLayout::kPasswordOffset, PacketLayout::kPasswordSize) == wanted) return false;
  packetFile().writeAt(PacketLayout::kPasswordOffset, wanted);
  return true;
}

// An existing packet continued over its terminator. On a failure the file
// is cut back to its earlier length and its last two bytes are restored (a
// password renewed before stays renewed).
void appendToPacket(const std::string& path, const std::string& message) {
  fileSlots.packetOrLetter = fileSystem().open(path, OpenMode::kUpdateExisting);
  int64_t found = packetFile().size();
  if (found < static_cast<int64_t>(PacketLayout::kTerminatorSize))
    fail(ErrorNumber::kBadRecordNumber, path + ": too short to continue");
  if (renewPassword(found)) activityLog.writeLine(std::string(kPasswordRenewed) + path);
  int64_t start = continuationPoint(path, found);
  int64_t length = start + static_cast<int64_t>(PacketLayout::kTerminatorSize);
  std::string terminator = packetFile().readAt(start, PacketLayout::kTerminatorSize);
  try {
    packetFile().writeAt(start, message);
    finishPacket();
    packetLengths[path] = start + static_cast<int64_t>(message.size());
  } catch (const Failure&) {
    try {
      if (!fileSlots.packetOrLetter) fileSlots.packetOrLetter = fileSystem().open(path, OpenMode::kUpdateExisting);
      packetFile().truncate(length);
      packetFile().writeAt(start, terminator);
      finishPacket();
    } catch (const Failure&) {
      // The original failure is the one reported; the handler closes the file.
    }
    throw;
  }
}

}  // namespace

std::string zoneSuffix(int16_t zone) {
  char digits[8];
  std::snprintf(digits, sizeof digits, "%03X", static_cast<unsigned>(static_cast<uint16_t>(zone)));
  return digits;
}

std::string packetFileName() { return packetDirectory() + "/" + baseName(); }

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

std::string destinationFlagPath() {
  const HexPairs& pairs = packetHexPairs;
  return busyFlagPath(packetDirectory(), pairs.netHigh + pairs.netLow + pairs.nodeHigh + pairs.nodeLow);
}

std::string packetHeaderBytes() {
  std::string out;
  putI16le(out, packetOriginAddress.node);
  putI16le(out, packetAddress.node);
  putI16le(out, numberFromText(messageDate.year));
  putI16le(out, numberFromText(messageDate.month));
  putI16le(out, numberFromText(messageDate.day));
  putI16le(out, numberFromText(messageDate.hour));
  putI16le(out, numberFromText(messageDate.minute));
  putI16le(out, numberFromText(messageDate.second));
  putI16le(out, PacketLayout::kBaud);
  putI16le(out, PacketLayout::kPacketType);
  putI16le(out, packetOriginAddress.net);
  putI16le(out, packetAddress.net);
  putI16le(out, PacketLayout::kProductCodeAndSerial);
  out += passwordField(packetPasswordFor(packetAddress));
  putI16le(out, packetOriginAddress.zone);
  putI16le(out, packetAddress.zone);
  out.append(PacketLayout::kFillSize, '\0');
  return out;
}

bool writeNetmailPacket() {
  showStatusPanel();
  std::string msgidLine = buildMsgidLine(messageHeader.date, messageHeader.time);
  runState.exportedCount = add16(runState.exportedCount, 1);
  if (upperCase(messageHeader.fromName) == kSysopName) messageHeader.fromName = settings.sysop;
  std::string path = caseInsensitivePath(packetFileName());
  messageText = buildControlLines(msgidLine) + messageText;
  std::string message = packedMessageBytes();
  // The message as it would go out is ready (a failure's return letter
  // quotes it); nothing of the node's is touched before its flag is held.
  if (!holdNodeFlag(destinationFlagPath())) {
    runState.exportedCount = add16(runState.exportedCount, -1);
    return false;
  }
  if (!fileSystem().isRegularFile(path)) {
    showProgress(kCreating);
    createPacket(path, message);
  } else {
    showProgress(kAppending);
    appendToPacket(path, message);
  }
  runState.fate = MessageFate::kInPacket;
  runState.sentCount = add16(runState.sentCount, 1);
  activityLog.writeLine(exportLogLine());
  return true;
}
