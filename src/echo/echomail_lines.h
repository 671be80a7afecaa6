// The lines an echomail carries besides its text (FTS-0004), each ending
// in CR:
//
//   area    ::= "AREA:" tag CR                         the text's first line
//   origin  ::= " * Origin: " text " (" address ")" CR  after the tear line
//   seenBy  ::= "SEEN-BY:" { " " [ net "/" ] node } CR  after the origin line
//   path    ::= 01 "PATH: " net "/" node CR             the last line
//
// SEEN-BY and PATH name nodes in two dimensions, net/node without zones,
// the net written only where it changes and again at the start of every
// line. SEEN-BY names every node in order of net and node, each once; a
// line is cut before it would reach 80 characters.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "address/fido_address.h"

inline constexpr size_t kMaxSeenByLineLength = 79;
inline constexpr size_t kMaxPathLineLength = 79;  // the control byte counted

// A node as SEEN-BY and PATH name it: its net and node, in the zone the
// lines travel in. Ordered by net, then node.
struct NetNode {
  uint16_t net = 0;
  uint16_t node = 0;
  auto operator<=>(const NetNode&) const = default;
};

NetNode netNodeOf(const FidoAddress& address);

// "net/node".
std::string netNodeText(const NetNode& node);

// The entry that follows an entry of net lastNet on a SEEN-BY or PATH
// line: " " node in the same net, else " " net "/" node (always so at a
// line's start, lastNet none).
std::string entryAfter(const NetNode& node, std::optional<uint16_t> lastNet);

std::string areaLine(std::string_view tag);
std::string originLine(std::string_view text, const FidoAddress& board);
std::string seenByLines(std::vector<NetNode> nodes);
// The nodes' net/node, their zones and points left out.
std::string seenByLines(const std::vector<FidoAddress>& nodes);
std::string pathLine(const FidoAddress& board);
