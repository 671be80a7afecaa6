// The packet viewer: reading type-2 packets from any writer field by field,
// finding every kind of damage, the sysop's report and the exit status.
#include "pktformat/packet_reader.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "common/failure.h"
#include "common/file_system.h"
#include "pktview/packet_report.h"
#include "pktview/packet_viewer.h"
#include "support/board.h"
#include "support/faulty_file_system.h"
#include "support/tools.h"

namespace {

using namespace std::string_literals;

// A packet from another writer, from 1:234/5 to 2:280/1, written from the
// format byte by byte. Year 1993 in full, month 4 counted from 0 (May),
// product code 1Ah serial 3, password "SECRET".
const std::string kHeader =
    "\x05\x00" "\x01\x00" "\xC9\x07" "\x04\x00" "\x07\x00" "\x0E\x00" "\x16\x00" "\x09\x00"
    "\x00\x00" "\x02\x00" "\xEA\x00" "\x18\x01" "\x1A\x03" "SECRET\0\0" "\x01\x00" "\x02\x00"
    "\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0"s;

// Private and Crash, cost 10; two kludges, an empty line, a CP437 line, and
// a last line without CR.
const std::string kMessage1 =
    "\x02\x00" "\x05\x00" "\x01\x00" "\xEA\x00" "\x18\x01" "\x03\x00" "\x0A\x00"
    "07 May 93  14:22:09\0"
    "Jane Sysop\0" "John Caller\0" "Meeting\0"
    "\x01INTL 2:280/1 1:234/5\r" "\x01MSGID: 1:234/5 2c4a1b00\r"
    "Hello there.\r" "\r" "Gr\x81\xE1 Gott\r" "---Tester 1.0\0"s;

// No attributes, an empty subject, one line of text.
const std::string kMessage2 =
    "\x02\x00" "\x05\x00" "\x01\x00" "\xEA\x00" "\x18\x01" "\x00\x00" "\x00\x00"
    "08 May 93  09:00:00\0"
    "Bob\0" "Al\0" "\0"
    "No kludges here\r\0"s;

const std::string kTerminator = "\0\0"s;
const std::string kPacket = kHeader + kMessage1 + kMessage2 + kTerminator;
const size_t kMessage2Offset = kHeader.size() + kMessage1.size();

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
  ASSERT_EQ(m.kludges.size(), 1u);
  EXPECT_EQ(m.kludges[0].rfind("MSGID: 1:234/5 ", 0), 0u) << m.kludges[0];
  // The rest of the last text record stays in the text as a line of blanks.
  EXPECT_EQ(m.textLines,
            (std::vector<std::string>{"First line.", "Second line.", std::string(128 - 25, ' '), "---Tarsier .57"}));
  EXPECT_EQ(packet.messages[1].attribute, 0);
  EXPECT_EQ(packet.messages[1].fromName, "Ann Other");

