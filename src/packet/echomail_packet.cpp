#include "packet/echomail_packet.h"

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

// The current message's globals, as the netmail's steps leave them, for
// the copy to link from board.
void takeMessage(const ConferenceMessage& message, const FidoAddress& link, const FidoAddress& board) {
  messageHeader = message.header;
  capitaliseNameInPlace(messageHeader.toName);
  capitaliseNameInPlace(messageHeader.fromName);
  if (equalsInUpperCase(messageHeader.fromName, kSysopName)) messageHeader.fromName = settings.sysop;
  splitMessageDate();
  originAddress = board;
  destinationAddress = link;
  packetAddress = link;
  packetHexPairs = hexPairsOf(link);
  packetOriginAddress = board;
  packetRouted = false;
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

}  // namespace

FidoAddress boardAddressInZone(uint16_t zone) {
  std::string_view text = settings.address;
  if (zoneValue(settings.address) != zone)
    if (const std::string* aka = akaForZoneOf(std::to_string(zone) + ":1/1")) text = *aka;
  return parseAddress(text).address;
}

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
