// Echomail passed on between the links of an area (FTS-0004): an echomail
// tossed in from one link goes on, as a copy, to each other link of its
// area that has not seen it, with SEEN-BY and PATH brought up to date.
//
// The lines that say who has seen an echomail stand at the end of its text,
// after the origin line:
//
//   trailer ::= { seenBy | kludge | empty }        the text's last lines,
//                                                   after its last other line
//   seenBy  ::= "SEEN-BY:" { blanks entry } CR
//   path    ::= 01 "PATH:" { blanks entry } CR     a kludge
//   entry   ::= [ net "/" ] node                   net and node 0..65535
//
// An entry without a net is in the net of the entry before it, on its line
// or on the line of its kind before. An entry that does not read so (a
// letter, a zone, a point, a number past 65535, a node with no net before
// it) is passed over. A line like SEEN-BY above the trailer is text (a
// quoted one) and is neither read nor changed.
//
// Zones. SEEN-BY and PATH name nodes in two dimensions, in the zone the
// echomail travels in: the zone of the link it came from. A link in that
// zone that SEEN-BY names has seen it and gets no copy. For a link in
// another zone the board is a zone gate: that zone's copy carries no
// SEEN-BY of the zone it came from (they would name other nodes there), but
// new ones naming the board and that zone's links it is sent to; its PATH
// goes on as it came. Dupes that come back through another gate are the
// dupe check's, by MSGID.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "address/fido_address.h"
#include "echo/echo_areas.h"
#include "echo/echomail_lines.h"

// The most entries of SEEN-BY, and of PATH, that are read from one
// echomail: far more than the nodes of any echo in one zone, and than the
// systems any echomail passes through. Entries past them are left out (a
// link among them may be sent a copy it has seen, which its dupe check
// drops; the board's place at the end of PATH is found all the same), so
// memory stays within a few kilobytes whatever the text holds.
inline constexpr size_t kMostSeenByEntries = 2048;
inline constexpr size_t kMostPathEntries = 512;

struct SeenByAndPath {
  std::vector<NetNode> seenBy;  // as written, the first kMostSeenByEntries
  std::vector<NetNode> path;    // as written, the first kMostPathEntries
  bool cut = false;             // entries past a bound were left out
};

// The SEEN-BY and PATH entries of an echomail's text. Never fails.
SeenByAndPath readSeenByAndPath(std::string_view text);

// Where an echomail goes on to.
struct Forwarding {
  FidoAddress arrival;            // the area's link it came from
  std::vector<FidoAddress> links;  // the links that get a copy, in the area's order
};

// The links of the area that get a copy of the echomail text that came in
// a packet from sender (its header's origin; zone 0 for a header without
// one, which matches a link in any zone; its point is not looked at): every
// link but the one it came from, leaving out the links in that link's zone
// whose net/node SEEN-BY names. Nothing when sender is none of the area's
// links: echomail from a node the area is not exchanged with goes no
// further. The text is the whole text as it came: one cut short has lost
// its SEEN-BY and is not to be forwarded. Never fails.
Forwarding forwardingOf(const EchoArea& area, const FidoAddress& sender, std::string_view text);

// The text of the copy for link (one of forwarding.links), from the board
// at board (its address in the link's zone): the text byte for byte but for
// its trailer, where
//   - SEEN-BY lines are made anew where the first one stood (before the
//     first PATH line, or at the trailer's end, when there was none), with
//     seenByLines: in the arrival's zone the entries read, the arrival, the
//     board and the links of forwarding in that zone; in another zone the
//     board and the links of forwarding in that zone alone;
//   - the board's net/node follows the last PATH line's last entry, on that
//     line while it stays under 80 characters, else on a PATH line of its
//     own after it; a PATH that ends with the board is left as it is, and
//     a text without PATH gets pathLine(board) at its end;
//   - every line ends in CR (a last line without one gets it).
// At most mostForwardedTextBytes(text.size(), the area's links: those of
// forwarding and the arrival). Never fails.
std::string forwardedText(std::string_view text, const Forwarding& forwarding, const FidoAddress& link,
                          const FidoAddress& board);

// The most bytes forwardedText gives for a text of textBytes in an area of
// links links: SEEN-BY of at most kMostSeenByEntries read, the board and the
// links, at most 14 bytes an entry (" 65535/65535", five of them at least on
// a line of 79 characters, 9 bytes "SEEN-BY:" and CR a line) and one line's
// 9 bytes more; a PATH line of the board (19); a CR. A text of the toss's
// 64 KiB in an area of three links: at most 94 293 bytes.
constexpr size_t mostForwardedTextBytes(size_t textBytes, size_t links) {
  return textBytes + 14 * (kMostSeenByEntries + links + 1) + 9 + 19 + 1;
}

// The header fields of an echomail as it came, which its copies carry.
struct ReceivedHeader {
  std::string_view toName, fromName, subject;
  std::string_view dateTime;  // the 20 bytes of the date field up to its first NUL
};

// The copy to link as a packed message (FTS-0001) from the board at board
// (its address in the link's zone), followed by the packet terminator, as
// the export's packed messages are, so that it is written over a packet's
// terminator: message type 2, the board's and the link's net and node,
// attribute 0, cost 0, the date field as it came (its first 19 bytes, NULs
// after them up to its 20), the to-name, the from-name and the subject as
// they came, cut to FTS-0001's 35, 35 and 71 bytes, then the text; a NUL in
// any of them is left out. Never fails.
std::string forwardedMessageBytes(const ReceivedHeader& received, const FidoAddress& link,
                                  const FidoAddress& board, std::string_view text);
