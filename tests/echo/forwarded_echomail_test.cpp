// An echomail tossed in from one link, passed on to the area's other links:
// SEEN-BY and PATH as read, who gets a copy, the copy's text and its packed
// message.
#include "echo/forwarded_echomail.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "support/checks.h"

using namespace std::string_literals;

namespace {

// The board at 1:234/5 with its AKA 2:280/1; the echo's links: the uplink
// 1:234/10, two more nodes in zone 1 and one in zone 2.
const FidoAddress kBoard{1, 234, 5, 0};
const FidoAddress kBoardInZone2{2, 280, 1, 0};
const FidoAddress kUplink{1, 234, 10, 0};
const FidoAddress kNeighbour{1, 234, 20, 0};
const FidoAddress kOtherNet{1, 300, 1, 0};
const FidoAddress kOtherZone{2, 280, 7, 0};
const EchoArea kArea{"AREA1", "TARSIER.CHAT", "ECHOM.DEF", {kUplink, kNeighbour, kOtherNet, kOtherZone}};

const std::string kBody =
    "AREA:TARSIER.CHAT\r\x01MSGID: 1:234/10 00000001\rHello all.\r--- Tester\r * Origin: Uplink (1:234/10)\r";

TEST(ForwardedEchomail, SeenByAndPathAsRead) {
  const struct {
    std::string text;
    std::vector<NetNode> seenBy, path;
  } kCases[] = {
      {kBody + "SEEN-BY: 1/2 3 4 2/5\r\x01PATH: 1/2\r", {{1, 2}, {1, 3}, {1, 4}, {2, 5}}, {{1, 2}}},
      // The net goes on from one line of a kind to the next.
      {kBody + "SEEN-BY: 234/10 20\rSEEN-BY: 30 300/1\r\x01PATH: 234/10 20\r\x01PATH: 30\r",
       {{234, 10}, {234, 20}, {234, 30}, {300, 1}},
       {{234, 10}, {234, 20}, {234, 30}}},
      // Entries that do not read are passed over, the net they name too.
      {kBody + "SEEN-BY: 7 x 1/2 3:4/5 6.7 /8 9/ 70000 1/70000 4 1/2/3 5x 2/\r", {{1, 2}, {1, 4}}, {}},
      {kBody + "SEEN-BY:\t1/2  \t3 \r", {{1, 2}, {1, 3}}, {}},
      // A SEEN-BY quoted above the origin line is text.
      {"AREA:X\rSEEN-BY: 9/9\rQuoted.\r * Origin: o (1:234/10)\rSEEN-BY: 1/2\r", {{1, 2}}, {}},
      // CR LF line ends, kludges and empty lines among the trailer's lines,
      // a last line without CR.
      {"AREA:X\r\nHi\r\nSEEN-BY: 1/2\r\nSEEN-BY: 3\r\n\x01PATH: 1/2\r\n", {{1, 2}, {1, 3}}, {{1, 2}}},
      {kBody + "\rSEEN-BY: 1/2\r\x01Via x\r\r\x01PATH: 5/6 7", {{1, 2}}, {{5, 6}, {5, 7}}},
      {kBody, {}, {}},
      {"", {}, {}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    SeenByAndPath read = readSeenByAndPath(c.text);
    EXPECT_EQ(read.seenBy, c.seenBy);
    EXPECT_EQ(read.path, c.path);
    EXPECT_FALSE(read.cut);
  }
}

// However many entries a text holds, the first kMostSeenByEntries are kept.
TEST(ForwardedEchomail, SeenByEntriesReadAreBounded) {
  std::string text = kBody;
  for (int line = 0; line < 100; ++line) {
    text += "SEEN-BY: " + std::to_string(line + 1) + "/1";
    for (int node = 2; node <= 30; ++node) text += " " + std::to_string(node);
    text += "\r";
  }
  SeenByAndPath read = readSeenByAndPath(text);
  ASSERT_EQ(read.seenBy.size(), kMostSeenByEntries);
  EXPECT_TRUE(read.cut);
  EXPECT_EQ(read.seenBy.front(), (NetNode{1, 1}));
  EXPECT_EQ(read.seenBy.back(), (NetNode{2047 / 30 + 1, 2047 % 30 + 1}));
}

TEST(ForwardedEchomail, LinksThatGetACopy) {
  const struct {
    FidoAddress sender;
    std::string trailer;
    std::vector<FidoAddress> links;
  } kCases[] = {
      {kUplink, "SEEN-BY: 234/5 10\r\x01PATH: 234/10\r", {kNeighbour, kOtherNet, kOtherZone}},
      // A link SEEN-BY names has seen it.
      {kUplink, "SEEN-BY: 234/10 20 300/1\r", {kOtherZone}},
      // SEEN-BY speaks of the arrival's zone: 280/7 there is not 2:280/7.
      {kUplink, "SEEN-BY: 234/10 280/7\r", {kNeighbour, kOtherNet, kOtherZone}},
      {kOtherZone, "SEEN-BY: 234/20 280/7\r", {kUplink, kNeighbour, kOtherNet}},
      // A header without a zone, a point of the link: the link.
      {{0, 234, 10, 0}, "SEEN-BY: 234/10\r", {kNeighbour, kOtherNet, kOtherZone}},
      {{1, 234, 10, 3}, "SEEN-BY: 234/10\r", {kNeighbour, kOtherNet, kOtherZone}},
      // Echomail from a node that is no link of the area goes no further.
      {{1, 234, 99, 0}, "SEEN-BY: 234/99\r", {}},
      {{2, 234, 10, 0}, "SEEN-BY: 234/10\r", {}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(addressText(c.sender) + " " + c.trailer);
    Forwarding forwarding = forwardingOf(kArea, c.sender, kBody + c.trailer);
    EXPECT_EQ(forwarding.links, c.links);
    if (!c.links.empty()) {
      FidoAddress arrival = c.sender.zone == 2 ? kOtherZone : kUplink;
      EXPECT_EQ(forwarding.arrival, arrival);
    }
  }
  EchoArea uplinkOnly{"AREA1", "TARSIER.CHAT", "ECHOM.DEF", {kUplink}};
  EXPECT_TRUE(forwardingOf(uplinkOnly, kUplink, kBody).links.empty());
}

// The copy's text: the trailer's SEEN-BY made anew, the board after PATH,
// every other byte as it came.
TEST(ForwardedEchomail, CopyTextsSeenByAndPath) {
  const struct {
    std::string text;
    FidoAddress link, board;
    std::string copy;
  } kCases[] = {
      {kBody + "SEEN-BY: 234/10 300/1\r\x01PATH: 234/10\r", kNeighbour, kBoard,
       kBody + "SEEN-BY: 234/5 10 20 300/1\r\x01PATH: 234/10 5\r"},
      // Into another zone: that zone's SEEN-BY alone, PATH as it came.
      {kBody + "SEEN-BY: 234/10 300/1\r\x01PATH: 234/10\r", kOtherZone, kBoardInZone2,
       kBody + "SEEN-BY: 280/1 7\r\x01PATH: 234/10 280/1\r"},
      // The board already in SEEN-BY and at the end of PATH.
      {kBody + "SEEN-BY: 234/5 10\r\x01PATH: 234/10 5\r", kNeighbour, kBoard,
       kBody + "SEEN-BY: 234/5 10 20 300/1\r\x01PATH: 234/10 5\r"},
      // The arrival is in SEEN-BY even when its writer left it out.
      {kBody, kNeighbour, kBoard, kBody + "SEEN-BY: 234/5 10 20 300/1\r\x01PATH: 234/5\r"},
      {kBody + "\x01PATH: 1/1\r", kNeighbour, kBoard,
       kBody + "SEEN-BY: 234/5 10 20 300/1\r\x01PATH: 1/1 234/5\r"},
      // Several SEEN-BY lines, unsorted, a node twice, a kludge among them;
      // the board after the last of several PATH lines.
      {kBody + "SEEN-BY: 300/1 234/10\r\x01Via x\rSEEN-BY: 234/10 1/1\r\x01PATH: 1/1\r\x01PATH: 234/10\r",
       kNeighbour, kBoard,
       kBody + "SEEN-BY: 1/1 234/5 10 20 300/1\r\x01Via x\r\x01PATH: 1/1\r\x01PATH: 234/10 5\r"},
      // The PATH's last entry read past what does not read.
      {kBody + "\x01PATH: 234/10 junk\r", kNeighbour, kBoard,
       kBody + "SEEN-BY: 234/5 10 20 300/1\r\x01PATH: 234/10 junk 5\r"},
      // Lines without CR at the end, a SEEN-BY quoted in the text, empty
      // lines after PATH.
      {kBody + "SEEN-BY: 234/10\r\x01PATH: 234/10", kNeighbour, kBoard,
       kBody + "SEEN-BY: 234/5 10 20 300/1\r\x01PATH: 234/10 5\r"},
      {"AREA:X\rHello", kNeighbour, kBoard, "AREA:X\rHello\rSEEN-BY: 234/5 10 20 300/1\r\x01PATH: 234/5\r"},
      {"AREA:X\rSEEN-BY: 9/9\rQuoted.\r * Origin: o (1:234/10)\rSEEN-BY: 234/10\r\x01PATH: 234/10\r\r", kNeighbour,
       kBoard, "AREA:X\rSEEN-BY: 9/9\rQuoted.\r * Origin: o (1:234/10)\rSEEN-BY: 234/5 10 20 300/1\r\x01PATH: 234/10 5\r\r"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    Forwarding forwarding = forwardingOf(kArea, kUplink, c.text);
    EXPECT_EQ(forwardedText(c.text, forwarding, c.link, c.board), c.copy);
    // A copy passed through the board again comes out as it went in: the
    // board is added once.
    EXPECT_EQ(forwardedText(c.copy, forwarding, c.link, c.board), c.copy);
  }
}

// The board goes on the last PATH line while it stays under 80 characters.
TEST(ForwardedEchomail, PathLinesStayUnder80Characters) {
  for (size_t length : {77u, 78u}) {
    SCOPED_TRACE(length);
    std::string path = "\x01PATH: 234/10";
    while (path.size() + 2 <= length) path += " 1";
    if (path.size() < length) path += "0";
    ASSERT_EQ(path.size(), length);
    std::string copy = forwardedText(kBody + path + "\r", forwardingOf(kArea, kUplink, kBody), kNeighbour, kBoard);
    std::vector<std::string> lines = linesOf(copy);
    if (length == 77) {
      EXPECT_EQ(lines.back(), path + " 5");
    } else {
      ASSERT_GE(lines.size(), 2u);
      EXPECT_EQ(lines[lines.size() - 2], path);
      EXPECT_EQ(lines.back(), "\x01PATH: 234/5");
    }
    EXPECT_EQ(readSeenByAndPath(copy).path.back(), (NetNode{234, 5}));
  }
}

// A big SEEN-BY comes back whole, sorted, on lines under 80 characters.
TEST(ForwardedEchomail, LongSeenByIsMergedOnLinesUnder80Characters) {
  std::string trailer = "SEEN-BY:";
  std::set<NetNode> meant = {{234, 5}, {234, 10}, {234, 20}, {300, 1}};
  for (uint16_t i = 0; i < 300; ++i) {
    NetNode node{static_cast<uint16_t>(60000 - i % 7), static_cast<uint16_t>(10000 + i)};
    trailer += " " + netNodeText(node);
    meant.insert(node);
  }
  std::string text = kBody + trailer + "\r\x01PATH: 234/10\r";
  std::string copy = forwardedText(text, forwardingOf(kArea, kUplink, text), kNeighbour, kBoard);
  ASSERT_EQ(copy.substr(0, kBody.size()), kBody);
  std::vector<std::string> lines = linesOf(copy.substr(kBody.size()));
  for (const std::string& line : lines) EXPECT_LT(line.size(), 80u) << line;
  EXPECT_EQ(lines.back(), "\x01PATH: 234/10 5");
  std::vector<NetNode> read = readSeenByAndPath(copy).seenBy;
  EXPECT_TRUE(std::is_sorted(read.begin(), read.end()));
  EXPECT_EQ(std::set<NetNode>(read.begin(), read.end()), meant);
  EXPECT_EQ(read.size(), meant.size());
}

// A text at the toss's 64 KiB, SEEN-BY as long and as crowded as it can be,
// gives a copy within the bound.
TEST(ForwardedEchomail, CopyOfALongTextIsBounded) {
  EXPECT_EQ(mostForwardedTextBytes(64 * 1024, 3), 94293u);
  const size_t kTossBound = 64 * 1024;
  auto fill = [&](auto entry) {
    std::string text = kBody + "SEEN-BY:";
    for (uint32_t i = 0; text.size() < kTossBound - 40; ++i) text += entry(i);
    text += "\r\x01PATH: 65535/65535\r";
    text.insert(kBody.size() - 1, kTossBound - text.size(), 'x');
    return text;
  };
  // Bare nodes on one line, and every node in a net of its own.
  std::string crowded = fill([](uint32_t i) { return i == 0 ? " 65535/10000"s : " " + std::to_string(10000 + i); });
  std::string wide = fill([](uint32_t i) { return " " + std::to_string(65535 - i) + "/" + std::to_string(65535 - i); });
  for (const std::string& text : {crowded, wide}) {
    ASSERT_EQ(text.size(), kTossBound);
    Forwarding forwarding = forwardingOf(kArea, kUplink, text);
    for (const FidoAddress& link : {kNeighbour, kOtherZone}) {
      std::string copy = forwardedText(text, forwarding, link, link.zone == 2 ? kBoardInZone2 : kBoard);
      EXPECT_LE(copy.size(), mostForwardedTextBytes(text.size(), kArea.links.size()));
      EXPECT_EQ(copy.substr(0, kBody.size() - 1), text.substr(0, kBody.size() - 1));
    }
  }
}

// The packed message written from the format: type 2, the board's node and
// the link's, their nets, attribute and cost 0, the date and names as they
// came, the text, its NUL and the packet terminator.
TEST(ForwardedEchomail, PackedMessageOfTheCopy) {
  ReceivedHeader received{"All", "Jane Doe", "Hello", "07 May 93  14:22:09"};
  EXPECT_EQ(forwardedMessageBytes(received, kNeighbour, kBoard, "AREA:X\rHi\r"),
            "\x02\x00" "\x05\x00" "\x14\x00" "\xEA\x00" "\xEA\x00" "\x00\x00" "\x00\x00"
            "07 May 93  14:22:09\0" "All\0" "Jane Doe\0" "Hello\0" "AREA:X\rHi\r\0" "\0\0"s);
  // A short date is filled up with NULs, a date without NUL cut to 19
  // bytes; names and subject cut to FTS-0001's sizes; NULs left out.
  std::string longName(40, 'n');
  std::string longSubject(80, 's');
  std::string nulled = "A\0B"s;
  ReceivedHeader odd{longName, nulled, longSubject, "1 Jan 90"};
  EXPECT_EQ(forwardedMessageBytes(odd, kOtherZone, kBoardInZone2, "T\0U\r"s),
            "\x02\x00" "\x01\x00" "\x07\x00" "\x18\x01" "\x18\x01" "\x00\x00" "\x00\x00"
            "1 Jan 90\0\0\0\0\0\0\0\0\0\0\0\0"s + std::string(35, 'n') + "\0"s + "AB\0"s + std::string(71, 's') +
                "\0"s + "TU\r\0\0\0"s);
  ReceivedHeader fullDate{"All", "Jane", "", "07 May 93  14:22:09X"};
  std::string bytes = forwardedMessageBytes(fullDate, kNeighbour, kBoard, "");
  EXPECT_EQ(bytes.substr(14, 20), "07 May 93  14:22:09\0"s);
  EXPECT_EQ(bytes.substr(34), "All\0Jane\0\0\0\0\0"s);
}

}  // namespace
