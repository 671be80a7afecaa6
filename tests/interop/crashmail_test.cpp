// The packets Tarsier writes, read by a real FidoNet tosser. A board with
// several netmails is exported by the tarsier program; CrashMail then tosses
// every packet of the outbound into a *.msg netmail area of a system whose
// own addresses are the messages' destinations, so every message is "for
// us" and nothing needs routing. What CrashMail stored must be what the
// board's messages meant: names, subject, date, both addresses with zone and
// point, the private bit, the control lines and every line of the text. A
// message CrashMail cannot place lands in its bad area, a packet it cannot
// read in its inbound as *.bad; both must stay empty.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "packet/message_date.h"
#include "support/board.h"
#include "support/crashmail.h"
#include "support/tools.h"

namespace fs = std::filesystem;

namespace {



const std::string kLongLine(100, 'x');

// Exports the netmails from a board with the given TARSIER.CFG and zone
// directories, tosses every packet with CrashMail, and checks each message
// as CrashMail stored it against what was meant.
void exportAndToss(const std::vector<std::string>& config, const std::vector<std::string>& zoneDirectories,
                   const std::vector<Netmail>& netmails) {
  ScratchBoard board;
  board.writeConfig(config);
  board.makeDirectory("OUT");
  for (const std::string& directory : zoneDirectories) board.makeDirectory(directory);
  MessageBaseBuilder base;
  for (const Netmail& netmail : netmails) base.add(netmail.posted);
  base.writeTo("MAINM.DEF");

  std::string console;
  ASSERT_EQ(runBinary({}, &console), 0) << console;

  // The packets, each with the messages meant to travel in it, in board order.
  std::map<std::string, std::vector<const Netmail*>> packets;
  for (const Netmail& netmail : netmails) packets[netmail.packet].push_back(&netmail);
  std::vector<std::string> written;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator("OUT"))
    if (entry.is_regular_file()) written.push_back(entry.path().string());
  for (const std::string& directory : zoneDirectories)
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(directory))
      if (entry.is_regular_file()) written.push_back(entry.path().string());
  std::vector<std::string> expected;
  for (const auto& [packet, messages] : packets) expected.push_back(packet);
  std::sort(written.begin(), written.end());
  ASSERT_EQ(written, expected) << board.readFile("TARSIER.LOG");

  // The tosser's own addresses: every destination, and the node of every
  // point among them, since a packet header has no point and a packet for a
  // point is addressed to its node.
  std::vector<std::string> ownAddresses;
  auto addOwn = [&](const std::string& address) {
    if (std::find(ownAddresses.begin(), ownAddresses.end(), address) == ownAddresses.end())
      ownAddresses.push_back(address);
  };
  for (const Netmail& netmail : netmails) {
    addOwn(pointText(netmail.destination));
    addOwn(nodeText(netmail.destination));
  }
  // One system tosses without security checks and stores what it read; the
  // other refuses a packet whose header is not addressed to it.
  CrashMail tosser("TOSSER", ownAddresses);
  CrashMail gatekeeper("GATEKEEPER", ownAddresses, PacketChecks::kDestination);

  for (const auto& [packet, meant] : packets) {
    SCOPED_TRACE("packet " + packet);
    TossResult toss = tosser.toss(packet);
    ASSERT_EQ(toss.exitStatus, 0) << toss.output;
    ASSERT_EQ(toss.imported.size(), meant.size()) << toss.output;
    // The header carries the first message's addresses, without points. Its
    // date is left out: the header holds the month as 1 to 12, which
    // CrashMail reads as 0 to 11 and shows a month later; no tosser keeps
    // that date with the messages.
    EXPECT_EQ(toss.packetOrigin, nodeText(meant.front()->origin) + ".0");
    TossResult checked = gatekeeper.toss(packet);
    EXPECT_EQ(checked.imported.size(), meant.size()) << checked.output;
    for (size_t i = 0; i < meant.size(); ++i) {
      const Netmail& want = *meant[i];
      const StoredMessage& got = toss.imported[i];
      SCOPED_TRACE("message to " + want.posted.subject + " at " + want.posted.time);
      expectArrivedAsMeant(got, want);
    }
  }

  for (const CrashMail* system : {&tosser, &gatekeeper}) {
    EXPECT_TRUE(system->badArea().empty()) << system->log();
    EXPECT_EQ(system->leftovers(), std::vector<std::string>{}) << system->log();
  }
}

}  // namespace

