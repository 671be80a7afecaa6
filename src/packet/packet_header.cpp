// The packet header of the current message, and the password of a packet
// that waits in the outbound.
#include "packet/packet_header.h"

#include "address/route_choice.h"
#include "common/bytes.h"
#include "common/number.h"
#include "console/activity_log.h"
#include "console/activity_log_lines.h"
#include "packet/message_date.h"
#include "pktformat/packet_layout.h"

namespace {


// The header's password field: the password, filled up with NULs.
std::string passwordField(const std::string& password) {
  std::string field = password.substr(0, PacketLayout::kPasswordSize);
  field.resize(PacketLayout::kPasswordSize, '\0');
  return field;
}

}  // namespace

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
