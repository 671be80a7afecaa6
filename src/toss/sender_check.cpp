// The packet password and the destination of an inbound packet.
#include "toss/sender_check.h"

#include <cstdint>

#include "address/route_choice.h"

namespace {

constexpr uint16_t kPointNet = 0xFFFF;

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool sameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
  return true;
}

// A header without a zone (an old type-2 packet's) matches the node in any zone.
bool isSettingNode(const FidoAddress& node, const FidoAddress& sender) {
  return node.net == sender.net && node.node == sender.node && (sender.zone == 0 || node.zone == sender.zone) &&
         sender.point == 0;
}

}  // namespace

FidoAddress packetSender(const PacketHeaderView& header) {
  FidoAddress sender{header.origZone, header.origNet, header.origNode, header.origPoint};
  if (header.origPoint != 0 && header.origNet == kPointNet) sender.net = header.auxNet;
  return sender;
}

std::optional<PacketRefusal> packetRefusal(const PacketHeaderView& header, const std::vector<FidoAddress>& own) {
  FidoAddress sender = packetSender(header);
  std::string given = header.password.substr(0, header.password.find('\0'));
  for (const PacketPassword& setting : packetPasswords) {
    if (!isSettingNode(setting.node, sender)) continue;
    if (sameIgnoringCase(given, setting.password)) break;
    return PacketRefusal{kInsecureSuffix, std::string(given.empty() ? "has no packet password" : "has a wrong packet password") +
                                              " from " + addressText(sender)};
  }
  FidoAddress destination{header.destZone, header.destNet, header.destNode, header.destPoint};
  bool withPoint = header.capabilityWord != 0;
  for (const FidoAddress& address : own)
    if (address.net == destination.net && address.node == destination.node &&
        (destination.zone == 0 || address.zone == destination.zone) && (!withPoint || address.point == destination.point))
      return std::nullopt;
  return PacketRefusal{kNotAddressedSuffix, "is addressed to " + addressText(destination) + ", not to this board"};
}
