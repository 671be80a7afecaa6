// The lines an echomail carries besides its text (FTS-0004), each ending
// in CR:
//
//   area    ::= "AREA:" tag CR                         the text's first line
//   origin  ::= " * Origin: " text " (" address ")" CR  after the tear line
//   seenBy  ::= "SEEN-BY:" { " " [ net "/" ] node } CR  after the origin line
//   path    ::= 01 "PATH: " net "/" node CR             the last line
//
// SEEN-BY names every node in two dimensions, net/node without zones: in
// order of net and node, each once, the net written only where it changes
// and again at the start of every line; a line is cut before it would
// reach 80 characters.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "address/fido_address.h"

inline constexpr size_t kMaxSeenByLineLength = 79;

std::string areaLine(std::string_view tag);
std::string originLine(std::string_view text, const FidoAddress& board);
std::string seenByLines(std::vector<FidoAddress> nodes);
std::string pathLine(const FidoAddress& board);
