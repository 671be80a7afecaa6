// The addresses of an inbound netmail and the board's own addresses. A
// packed message carries only net and node; the zone comes from its INTL
// line (or the packet header), the points from its FMPT and TOPT lines, as
// FTS-4001 has it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "toss/netmail_text.h"

struct NodeAddress {
  int zone = 0, net = 0, node = 0, point = 0;
  bool operator==(const NodeAddress&) const = default;
};

// zone:net/node, with ".point" when the point is not 0.
std::string addressText(const NodeAddress& address);

// "zone:net/node" or "zone:net/node.point" read strictly: digits only, each
// number 0..65535; nothing else in the text but trailing blanks.
std::optional<NodeAddress> readNodeAddress(std::string_view text);

// The numbers a packet gives a message: the packet header's zones, the
// packed message's nets and nodes.
struct PackedRoute {
  int origZone = 0, destZone = 0;  // 0 when the header has none
  int origNet = 0, origNode = 0, destNet = 0, destNode = 0;
};

struct NetmailAddresses {
  NodeAddress sender;
  NodeAddress destination;
};

// Sender and destination of a message. INTL, when it reads as two
// addresses, gives both zones, nets and nodes; otherwise the packet
// header's zones serve, and a zone still 0 is mainZone (the destination's
// zone for the sender). FMPT and TOPT give the points.
NetmailAddresses netmailAddresses(const PackedRoute& route, const NetmailControl& control, int mainZone);

// The board's addresses: ADDRESS and every AKA that reads as an address.
// Fails with 5 when ADDRESS does not read as an address.
std::vector<NodeAddress> boardAddresses();