// Mail for one node in the main zone (three messages in one packet, one to a
// point of that node), for the zone of an AKA, for a zone without an AKA
// (INTL), and from an AKA that is a point to a point (FMPT and TOPT).
TEST(CrashMailToss, BoardAtNodeWithAkas) {
  REQUIRE_TOOL("crashmail");
  exportAndToss(
      {"SYSOP Jane Sysop", "MSGBASE MAINM.DEF", "EXPLETIVE Drat!", "ADDRESS 1:234/5", "AKA1 2:280/1",
       "AKA2 4:920/1.3", "FLAVOR OUT", "OUTBOUND OUT"},
      {"OUT.002", "OUT.003", "OUT.004"},
      {
          {netmail(" ", "JOHN CALLER", "BOB NODE", "1:234/6", "05-07-93", "09:05:00", {"First line.", "Second line."}),
           "OUT/00EA0006.OUT", "John Caller", "Bob Node", "07 MAY 93  09:05:00", {1, 234, 5, 0}, {1, 234, 6, 0},
           {"MSGID: 1:234/5 368C8FBC", "CHRS: CP437 2"}},
          {netmail("*", "sysop", "bob node", "1:234/6", "12-31-93", "09:06:30",
                  {"Private, and from the sysop.", "", "After an empty line."}),
           "OUT/00EA0006.OUT", "Jane Sysop", "Bob Node", "31 DEC 93  09:06:30", {1, 234, 5, 0}, {1, 234, 6, 0},
           {"MSGID: 1:234/5 368C9016", "CHRS: CP437 2"}},
          {netmail(" ", "MARY POINT", "pete POINT", "1:234/6.7", "01-01-94", "10:00   ",
                  {"To a point of the same node.", kLongLine}),
           "OUT/00EA0006.OUT", "Mary Point", "Pete Point", "01 JAN 94  10:00   ", {1, 234, 5, 0}, {1, 234, 6, 7},
           {"MSGID: 1:234/5 368C9CA0", "TOPT 7", "CHRS: CP437 2"}},
          {netmail(" ", "ANN ZONE", "TWO ZONE", "2:280/7", "06-15-94", "11:15:00", {"Through the AKA of zone 2."}),
           "OUT.002/01180007.OUT", "Ann Zone", "Two Zone", "15 JUN 94  11:15:00", {2, 280, 1, 0}, {2, 280, 7, 0},
           {"MSGID: 2:280/1 368CAE34", "CHRS: CP437 2"}},
          {netmail("*", "CARL COUNT", "ZONE THREE", "3:633/2", "07-04-94", "12:00:00",
                  {"Gr\x81\xE1" "e aus M\x81nchen: no AKA for zone 3."}),
           "OUT.003/02790002.OUT", "Carl Count", "Zone Three", "04 JUL 94  12:00:00", {1, 234, 5, 0}, {3, 633, 2, 0},
           {"MSGID: 1:234/5 368CB8C0", "INTL 3:633/2 1:234/5", "CHRS: CP437 2"}},
          {netmail(" ", "POINT FOUR", "OTHER POINT", "4:920/2.1", "11-30-94", "13:45:59", {"Point to point."}),
           "OUT.004/03980002.OUT", "Point Four", "Other Point", "30 NOV 94  13:45:59", {4, 920, 1, 3}, {4, 920, 2, 1},
           {"MSGID: 4:920/1.3 368CD197", "FMPT 3", "TOPT 1", "CHRS: CP437 2"}},
      });
}

// A board that is itself a point, with INTL on every message: INTL together
// with FMPT, and with TOPT, in the main zone and in a zone that no AKA
// serves (AKA1 is in zone 2). The last message's date names no month.
TEST(CrashMailToss, BoardAtPointWithIntlOnEveryMessage) {
  REQUIRE_TOOL("crashmail");
  exportAndToss(
      {"SYSOP SYSOP OF POINT", "MSGBASE MAINM.DEF", "EXPLETIVE Drat!", "ADDRESS 1:234/5.2", "AKA1 2:280/1",
       "INTL 1",
       "FLAVOR OUT", "OUTBOUND OUT"},
      {"OUT.003"},
      {
          {netmail(" ", "Sysop", "HUB OPERATOR", "1:234/1", "02-28-95", "08:00:00", {"From a point to its net."}),
           "OUT/00EA0001.OUT", "SYSOP OF POINT", "Hub Operator", "28 FEB 95  08:00:00", {1, 234, 5, 2},
           {1, 234, 1, 0}, {"MSGID: 1:234/5.2 368C8080", "INTL 1:234/1 1:234/5", "FMPT 2", "CHRS: CP437 2"}},
          {netmail("*", "ERIC EXPORT", "IAN INTL", "3:633/2.4", "03-01-95", "23:59:59", {"Point to point, zones apart."}),
           "OUT.003/02790002.OUT", "Eric Export", "Ian Intl", "01 MAR 95  23:59:59", {1, 234, 5, 2},
           {3, 633, 2, 4}, {"MSGID: 1:234/5.2 368D617F", "INTL 3:633/2 1:234/5", "FMPT 2", "TOPT 4", "CHRS: CP437 2"}},
          {netmail(" ", "FRED FUTURE", "HUB OPERATOR", "1:234/1", "13-05-95", "16:40:10", {"Month 13."}),
           "OUT/00EA0001.OUT", "Fred Future", "Hub Operator", "05 " + std::string(kUnknownMonthName) + " 95  16:40:10",
           // Its time lies before the last message's: the serial goes on after that one's.
           {1, 234, 5, 2}, {1, 234, 1, 0}, {"MSGID: 1:234/5.2 368D6180", "INTL 1:234/1 1:234/5", "FMPT 2", "CHRS: CP437 2"}},
      });
}

