#include "packet/echomail_packet.h"

#include <ctime>
#include <string>
#include <vector>

#include "address/origin_choice.h"
#include "address/route_choice.h"
#include "address/subject_address.h"
#include "common/number.h"
#include "common/program_state.h"
#include "common/text.h"
#include "config/configuration.h"
#include "console/activity_log.h"
#include "console/activity_log_lines.h"
#include "console/console.h"
#include "echo/echomail_lines.h"
#include "echo/echomail_subject.h"
#include "outbound/busy_flags.h"
#include "packet/control_lines.h"
#include "packet/export_batch.h"
#include "packet/message_date.h"
#include "packet/name_case.h"
#include "packet/packed_message.h"
#include "packet/packet_file.h"
#include "scan/header_scan.h"
#include "scan/message_text.h"

namespace {

constexpr std::string_view kCreating = "Creating FTSC-0001 Echomail Packet for ";
constexpr std::string_view kAppending = "Appending Echomail Packet for ";
constexpr std::string_view kSysopName = "SYSOP";

// The packet globals for a copy to link from board, straight to the link.
void takeLink(const FidoAddress& link, const FidoAddress& board) {
  originAddress = board;
  destinationAddress = link;
  packetAddress = link;
  packetHexPairs = hexPairsOf(link);
  packetOriginAddress = board;
  packetRouted = false;
}

// The current message's globals, as the netmail's steps leave them, for
// the copy to link from board.
void takeMessage(const ConferenceMessage& message, const FidoAddress& link, const FidoAddress& board) {
  messageHeader = message.header;
  capitaliseNameInPlace(messageHeader.toName);
  capitaliseNameInPlace(messageHeader.fromName);
  if (equalsInUpperCase(messageHeader.fromName, kSysopName)) messageHeader.fromName = settings.sysop;
  splitMessageDate();
  takeLink(link, board);
}

std::string logLine(const EchoArea& area, const EchomailLink& link) {
  std::string line(kEchomailLabel);
  line += area.tag;
  line += kEchomailFrom;
  line += messageHeader.fromName;
  line += kLineAt;
  line += link.boardText;
  line += kLineTo;
  line += messageHeader.toName;
  line += kLineAt;
  line += link.addressText;
  return line;
}

// Two digits of a date or time part, as the board writes them.
std::string twoDigits(int value) {
  return std::string{static_cast<char>('0' + value / 10 % 10), static_cast<char>('0' + value % 10)};
}

// The packet globals for a forwarded copy to link from board; a new
// packet's date is the run's time.
void takeForwardedCopy(const FidoAddress& link, const FidoAddress& board) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  messageDate.month = twoDigits(local.tm_mon + 1);
  messageDate.day = twoDigits(local.tm_mday);
  messageDate.year = twoDigits(local.tm_year % 100);
  messageDate.hour = twoDigits(local.tm_hour);
  messageDate.minute = twoDigits(local.tm_min);
  messageDate.second = twoDigits(local.tm_sec);
  takeLink(link, board);
}

// The fields of a packed message (FTS-0001) as they came: after its
// fixed 14 bytes and date, the NUL-ended names and subject, then its text.
struct PackedFields {
  std::string_view toName, fromName, subject, areaTag;
};

PackedFields packedFields(std::string_view packed) {
  constexpr size_t kNamesStart = 14 + 20;
  PackedFields fields;
  if (packed.size() < kNamesStart) return fields;
  std::string_view rest = packed.substr(kNamesStart);
  auto field = [&rest]() {
    size_t end = std::min(rest.find('\0'), rest.size());
    std::string_view value = rest.substr(0, end);
    rest.remove_prefix(std::min(end + 1, rest.size()));
    return value;
  };
  fields.toName = field();
  fields.fromName = field();
  fields.subject = field();
  constexpr std::string_view kArea = "AREA:";
  if (rest.substr(0, kArea.size()) == kArea) {
    rest.remove_prefix(kArea.size());
    fields.areaTag = rest.substr(0, rest.find_first_of("\r\n"));
  }
  return fields;
}

std::string forwardedLogLine(const PackedFields& fields, const std::string& board, const std::string& link) {
  std::string line(kForwardedLabel);
  for (std::string_view piece : {fields.areaTag, kEchomailFrom, fields.fromName, kLineAt, std::string_view(board),
                                 kLineTo, fields.toName, kLineAt, std::string_view(link)})
    line += piece;
  return line;
}

}  // namespace

EchomailLink echomailLinkOf(const EchoArea& area, const FidoAddress& link) {
  FidoAddress board = boardAddressInZone(link.zone);
  std::vector<FidoAddress> seenBy = {board};
  for (const FidoAddress& other : area.links)
    if (other.zone == link.zone) seenBy.push_back(other);
  return {link, addressText(link), board, addressText(board),
          originLine(originText(settings), board) + seenByLines(seenBy) + pathLine(board)};
}

bool writeEchomailPacket(const EchoArea& area, const ConferenceMessage& message, const EchomailLink& link,
                         int64_t serial, const std::optional<RepliedMessage>& answered) {
  takeMessage(message, link.address, link.board);
  messageText = areaLine(area.tag) + echomailMsgidLine(link.boardText, serial);
  if (answered) messageText += replyLine(answered->msgid);
  messageText += kChrsLine;
  messageText += message.text;
  std::string subject = answered && !answered->subject.empty() ? replySubject(answered->subject)
                                                                : echomailSubject(message.header.subject);
  const std::string& bytes = packedEchomailBytes(subject, link.trailer);
  const NodePaths& node = packetNodePaths();
  if (!holdNodeFlag(node.flagPath)) return false;
  PacketPlace place = placeOfPacket(node.packetName);
  console.writeLine({place.exists ? kAppending : kCreating, link.addressText, " (", area.tag, ")"});
  console.writeLine({"From:  ", messageHeader.fromName, "     To:  ", messageHeader.toName});
  EchomailCopy copy{area.tag, link.address, static_cast<uint16_t>(message.number), static_cast<int16_t>(message.record)};
  runState.exportedCount = add16(runState.exportedCount, 1);
  addToPacket(node.packetName, place, bytes, &copy);
  runState.sentCount = add16(runState.sentCount, 1);
  activityLog.writeLine(logLine(area, link));
  return true;
}

bool writeForwardedPacket(const FidoAddress& link, const std::string& packed, uint64_t upTo) {
  FidoAddress board = boardAddressInZone(link.zone);
  takeForwardedCopy(link, board);
  const NodePaths& node = packetNodePaths();
  if (!holdNodeFlag(node.flagPath)) return false;
  std::string linkText = addressText(link);
  PackedFields fields = packedFields(packed);
  PacketPlace place = placeOfPacket(node.packetName);
  console.writeLine({place.exists ? kAppending : kCreating, linkText, " (", fields.areaTag, ")"});
  console.writeLine({"From:  ", fields.fromName, "     To:  ", fields.toName});
  EchomailCopy copy;
  copy.link = link;
  copy.forwardedUpTo = upTo;
  runState.exportedCount = add16(runState.exportedCount, 1);
  addToPacket(node.packetName, place, packed, &copy);
  runState.sentCount = add16(runState.sentCount, 1);
  activityLog.writeLine(forwardedLogLine(fields, addressText(board), linkText));
  return true;
}
