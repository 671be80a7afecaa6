// Reading type-2 packets from any writer field by field, whole or message
// by message, and finding every kind of damage.
#include "pktformat/packet_reader.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/failure.h"
#include "common/file_system.h"
#include "support/board.h"
#include "support/literal_packet.h"
#include "support/tools.h"

namespace {

TEST(ReadPacket, LiteralPacketFieldByField) {
  ASSERT_EQ(kHeader.size(), 58u);
  PacketView packet = readPacket(kPacket);
  ASSERT_TRUE(packet.valid) << packet.damage;
  EXPECT_EQ(packet.damage, "");
  EXPECT_EQ(packet.size, kPacket.size());

  const PacketHeaderView& h = packet.header;
  EXPECT_EQ(h.origZone, 1);
  EXPECT_EQ(h.origNet, 234);
  EXPECT_EQ(h.origNode, 5);
  EXPECT_EQ(h.destZone, 2);
  EXPECT_EQ(h.destNet, 280);
  EXPECT_EQ(h.destNode, 1);
  EXPECT_EQ(h.year, 1993);
  EXPECT_EQ(h.month, 4);
  EXPECT_EQ(h.day, 7);
  EXPECT_EQ(h.hour, 14);
  EXPECT_EQ(h.minute, 22);
  EXPECT_EQ(h.second, 9);
  EXPECT_EQ(h.baud, 0);
  EXPECT_EQ(h.packetType, 2);
  EXPECT_EQ(h.productCode, 0x1A);
  EXPECT_EQ(h.serialNumber, 3);
  EXPECT_EQ(h.password, "SECRET\0\0"s);
  EXPECT_TRUE(h.hasPassword());
  EXPECT_EQ(h.capabilityWord, 0);

  ASSERT_EQ(packet.messages.size(), 2u);
  const MessageView& m = packet.messages[0];
  EXPECT_TRUE(m.complete());
  EXPECT_EQ(m.number, 1u);
  EXPECT_EQ(m.offset, 58u);
  EXPECT_EQ(m.messageType, 2);
  EXPECT_EQ(m.origNet, 234);
  EXPECT_EQ(m.origNode, 5);
  EXPECT_EQ(m.destNet, 280);
  EXPECT_EQ(m.destNode, 1);
  EXPECT_EQ(m.attribute, 3);
  EXPECT_EQ(m.cost, 10);
  EXPECT_EQ(m.dateTime, "07 May 93  14:22:09");
  EXPECT_EQ(m.toName, "Jane Sysop");
  EXPECT_EQ(m.fromName, "John Caller");
  EXPECT_EQ(m.subject, "Meeting");
  EXPECT_EQ(m.kludges, (std::vector<std::string>{"INTL 2:280/1 1:234/5", "MSGID: 1:234/5 2c4a1b00"}));
  EXPECT_EQ(m.textLines, (std::vector<std::string>{"Hello there.", "", "Gr\x81\xE1 Gott", "---Tester 1.0"}));

  const MessageView& second = packet.messages[1];
  EXPECT_TRUE(second.complete());
  EXPECT_EQ(second.number, 2u);
  EXPECT_EQ(second.offset, kMessage2Offset);
  EXPECT_EQ(second.attribute, 0);
  EXPECT_EQ(second.dateTime, "08 May 93  09:00:00");
  EXPECT_EQ(second.toName, "Bob");
  EXPECT_EQ(second.fromName, "Al");
  EXPECT_EQ(second.subject, "");
  EXPECT_EQ(second.text, "No kludges here\r");
  EXPECT_TRUE(second.kludges.empty());
  EXPECT_EQ(second.textLines, (std::vector<std::string>{"No kludges here"}));
}

TEST(ReadPacket, EmptyPacketIsValid) {
  PacketView packet = readPacket(kHeader + kTerminator);
  EXPECT_TRUE(packet.valid) << packet.damage;
  EXPECT_TRUE(packet.messages.empty());
}

// Every cut of the two-message packet is damaged, and is damaged in the way
// the place of the cut says; none reads past the bytes it was given (the
// sanitizer build watches that).
// A tosser takes the messages one at a time: each whole message comes as
// soon as it is read, the walk stops at the terminator or at the first break
// in the layout, and asking again after the end gives nothing.
TEST(ReadPacket, MessageByMessage) {
  PacketReader whole(kPacket);
  ASSERT_TRUE(whole.headerComplete());
  EXPECT_EQ(whole.header().destNet, 280);
  std::optional<MessageView> first = whole.nextMessage();
  ASSERT_TRUE(first && first->complete());
  EXPECT_EQ(first->fromName, "John Caller");
  std::optional<MessageView> second = whole.nextMessage();
  ASSERT_TRUE(second && second->complete());
  EXPECT_EQ(second->offset, kMessage2Offset);
  EXPECT_FALSE(whole.nextMessage());
  EXPECT_FALSE(whole.nextMessage());
  EXPECT_TRUE(whole.damages().empty());

  const std::string badSecond = kHeader + kMessage1 + "\x03\x00"s + kMessage2.substr(2) + kTerminator;
  PacketReader broken(badSecond);
  ASSERT_TRUE(broken.nextMessage());
  EXPECT_FALSE(broken.nextMessage());
  ASSERT_EQ(broken.damages().size(), 1u);
  EXPECT_EQ(broken.damages()[0].kind, DamageKind::kBadMessageStart);
  EXPECT_EQ(broken.damages()[0].offset, kMessage2Offset);

  const std::string cut = kHeader + kMessage1.substr(0, 30);
  PacketReader shortened(cut);
  std::optional<MessageView> partial = shortened.nextMessage();
  ASSERT_TRUE(partial);
  EXPECT_FALSE(partial->complete());
  EXPECT_FALSE(shortened.nextMessage());
  EXPECT_EQ(shortened.damages().at(0).kind, DamageKind::kTruncatedMessage);

  PacketReader tooShort(kHeader.substr(0, 20));
  EXPECT_FALSE(tooShort.headerComplete());
  EXPECT_FALSE(tooShort.nextMessage());
  EXPECT_EQ(tooShort.damages().at(0).kind, DamageKind::kShortHeader);
}

TEST(ReadPacket, EveryCutIsDamaged) {
  for (size_t length = 0; length < kPacket.size(); ++length) {
    SCOPED_TRACE("cut at " + std::to_string(length));
    PacketView packet = readPacket(kPacket.substr(0, length));
    ASSERT_FALSE(packet.valid);
    ASSERT_EQ(packet.damages.size(), 1u);
    EXPECT_FALSE(packet.damage.empty());
    DamageKind expected = DamageKind::kTruncatedMessage;
    if (length < kHeader.size()) expected = DamageKind::kShortHeader;
    else if (length == kHeader.size() || length == kMessage2Offset || length >= kPacket.size() - 2)
      expected = DamageKind::kMissingTerminator;
    EXPECT_EQ(packet.damages[0].kind, expected);
    EXPECT_EQ(packet.headerComplete, length >= kHeader.size());
    size_t completeMessages = 0;
    for (const MessageView& m : packet.messages) completeMessages += m.complete();
    EXPECT_EQ(completeMessages, length < kMessage2Offset ? 0u : (length < kPacket.size() - 2 ? 1u : 2u));
  }
}

// A packet read from its file a piece at a time reads as the same bytes
// read whole, at every cut, the pieces breaking fields and names anywhere.
TEST(ReadPacket, FromTheFileInPiecesAsWhole) {
  ScratchBoard board;
  const std::string packet = kPacket.substr(0, kPacket.size() - 2) + "\x03\x00trailing"s;  // a bad third start
  auto fields = [](const MessageView& m) {
    return std::to_string(m.offset) + "|" + std::to_string(static_cast<int>(m.reached)) + "|" +
           std::to_string(m.origNode) + "/" + std::to_string(m.destNet) + "|" + m.dateTime + "|" + m.toName + "|" +
           m.fromName + "|" + m.subject + "|" + m.text;
  };
  for (size_t length = 0; length <= packet.size(); ++length) {
    const std::string bytes = packet.substr(0, length);
    board.writeFile("cut.pkt", bytes);
    for (size_t piece : {size_t{1}, size_t{7}, size_t{65536}}) {
      SCOPED_TRACE("cut at " + std::to_string(length) + ", pieces of " + std::to_string(piece));
      PacketReader whole(bytes);
      std::unique_ptr<File> file = fileSystem().open("cut.pkt", OpenMode::kReadOnly);
      PacketReader pieces(*file, piece);
      ASSERT_EQ(pieces.headerComplete(), whole.headerComplete());
      EXPECT_EQ(pieces.header().password, whole.header().password);
      EXPECT_EQ(pieces.header().destNet, whole.header().destNet);
      for (;;) {
        std::optional<MessageView> a = whole.nextMessage(), b = pieces.nextMessage();
        ASSERT_EQ(a.has_value(), b.has_value());
        if (!a) break;
        EXPECT_EQ(fields(*b), fields(*a));
      }
      ASSERT_EQ(pieces.damages().size(), whole.damages().size());
      for (size_t d = 0; d < whole.damages().size(); ++d)
        EXPECT_EQ(pieces.damages()[d].description, whole.damages()[d].description);
    }
  }
}

struct CutCase {
  size_t length;
  MessageField field;  // where the second message was cut
  std::string description;
};

TEST(ReadPacket, TruncationNamesFieldAndOffset) {
  const size_t at = kMessage2Offset;
  const std::string ends = "): the file ends at offset ";
  const std::string prefix = "message 2 at offset " + std::to_string(at) + " is truncated in its ";
  const CutCase cases[] = {
      {at + 1, MessageField::kMessageType, prefix + "message type (offset " + std::to_string(at) + ends +
                                               std::to_string(at + 1)},
      {at + 9, MessageField::kDestNet, prefix + "destination net (offset " + std::to_string(at + 8) + ends +
                                           std::to_string(at + 9)},
      {at + 20, MessageField::kDateTime, prefix + "date (offset " + std::to_string(at + 14) + ends +
                                             std::to_string(at + 20)},
      {at + 36, MessageField::kToName, prefix + "to-name (offset " + std::to_string(at + 34) + ends +
                                           std::to_string(at + 36)},
      {at + 40, MessageField::kFromName, prefix + "from-name (offset " + std::to_string(at + 38) + ends +
                                             std::to_string(at + 40)},
      {at + 41, MessageField::kSubject, prefix + "subject (offset " + std::to_string(at + 41) + ends +
                                            std::to_string(at + 41)},
      {at + 46, MessageField::kText, prefix + "text (offset " + std::to_string(at + 42) + ends +
                                         std::to_string(at + 46)},
  };
  for (const CutCase& c : cases) {
    PacketView packet = readPacket(kPacket.substr(0, c.length));
    ASSERT_EQ(packet.messages.size(), 2u) << c.description;
    EXPECT_EQ(packet.messages[1].reached, c.field) << c.description;
    ASSERT_EQ(packet.damages.size(), 1u);
    EXPECT_EQ(packet.damages[0].description, c.description);
  }
  // What the file had of the cut field is kept.
  EXPECT_EQ(readPacket(kPacket.substr(0, at + 36)).messages[1].toName, "Bo");
  EXPECT_EQ(readPacket(kPacket.substr(0, at + 46)).messages[1].textLines, std::vector<std::string>{"No k"});
}

struct DamageCase {
  const char* name;
  std::string bytes;
  DamageKind kind;
  size_t offset;
  size_t messages;  // messages read before the damage
  std::string description;
};

TEST(ReadPacket, DamageOnPurpose) {
  std::string flipped = kPacket;
  flipped[kMessage2Offset] = '\x00';
  flipped[kMessage2Offset + 1] = '\x02';
  std::string type3 = kPacket;
  type3[18] = '\x03';
  const std::string at2 = std::to_string(kMessage2Offset);
  const DamageCase cases[] = {
      {"02 00 of the second message flipped", flipped, DamageKind::kBadMessageStart, kMessage2Offset, 1,
       "message 2 at offset " + at2 + " does not start with 02 00 (found 00 02)"},
      {"second message of type 1", kHeader + kMessage1 + "\x01"s + kMessage2.substr(1) + kTerminator,
       DamageKind::kBadMessageStart, kMessage2Offset, 1,
       "message 2 at offset " + at2 + " does not start with 02 00 (found 01 00)"},
      {"trailing bytes", kPacket + "\x1A\x1A\x1A", DamageKind::kTrailingBytes, kPacket.size(), 2,
       "3 trailing bytes after the packet terminator, from offset " + std::to_string(kPacket.size())},
      {"a second terminator", kPacket + kTerminator, DamageKind::kTrailingBytes, kPacket.size(), 2,
       "2 trailing bytes after the packet terminator, from offset " + std::to_string(kPacket.size())},
      {"terminator lost", kHeader + kMessage1 + kMessage2, DamageKind::kMissingTerminator,
       kPacket.size() - 2, 2,
       "missing packet terminator: the file ends at offset " + std::to_string(kPacket.size() - 2) +
           " where 00 00 or a message should follow"},
      {"empty file", "", DamageKind::kShortHeader, 0, 0,
       "the file is 0 bytes long, shorter than the 58-byte packet header"},
      {"header cut", kHeader.substr(0, 57), DamageKind::kShortHeader, 57, 0,
       "the file is 57 bytes long, shorter than the 58-byte packet header"},
      {"packet type 3", type3, DamageKind::kNotType2, 18, 2, "the packet type at offset 18 is 3, not 2"},
  };
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.name);
    PacketView packet = readPacket(c.bytes);
    EXPECT_FALSE(packet.valid);
    ASSERT_EQ(packet.damages.size(), 1u) << packet.damage;
    EXPECT_EQ(packet.damages[0].kind, c.kind);
    EXPECT_EQ(packet.damages[0].offset, c.offset);
    EXPECT_EQ(packet.damage, c.description);
    EXPECT_EQ(packet.messages.size(), c.messages);
  }
}