// A board with one uplink: every netmail routed through 1:234/1 with a
// packet password. CrashMail as that uplink (its own address the route's
// target, the board a known node with the password, the packet's
// destination checked) tosses the one packet and holds every netmail with
// its final destination, zone, net, node and point, and everything else as
// meant; a netmail for the uplink itself arrives the same way. An uplink
// that expects another password refuses the packet whole.
TEST(CrashMailToss, UplinkTakesRoutedMailWithItsPacketPassword) {
  REQUIRE_TOOL("crashmail");
  ScratchBoard board;
  board.writeConfig({"SYSOP Jane Sysop", "MSGBASE MAINM.DEF", "EXPLETIVE Drat!", "ADDRESS 1:234/5", "AKA1 2:280/1",
                     "FLAVOR OUT", "OUTBOUND OUT", "ROUTE1 * 1:234/1", "PKTPWD1 1:234/1 Up1ink"});
  board.makeDirectory("OUT");
  const std::vector<Netmail> netmails = {
      {netmail(" ", "JOHN CALLER", "NET USER", "1:100/200", "05-07-93", "09:05:00", {"Another net."}),
       "OUT/00EA0001.OUT", "John Caller", "Net User", "07 MAY 93  09:05:00", {1, 234, 5, 0}, {1, 100, 200, 0},
       {"MSGID: 1:234/5 368C8FBC", "INTL 1:100/200 1:234/5", "CHRS: CP437 2"}},
      {netmail("*", "ANN ZONE", "HANS POINT", "2:280/7.3", "06-15-94", "11:15:00", {"Zone 2, to a point."}),
       "OUT/00EA0001.OUT", "Ann Zone", "Hans Point", "15 JUN 94  11:15:00", {2, 280, 1, 0}, {2, 280, 7, 3},
       {"MSGID: 2:280/1 368CAE34", "INTL 2:280/7 2:280/1", "TOPT 3", "CHRS: CP437 2"}},
      {netmail(" ", "CARL COUNT", "ZONE THREE", "3:633/2", "07-04-94", "12:00:00", {"No AKA for zone 3."}),
       "OUT/00EA0001.OUT", "Carl Count", "Zone Three", "04 JUL 94  12:00:00", {1, 234, 5, 0}, {3, 633, 2, 0},
       {"MSGID: 1:234/5 368CB8C0", "INTL 3:633/2 1:234/5", "CHRS: CP437 2"}},
      {netmail(" ", "JOHN CALLER", "HUB SYSOP", "1:234/1", "07-05-94", "08:00:00", {"For the uplink itself."}),
       "OUT/00EA0001.OUT", "John Caller", "Hub Sysop", "05 JUL 94  08:00:00", {1, 234, 5, 0}, {1, 234, 1, 0},
       {"MSGID: 1:234/5 368CB8C1", "CHRS: CP437 2"}},  // serials only go up: one past the last
  };
  MessageBaseBuilder base;
  for (const Netmail& netmail : netmails) base.add(netmail.posted);
  base.writeTo("MAINM.DEF");
  std::string console;
  ASSERT_EQ(runBinary({}, &console), 0) << console;
  EXPECT_NE(console.find("via 1:234/1"), std::string::npos) << console;
  EXPECT_EQ(console.find("Up1ink"), std::string::npos) << console;
  std::string log = board.readFile("TARSIER.LOG");
  EXPECT_NE(log.find("To:  Hans Point @ 2:280/7.3 via 1:234/1\r\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("Up1ink"), std::string::npos) << log;
  std::vector<std::string> written;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator("OUT"))
    if (entry.is_regular_file()) written.push_back(entry.path().string());
  ASSERT_EQ(written, std::vector<std::string>{"OUT/00EA0001.OUT"}) << log;

  const std::vector<std::string> finalDestinations = {"1:100/200", "2:280/7.3", "3:633/2"};
  CrashMail uplink("UPLINK", {"1:234/1"}, PacketChecks::kDestination, {{"1:234/5", "UP1INK"}}, finalDestinations);
  TossResult toss = uplink.toss("OUT/00EA0001.OUT");
  ASSERT_EQ(toss.exitStatus, 0) << toss.output;
  EXPECT_EQ(toss.packetOrigin, "1:234/5.0");
  ASSERT_EQ(toss.imported.size(), netmails.size()) << toss.output << uplink.log();
  for (size_t i = 0; i < netmails.size(); ++i) {
    SCOPED_TRACE("message to " + netmails[i].posted.subject);
    expectArrivedAsMeant(toss.imported[i], netmails[i]);
  }
  EXPECT_TRUE(uplink.badArea().empty()) << uplink.log();
  EXPECT_EQ(uplink.leftovers(), std::vector<std::string>{}) << uplink.log();

  CrashMail otherPassword("OTHER", {"1:234/1"}, PacketChecks::kDestination, {{"1:234/5", "Sesame"}},
                          finalDestinations);
  TossResult refused = otherPassword.toss("OUT/00EA0001.OUT");
  EXPECT_TRUE(refused.imported.empty()) << refused.output;
  EXPECT_NE(refused.output.find("Wrong password"), std::string::npos) << refused.output;
  EXPECT_EQ(otherPassword.leftovers(), std::vector<std::string>{"inbound/00000001.pkt.bad"});
}

namespace {

// The echomail of a conference, tossed by CrashMail as the uplink into its
// own area of the echo: every message there once, from the caller to All,
// with its text, tear and origin lines, and SEEN-BY and PATH naming the
// board; nothing in the bad area, nothing left over or sent back.
TEST(CrashMailToss, UplinkTossesTheConferencesEchomailIntoItsArea) {
  REQUIRE_TOOL("crashmail");
  ScratchBoard board;
  board.writeStandardConfig({"AREA1 TARSIER.CHAT ECHOM.DEF 1:234/10", "ORIGIN The Tarsier Test Board"});
  MessageBaseBuilder().writeTo("MAINM.DEF");
  board.writeFile("TARSIER.ECH", "TARSIER.CHAT 1:234/10 0\r\n");
  MessageBaseBuilder conference;
  for (const char* number : {"1", "2"}) {
    BoardMessage message;
    message.number = number;
    message.fromName = "JOHN CALLER";
    message.toName = "ALL";
    message.subject = std::string("Echo ") + number;
    message.lines = {std::string("Message ") + number + " for the whole echo.", "Bye."};
    conference.add(message);
  }
  conference.writeTo("ECHOM.DEF");
  std::string console;
  ASSERT_EQ(runBinary({}, &console), 0) << console;

  CrashMail uplink("UPLINK", {"1:234/10"}, PacketChecks::kNone, {{"1:234/5", ""}}, {}, {{"TARSIER.CHAT", {"1:234/5"}}});
  TossResult toss = uplink.toss("OUT/00EA000A.OUT");
  ASSERT_EQ(toss.exitStatus, 0) << toss.output;
  EXPECT_EQ(toss.packetOrigin, "1:234/5.0");
  std::vector<StoredMessage> area = readMessageArea(uplink.areaDirectory("TARSIER.CHAT"));
  ASSERT_EQ(area.size(), 2u) << toss.output << uplink.log();
  for (size_t i = 0; i < area.size(); ++i) {
    SCOPED_TRACE(i);
    const StoredMessage& got = area[i];
    EXPECT_EQ(got.fromName, "John Caller");
    EXPECT_EQ(got.toName, "All");
    EXPECT_EQ(got.subject, "Echo " + std::to_string(i + 1));
    std::vector<std::string> lines = got.lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "Message " + std::to_string(i + 1) + " for the whole echo.");
    auto has = [&](const std::string& prefix) {
      return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
    };
    EXPECT_TRUE(has("---Tarsier ")) << got.text;
    EXPECT_TRUE(has(" * Origin: The Tarsier Test Board (1:234/5)")) << got.text;
    EXPECT_TRUE(has("SEEN-BY: 234/5 10")) << got.text;
    std::vector<std::string> kludges = got.kludges();
    EXPECT_TRUE(std::any_of(kludges.begin(), kludges.end(), [](const std::string& k) { return k.rfind("PATH: 234/5", 0) == 0; }))
        << got.text;
    EXPECT_TRUE(std::any_of(kludges.begin(), kludges.end(), [](const std::string& k) { return k.rfind("MSGID: 1:234/5 ", 0) == 0; }))
        << got.text;
    EXPECT_NE(std::find(kludges.begin(), kludges.end(), "CHRS: CP437 2"), kludges.end()) << got.text;
  }
  EXPECT_NE(area[0].kludges(), area[1].kludges());
  EXPECT_TRUE(uplink.badArea().empty());
  EXPECT_TRUE(uplink.leftovers().empty()) << ::testing::PrintToString(uplink.leftovers());
}

}  // namespace
