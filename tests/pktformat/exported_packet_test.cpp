// The packets of a whole tarsier run, as the packet reader finds them.
#include "pktformat/packet_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/version.h"
#include "support/board.h"
#include "support/export_run.h"

namespace {

// A packet that tarsier itself wrote, two messages for one node and one for
// another, reads as valid with the message base's fields.
TEST(ReadPacket, PacketsOfATarsierRun) {
  ScratchBoard board;
  board.writeStandardConfig();
  BoardMessage first;
  first.toName = "JANE DOE";
  first.subject = "1:234/6";
  first.status = "*";
  first.lines = {"First line.", "Second line."};
  BoardMessage second = first;
  second.status = " ";
  second.fromName = "ANN OTHER";
  second.lines = {"Another."};
  BoardMessage third = first;
  third.subject = "1:100/7";
  MessageBaseBuilder().add(first).add(second).add(third).writeTo("MAINM.DEF");
  ASSERT_EQ(runInProcess(), 0);

  PacketView packet = readPacketFile("OUT/00EA0006.OUT");
  ASSERT_TRUE(packet.valid) << packet.damage;
  EXPECT_EQ(packet.header.origZone, 1);
  EXPECT_EQ(packet.header.origNet, 234);
  EXPECT_EQ(packet.header.origNode, 5);
  EXPECT_EQ(packet.header.destNet, 234);
  EXPECT_EQ(packet.header.destNode, 6);
  EXPECT_EQ(packet.header.productCode, 0xD2);
  ASSERT_EQ(packet.messages.size(), 2u);
  const MessageView& m = packet.messages[0];
  EXPECT_EQ(m.attribute, 1);
  EXPECT_EQ(m.toName, "Jane Doe");
  EXPECT_EQ(m.fromName, "John Caller");
  EXPECT_EQ(m.subject, "Netmail");
  EXPECT_EQ(m.dateTime, "07 MAY 93  12:34:56");
  ASSERT_EQ(m.kludges.size(), 2u);
  EXPECT_EQ(m.kludges[0].rfind("MSGID: 1:234/5 ", 0), 0u) << m.kludges[0];
  EXPECT_EQ(m.kludges[1], "CHRS: CP437 2");
  // The rest of the last text record stays in the text as a line of blanks.
  EXPECT_EQ(m.textLines,
            (std::vector<std::string>{"First line.", "Second line.", std::string(128 - 25, ' '), "---Tarsier " TARSIER_SHORT_VERSION}));
  EXPECT_EQ(packet.messages[1].attribute, 0);
  EXPECT_EQ(packet.messages[1].fromName, "Ann Other");

  PacketView other = readPacketFile("OUT/00640007.OUT");
  ASSERT_TRUE(other.valid) << other.damage;
  EXPECT_EQ(other.messages.size(), 1u);
}

}  // namespace
