// The copy of a tossed echomail as a real tosser downstream reads it:
// CrashMail, a link of the echo, tosses the board's copy into its area and
// passes it on only to the node that SEEN-BY does not name.
#include "echo/forwarded_echomail.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "support/board.h"
#include "support/crashmail.h"
#include "support/tools.h"

namespace fs = std::filesystem;

namespace {

// A type-2 packet header from one node to another, written from the format:
// a date in 2026, no password, the zones, the fill.
std::string packetHeader(const FidoAddress& from, const FidoAddress& to) {
  std::string out;
  for (uint16_t word : {from.node, to.node, uint16_t{2026}, uint16_t{11}, uint16_t{31}, uint16_t{12}, uint16_t{0},
                        uint16_t{0}, uint16_t{0}, uint16_t{2}, from.net, to.net})
    putU16le(out, word);
  out += std::string("\xD2\x00", 2) + std::string(8, '\0');
  putU16le(out, from.zone);
  putU16le(out, to.zone);
  return out + std::string(20, '\0');
}

// The board (1:234/5) took an echomail from 1:234/30, which had sent it to
// 1:234/50 as well, and passes it on to CrashMail at 1:234/10. CrashMail's
// area goes to the board, to both of those and to 1:234/60.
TEST(ForwardedEchomailThroughCrashMail, DownstreamTosserKeepsSeenByAndPathAndSendsOnlyToTheUnseen) {
  REQUIRE_TOOL("crashmail");
  ScratchBoard scratch;
  const FidoAddress board{1, 234, 5, 0}, arrival{1, 234, 30, 0}, crashMail{1, 234, 10, 0};
  EchoArea area{"AREA1", "TARSIER.CHAT", "ECHOM.DEF", {arrival, crashMail}};
  const std::string text =
      "AREA:TARSIER.CHAT\r\x01MSGID: 1:234/30 0000abcd\rHello from down the line.\r--- Tester\r"
      " * Origin: Far board (1:234/30)\rSEEN-BY: 234/30 50\r\x01PATH: 234/30\r";
  Forwarding forwarding = forwardingOf(area, arrival, text);
  ASSERT_EQ(forwarding.links, std::vector<FidoAddress>{crashMail});
  std::string copy = forwardedText(text, forwarding, crashMail, board);
  ReceivedHeader received{"All", "Far Caller", "Down the line", "31 Dec 26  12:00:00"};
  std::ofstream(scratch.path() + "/copy.pkt", std::ios::binary)
      << packetHeader(board, crashMail) + forwardedMessageBytes(received, crashMail, board, copy);

  CrashMail tosser("TOSSER", {"1:234/10"}, PacketChecks::kNone,
                   {{"1:234/5", ""}, {"1:234/30", ""}, {"1:234/50", ""}, {"1:234/60", ""}}, {},
                   {{"TARSIER.CHAT", {"1:234/5", "1:234/30", "1:234/50", "1:234/60"}}});
  TossResult toss = tosser.toss(scratch.path() + "/copy.pkt");
  ASSERT_EQ(toss.exitStatus, 0) << toss.output;
  std::vector<StoredMessage> stored = readMessageArea(tosser.areaDirectory("TARSIER.CHAT"));
  ASSERT_EQ(stored.size(), 1u) << toss.output << tosser.log();
  const StoredMessage& got = stored.front();
  EXPECT_EQ(got.fromName, "Far Caller");
  EXPECT_EQ(got.toName, "All");
  EXPECT_EQ(got.subject, "Down the line");
  EXPECT_EQ(got.dateTime, "31 Dec 26  12:00:00");
  std::vector<std::string> lines = got.lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "Hello from down the line.");
  EXPECT_TRUE(std::find(lines.begin(), lines.end(), " * Origin: Far board (1:234/30)") != lines.end()) << got.text;

  // What the board wrote in SEEN-BY is all there; PATH goes from 1:234/30
  // through the board.
  SeenByAndPath read = readSeenByAndPath(got.text);
  for (NetNode node : {NetNode{234, 5}, NetNode{234, 10}, NetNode{234, 30}, NetNode{234, 50}})
    EXPECT_TRUE(std::find(read.seenBy.begin(), read.seenBy.end(), node) != read.seenBy.end())
        << netNodeText(node) << " in " << got.text;
  ASSERT_GE(read.path.size(), 2u) << got.text;
  EXPECT_EQ(read.path[0], (NetNode{234, 30}));
  EXPECT_EQ(read.path[1], (NetNode{234, 5}));

  // CrashMail sends it on to 1:234/60 alone: the others are in SEEN-BY.
  // Its outbound names each node's files by net and node in hex.
  std::vector<std::string> sent = tosser.leftovers();
  for (std::string& file : sent) std::transform(file.begin(), file.end(), file.begin(), ::toupper);
  auto sentTo = [&](const std::string& hexNetNode) {
    return std::any_of(sent.begin(), sent.end(), [&](const std::string& f) { return f.find(hexNetNode) != std::string::npos; });
  };
  EXPECT_TRUE(sentTo("00EA003C")) << ::testing::PrintToString(sent);
  for (const char* seen : {"00EA0005", "00EA001E", "00EA0032"})
    EXPECT_FALSE(sentTo(seen)) << seen << " in " << ::testing::PrintToString(sent) << tosser.log();
  EXPECT_TRUE(tosser.badArea().empty()) << tosser.log();
}

}  // namespace
