// The checks a packet's header must pass before anything in it is posted,
// as tossers make them: a node with a packet password (PKTPWDn) sends its
// packets with that password, and a packet is addressed to one of the
// board's addresses. A packet that fails is kept whole and reported.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pktformat/packet_reader.h"
#include "toss/netmail_address.h"

// The suffixes of packets kept for their header: a packet password missing
// or wrong, and a packet addressed to another system.
inline constexpr std::string_view kInsecureSuffix = ".sec";
inline constexpr std::string_view kNotAddressedSuffix = ".held";

struct PacketRefusal {
  std::string_view suffix;
  std::string reason;  // for the report: "has no packet password from 1:234/1"; never the password
};

// The packet's sender as its header gives it: zone (0 when the header has
// none), net, node and, behind a valid capability word, point; a point's
// packet with origin net FFFFh has its boss's net in aux net.
FidoAddress packetSender(const PacketHeaderView& header);

// Why the toss refuses a packet with this header, or nothing. The password
// is the header's 8 bytes up to the first NUL, compared with the node's
// PKTPWD password in any case of letters, as CrashMail compares them; the
// node is the sender without a point, and a header without a zone is taken
// for that net/node in every zone. The destination is one of own when net
// and node agree, the zone agrees or is 0, and, behind a valid capability
// word, the point agrees (a plain type-2 header has no point).
std::optional<PacketRefusal> packetRefusal(const PacketHeaderView& header, const std::vector<FidoAddress>& own);