// A type 2+ header (capability word, product code high byte and revision,
// aux net, zones and points in the last 20 bytes) reads as a type-2 header.
TEST(ReadPacket, TypeTwoPlusHeaderFromAnotherWriter) {
  const std::string header =
      "\x05\x00" "\x01\x00" "\xE7\x07" "\x0B\x00" "\x1F\x00" "\x17\x00" "\x3B\x00" "\x3A\x00"
      "\x00\x00" "\x02\x00" "\xEA\x00" "\x18\x01" "\xFE\x01" "\0\0\0\0\0\0\0\0"
      "\x01\x00" "\x02\x00"          // QMail zones
      "\x00\x00"                     // aux net
      "\x00\x01"                     // capability word, bytes swapped
      "\x12\x05"                     // product code high byte, minor revision
      "\x01\x00"                     // capability word: type 2+
      "\x01\x00" "\x02\x00"          // zones
      "\x00\x00" "\x00\x00"          // points
      "XMPL"s;                       // product data
  ASSERT_EQ(header.size(), 58u);
  PacketView packet = readPacket(header + kMessage2 + kTerminator);
  ASSERT_TRUE(packet.valid) << packet.damage;
  EXPECT_EQ(packet.header.origZone, 1);
  EXPECT_EQ(packet.header.destZone, 2);
  EXPECT_EQ(packet.header.year, 2023);
  EXPECT_EQ(packet.header.month, 11);
  EXPECT_EQ(packet.header.productCode, 0xFE);
  EXPECT_EQ(packet.header.serialNumber, 1);
  EXPECT_FALSE(packet.header.hasPassword());
  EXPECT_EQ(packet.header.capabilityWord, 1);
  ASSERT_EQ(packet.messages.size(), 1u);
  EXPECT_EQ(packet.messages[0].toName, "Bob");
}

