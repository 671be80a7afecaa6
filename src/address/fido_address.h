// A FidoNet address as a value: zone:net/node.point, each part a 16-bit
// word as packets carry it. The one strict reading of an address text, the
// one way an address is written, and the hexadecimal pairs that name a
// node's packet files.
//
//   address ::= zone ":" net "/" node [ "." point ]   (then nothing but blanks)
//   zone    ::= digits, 1..65535
//   net, node, point ::= digits, 0..65535
//
// A written address always has a zone. Zone 0 exists only in a value read
// from an old type-2 packet header, which carries no zone: such a header
// matches an address in any zone.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

struct FidoAddress {
  uint16_t zone = 0;
  uint16_t net = 0;
  uint16_t node = 0;
  uint16_t point = 0;
  bool operator==(const FidoAddress&) const = default;
};

// The address text read strictly, by the grammar above; none when it does
// not read.
std::optional<FidoAddress> readAddress(std::string_view text);

// The digits at the start of text as one part of an address (0..65535),
// consumed; none when there are none or they do not fit into 16 bits.
std::optional<uint16_t> takeAddressPart(std::string_view& text);

// zone:net/node, and ".point" when the point is not 0.
std::string addressText(const FidoAddress& address);

// The node of an address: the address with point 0.
FidoAddress nodeOf(FidoAddress address);

// True when both are the same node, whatever their points.
bool sameNode(const FidoAddress& a, const FidoAddress& b);

// Two upper-case hexadecimal digits.
using HexPair = std::string;

// The net and node of an address as hex pairs; the packet file's base name.
struct HexPairs {
  HexPair netHigh, netLow, nodeHigh, nodeLow;
};

// The 16 bits of a value as four upper-case hex digits, cut into the high
// pair (first two digits) and the low pair (last two): {high, low}.
std::pair<HexPair, HexPair> splitHex(uint16_t value);

// The hex pairs of an address's net and node.
HexPairs hexPairsOf(const FidoAddress& address);
