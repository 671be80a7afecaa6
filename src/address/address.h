// FidoNet address texts: zone:net/node[.point], read by a forgiving
// character scan, and the hexadecimal pairs that name packet files.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

// The four numbers of a FidoNet address; set by parseAddress.
struct FidoAddress {
  int16_t zone = 0;
  int16_t net = 0;
  int16_t node = 0;
  int16_t point = 0;
};

// Two upper-case hexadecimal digits.
using HexPair = std::string;

// The net and node of an address as hex pairs; the packet file's base name.
struct HexPairs {
  HexPair netHigh, netLow, nodeHigh, nodeLow;
};

extern FidoAddress originAddress;      // parseAddress of originAddressText
extern FidoAddress destinationAddress; // parseAddress of the destination address field
extern HexPairs destinationHexPairs;

// True when the text is a full address: zone:net/node or zone:net/node.point,
// each number one or more decimal digits that fit into 16 bits, the zone
// at least 1, and nothing else.
bool isFullAddress(std::string_view text);

// The destination address of a netmail subject: the text up to the first
// blank (a subject is padded with blanks), without an "@domain" or the
// export mark "*" after it.
// Fails with 5 when that is not of the form zone:net/node[.point], with 6
// when a number does not fit into 16 bits, so that a subject such as "2nd
// meeting" or "1:234" skips its message instead of ending the run.
std::string destinationOf(std::string_view subject);

// The characters before the first ":". Fails with 5 when there is none.
std::string zoneText(std::string_view addressText);

// numberValue of zoneText, not rounded. Fails where zoneText fails.
double zoneValue(std::string_view addressText);

struct ParsedAddress {
  FidoAddress address;
  HexPairs hexPairs;
};

// The four numbers of an address text and the hex pairs of its net and
// node. Net, node and point are the digits that start their fields (a
// non-digit ends each field); after the node only "." leads on to a point.
// Fails with 6 when a field does not fit into 16 bits.
ParsedAddress parseAddress(std::string_view addressText);

// The 16 bits of a value as four upper-case hex digits, cut into the high
// pair (first two digits) and the low pair (last two): {high, low}.
std::pair<HexPair, HexPair> splitHex(int16_t value);