  PacketView other = readPacketFile("OUT/00640007.OUT");
  ASSERT_TRUE(other.valid) << other.damage;
  EXPECT_EQ(other.messages.size(), 1u);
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

TEST(VisibleText, NoControlByteReachesTheTerminal) {
  const struct {
    std::string bytes;
    std::string shown;
  } cases[] = {
      {"plain text ~", "plain text ~"},
      {"\x01MSGID", "^AMSGID"},
      {"\x1B[2J", "^[[2J"},
      {"a\0b"s, "a^@b"},
      {"\x7F", "^?"},
      {"\n\r\t", "^J^M^I"},
      {"Gr\x81\xE1", "Gr\u00FC\u00DF"},
      {"\x9B" "1m", "\u00A21m"},  // a C1 control introducer in some terminals
  };
  for (const auto& c : cases) EXPECT_EQ(visibleText(c.bytes), c.shown);
}

TEST(PacketReport, WholeReportOfALiteralPacket) {
  std::ostringstream out;
  writePacketReport(out, "OUT/0118\x01.OUT", readPacket(kPacket));
  EXPECT_EQ(out.str(),
            "==> OUT/0118^A.OUT <==\n"
            "Packet header\n"
            "  Origin:       1:234/5\n"
            "  Destination:  2:280/1\n"
            "  Date:         1993-04-07 14:22:09\n"
            "  Packet type:  2\n"
            "  Product code: 1Ah, serial 03h\n"
            "  Password:     present\n"
            "Message 1 at offset 58\n"
            "  Origin:       234/5\n"
            "  Destination:  280/1\n"
            "  Attributes:   0003h Private Crash\n"
            "  Cost:         10\n"
            "  Date:         07 May 93  14:22:09\n"
            "  To:           Jane Sysop\n"
            "  From:         John Caller\n"
            "  Subject:      Meeting\n"
            "  Kludges:      ^AINTL 2:280/1 1:234/5\n"
            "                ^AMSGID: 1:234/5 2c4a1b00\n"
            "  Text:         Hello there.\n"
            "                \n"
            "                Gr\u00FC\u00DF Gott\n"
            "                ---Tester 1.0\n"
            "Message 2 at offset " + std::to_string(kMessage2Offset) + "\n"
            "  Origin:       234/5\n"
            "  Destination:  280/1\n"
            "  Attributes:   0000h (none)\n"
            "  Date:         08 May 93  09:00:00\n"
            "  To:           Bob\n"
            "  From:         Al\n"
            "  Subject:      \n"
            "  Kludges:      (none)\n"
            "  Text:         No kludges here\n"
            "Verdict: OK, 2 messages in " + std::to_string(kPacket.size()) + " bytes\n");
}

TEST(PacketReport, CutMessageShowsWhatItHas) {
  std::ostringstream out;
  writePacketReport(out, "CUT.PKT", readPacket(kPacket.substr(0, kMessage2Offset + 38)));
  std::string report = out.str();
  EXPECT_NE(report.find("Message 2 at offset " + std::to_string(kMessage2Offset) + " (cut short)\n"
                        "  Origin:       234/5\n"
                        "  Destination:  280/1\n"
                        "  Attributes:   0000h (none)\n"
                        "  Date:         08 May 93  09:00:00\n"
                        "  To:           Bob\n"
                        "  From:          <cut off>\n"
                        "Verdict: DAMAGED: message 2 at offset " + std::to_string(kMessage2Offset) +
                        " is truncated in its from-name"),
            std::string::npos)
      << report;
}

struct StatusCase {
  const char* name;
  std::vector<std::string> arguments;
  int status;
};

TEST(PacketViewer, ExitStatus) {
  ScratchBoard board;
  board.writeFile("GOOD.PKT", kPacket);
  board.writeFile("CUT.PKT", kPacket.substr(0, 100));
  board.makeDirectory("SUBDIR");
  const StatusCase cases[] = {
      {"one valid packet", {"GOOD.PKT"}, 0},
      {"valid packets", {"GOOD.PKT", "GOOD.PKT"}, 0},
      {"a damaged packet among valid ones", {"GOOD.PKT", "CUT.PKT", "GOOD.PKT"}, 1},
      {"a missing file", {"GOOD.PKT", "MISSING.PKT"}, 2},
      {"a missing file beats damage", {"CUT.PKT", "MISSING.PKT"}, 2},
      {"a directory", {"SUBDIR"}, 2},
      {"no file named", {}, 2},
      {"an unknown option", {"-x", "GOOD.PKT"}, 2},
      {"a file after --", {"--", "GOOD.PKT"}, 0},
      {"help", {"--help"}, 0},
  };
  for (const StatusCase& c : cases) {
    std::ostringstream out, err;
    EXPECT_EQ(runPacketViewer(c.arguments, out, err), c.status) << c.name << "\n" << err.str();
  }

  std::ostringstream out, err;
  runPacketViewer({"CUT.PKT", "MISSING.PKT", "GOOD.PKT"}, out, err);
  EXPECT_EQ(err.str(), "tarsier-pkt: MISSING.PKT: no such file\n");
  EXPECT_NE(out.str().find("==> CUT.PKT <==\n"), std::string::npos);
  EXPECT_NE(out.str().find("\n\n==> GOOD.PKT <==\n"), std::string::npos) << "the file after the missing one is shown";
  EXPECT_NE(out.str().find("Verdict: DAMAGED: "), std::string::npos);
}

// A packet whose read fails (a bad sector) is unreadable, not damaged: status
// 2, the reason on standard error, and the other files still shown.
TEST(PacketViewer, ReadFailureIsUnreadable) {
  ScratchBoard board;
  board.writeFile("BAD.PKT", kPacket);
  board.writeFile("GOOD.PKT", kPacket);
  FaultyFileSystem faulty({.failAt = 1, .platformError = EIO, .pathContains = "BAD.PKT",
                           .counts = [](FileOperation op) { return op == FileOperation::kRead; }});
  ScopedFileSystem scope(faulty);
  std::ostringstream out, err;
  EXPECT_EQ(runPacketViewer({"BAD.PKT", "GOOD.PKT"}, out, err), 2);
  EXPECT_TRUE(faulty.injected());
  EXPECT_EQ(err.str().rfind("tarsier-pkt: BAD.PKT: cannot be read (error 57: ", 0), 0u) << err.str();
  EXPECT_EQ(out.str().find("BAD.PKT"), std::string::npos);
  EXPECT_NE(out.str().find("==> GOOD.PKT <==\n"), std::string::npos);
}

// The installed program itself: its exit status reaches the shell.
TEST(PacketViewer, BinaryExitStatus) {
  ScratchBoard board;
  board.writeFile("GOOD.PKT", kPacket);
  board.writeFile("BAD.PKT", kPacket + "X");
  auto run = [](const std::string& arguments) {
    std::string command = std::string("'") + TARSIER_PKT_BINARY + "' " + arguments + " >/dev/null 2>&1";
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  EXPECT_EQ(run("GOOD.PKT"), 0);
  EXPECT_EQ(run("GOOD.PKT BAD.PKT"), 1);
  EXPECT_EQ(run("GOOD.PKT NONE.PKT"), 2);
  EXPECT_EQ(run(""), 2);
}

}  // namespace