// A packet from a real writer of another make: CrashMail's crashwrite makes a
// type 2+ packet from a point, with FMPT, INTL and MSGID lines.
TEST(ReadPacket, PacketFromCrashWrite) {
  REQUIRE_TOOL("crashwrite");
  ScratchBoard board;
  board.makeDirectory("OUT");
  board.writeFile("TEXT.TXT", "Hello from elsewhere.\nSecond line.\n");
  ASSERT_EQ(runTool({"crashwrite", "DIR", board.path() + "/OUT", "FROMNAME", "Alice Remote", "FROMADDR", "2:280/9.3",
                     "TONAME", "Bob Local", "TOADDR", "1:234/5", "SUBJECT", "Test subject", "TEXT",
                     board.path() + "/TEXT.TXT", "PASSWORD", "SECRET"}),
            0);
  std::vector<std::string> files = fileSystem().listDirectory("OUT");
  ASSERT_EQ(files.size(), 1u);
  PacketView packet = readPacketFile("OUT/" + files[0]);
  ASSERT_TRUE(packet.valid) << packet.damage;
  EXPECT_EQ(packet.header.origZone, 2);
  EXPECT_EQ(packet.header.origNet, 280);
  EXPECT_EQ(packet.header.origNode, 9);
  EXPECT_EQ(packet.header.destZone, 1);
  EXPECT_EQ(packet.header.destNet, 234);
  EXPECT_EQ(packet.header.destNode, 5);
  EXPECT_TRUE(packet.header.hasPassword());
  EXPECT_EQ(packet.header.capabilityWord & 1, 1);
  ASSERT_EQ(packet.messages.size(), 1u);
  const MessageView& m = packet.messages[0];
  EXPECT_EQ(m.toName, "Bob Local");
  EXPECT_EQ(m.fromName, "Alice Remote");
  EXPECT_EQ(m.subject, "Test subject");
  EXPECT_NE(std::find(m.kludges.begin(), m.kludges.end(), "INTL 1:234/5 2:280/9"), m.kludges.end());
  EXPECT_NE(std::find(m.kludges.begin(), m.kludges.end(), "FMPT 3"), m.kludges.end());
  EXPECT_EQ(m.textLines, (std::vector<std::string>{"Hello from elsewhere.", "Second line."}));
}

TEST(ReadPacket, UnreadableFileFails) {
  ScratchBoard board;
  EXPECT_THROW(readPacketFile("NOPE.PKT"), Failure);
}

TEST(AttributeNames, BitsByName) {
  EXPECT_TRUE(attributeNames(0).empty());
  EXPECT_EQ(attributeNames(0x0001), std::vector<std::string_view>{"Private"});
  EXPECT_EQ(attributeNames(0x0183), (std::vector<std::string_view>{"Private", "Crash", "KillSent", "Local"}));
  EXPECT_EQ(attributeNames(0x8000), std::vector<std::string_view>{"FileUpdateReq"});
  EXPECT_EQ(attributeNames(0xFFFF).size(), 16u);
}

}  // namespace
