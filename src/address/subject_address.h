// The exporter's forgiving reading of an address text: the destination in
// a caller's subject and the origin among the board's addresses, read by a
// character scan as the board's BASIC reads them, each number within a
// signed 16-bit integer (0..32767). Strict reading is readAddress's
// (address/fido_address.h).
#pragma once

#include <string>
#include <string_view>

#include "address/fido_address.h"

extern FidoAddress originAddress;      // parseAddress of originAddressText
extern FidoAddress destinationAddress; // parseAddress of the destination address field
extern HexPairs destinationHexPairs;

// True when the text reads as an address (readAddress), with no blank
// after it, and each number fits the exporter's signed 16-bit reading
// (0..32767): the board's addresses that the exporter can send from.
bool isExporterAddress(std::string_view text);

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
// The zone is the text before the ":" read as a number, which keeps its 16
// bits ("-3" gives 65533). Fails with 6 when a field does not fit into 16 bits.
ParsedAddress parseAddress(std::string_view addressText);
