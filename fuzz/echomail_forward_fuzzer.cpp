// Fuzzes the forwarding of a tossed echomail: the input is its text, from
// the first link of an area of four (three in zone 1, one in zone 2). For
// every link that gets a copy, whatever the text: SEEN-BY and PATH as read
// stay within their bounds; no copy goes back or to a link SEEN-BY names;
// the copy stays within mostForwardedTextBytes; read back (when within the
// bounds), its PATH ends with the board, its SEEN-BY names the board and
// every link of its zone that gets a copy (and, in zone 2, none of zone 1);
// and the copy passed through the board again comes out as it went in.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "echo/forwarded_echomail.h"
#include "fuzz_support.h"

namespace {

const FidoAddress kBoard{1, 234, 5, 0};
const FidoAddress kBoardInZone2{2, 280, 1, 0};
const EchoArea kArea{"AREA1", "TARSIER.CHAT", "ECHOM.DEF",
                     {{1, 234, 10, 0}, {1, 234, 20, 0}, {1, 300, 1, 0}, {2, 280, 7, 0}}};

bool names(const std::vector<NetNode>& nodes, const FidoAddress& address) {
  return std::find(nodes.begin(), nodes.end(), netNodeOf(address)) != nodes.end();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  SeenByAndPath read = readSeenByAndPath(text);
  FUZZ_CHECK(read.seenBy.size() <= kMostSeenByEntries && read.path.size() <= kMostPathEntries,
             "the entries read stay within their bounds");
  Forwarding forwarding = forwardingOf(kArea, kArea.links.front(), text);
  FUZZ_CHECK(forwarding.arrival == kArea.links.front(), "the echomail came from the first link");
  for (const FidoAddress& link : forwarding.links) {
    FUZZ_CHECK(link != forwarding.arrival, "no copy goes back to the link it came from");
    FUZZ_CHECK(link.zone != 1 || !names(read.seenBy, link), "no copy goes to a link SEEN-BY names");
    const FidoAddress& board = link.zone == 1 ? kBoard : kBoardInZone2;
    std::string copy = forwardedText(text, forwarding, link, board);
    FUZZ_CHECK(copy.size() <= mostForwardedTextBytes(text.size(), kArea.links.size()), "the copy is bounded");
    SeenByAndPath copyRead = readSeenByAndPath(copy);
    if (copyRead.cut) continue;
    FUZZ_CHECK(!copyRead.path.empty() && copyRead.path.back() == netNodeOf(board), "PATH ends with the board");
    FUZZ_CHECK(names(copyRead.seenBy, board), "SEEN-BY names the board");
    for (const FidoAddress& other : forwarding.links) {
      if (other.zone == link.zone) FUZZ_CHECK(names(copyRead.seenBy, other), "SEEN-BY names the links of its zone");
      else if (link.zone == 2) FUZZ_CHECK(!names(copyRead.seenBy, other), "a gated copy names no other zone's links");
    }
    FUZZ_CHECK(forwardedText(copy, forwarding, link, board) == copy, "the board is added once");
  }
  return 0;
}
