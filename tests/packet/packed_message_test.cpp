// The packed message of one netmail, its attribute word and its line in the
// activity log.
#include "config/configuration.h"
#include "scan/header_scan.h"
#include "scan/message_text.h"
#include "packet/packed_message.h"
#include "packet/control_lines.h"

#include <gtest/gtest.h>

#include <string>

#include "common/program_state.h"
#include "common/version.h"
#include "packet/message_setup.h"
#include "support/board.h"

namespace {

using namespace std::string_literals;

// 1:234/5 to 1:280/7, 05-07-93 12:34:56, John Caller to Jane Sysop.
const std::string kPlainMessage =
    bytes({0x02, 0x00,    // message type 2
           0x05, 0x00,    // origin node 5
           0x07, 0x00,    // destination node 7
           0xEA, 0x00,    // origin net 234
           0x18, 0x01,    // destination net 280
           0x00, 0x00,    // attribute
           0x00, 0x00}) + // cost
    "07 MAY 93  12:34:56"s + zeros(1) +
    "Jane Sysop"s + zeros(1) +
    "John Caller"s + zeros(1) +
    "Netmail"s + zeros(1) +
    "\x01MSGID: 1:234/5 368CC0F0\r"s + "\x01" "CHRS: CP437 2\r"s + "Hello there.\r"s + "---Tarsier "s + TARSIER_SHORT_VERSION + zeros(1);

TEST(PackedMessageBytes, LiteralBytesOfAPlainMessage) {
  ScratchBoard board;  // the first MSGID of a board of its own
  setUpBoardSettings();
  setUpMessage(TestMessage{});
  std::string controlLines;
  appendControlLines(controlLines);
  messageText.insert(0, controlLines);
  EXPECT_EQ(packedMessageBytes(), kPlainMessage + zeros(2));
}

TEST(PackedMessageBytes, LiteralBytesOfAPrivateMessageBetweenPointsOfTwoZones) {
  ScratchBoard board;  // the first MSGID of a board of its own
  setUpBoardSettings();
  TestMessage message;
  message.origin = "2:280/1.5";
  message.destination = "1:234/56.7";
  message.status = "*";
  message.fromName = "sysop";  // re-cased here; only writeNetmailPacket replaces it
  message.toName = "A";
  message.date = "12-31-99";
  message.time = "09:05   ";
  message.text = "Line one\rno CR at the end";
  setUpMessage(message);
  std::string controlLines;
  appendControlLines(controlLines);
  messageText.insert(0, controlLines);
  const std::string expected =
      bytes({0x02, 0x00, 0x01, 0x00, 0x38, 0x00, 0x18, 0x01, 0xEA, 0x00, 0x01, 0x00, 0x00, 0x00}) +
      "31 DEC 99  09:05   "s + zeros(1) + "A"s + zeros(1) + "Sysop"s + zeros(1) + "Netmail"s + zeros(1) +
      "\x01MSGID: 2:280/1.5 368C8FBC\r"s + "\x01INTL 1:234/56 2:280/1\r"s + "\x01" "FMPT 5\r"s + "\x01TOPT 7\r"s + "\x01" "CHRS: CP437 2\r"s +
      "Line one\rno CR at the end---Tarsier "s + TARSIER_SHORT_VERSION + zeros(3);
  EXPECT_EQ(packedMessageBytes(), expected);
}

// NUL bytes from the message base (NUL-padded names, text records past the
// end of the file) cannot stand inside a field that a NUL ends: they are
// left out, so the fields after them stay where a tosser looks for them.
TEST(PackedMessageBytes, NulBytesOfNamesAndTextAreLeftOut) {
  setUpBoardSettings();
  TestMessage message;
  message.toName = "JANE\0\0 SYSOP"s;
  message.fromName = "JOHN CALLER\0\0\0"s;
  message.text = "Hello\0 there.\r\0\0"s;
  setUpMessage(message);
  const std::string expected =
      bytes({0x02, 0x00, 0x05, 0x00, 0x07, 0x00, 0xEA, 0x00, 0x18, 0x01, 0x00, 0x00, 0x00, 0x00}) +
      "07 MAY 93  12:34:56"s + zeros(1) + "Jane Sysop"s + zeros(1) + "John Caller"s + zeros(1) + "Netmail"s +
      zeros(1) + "Hello there.\r---Tarsier "s + TARSIER_SHORT_VERSION + zeros(3);
  EXPECT_EQ(packedMessageBytes(), expected);
}

TEST(PackedMessageBytes, DateFieldIsTwentyBytesAlsoForAnUnknownMonth) {
  setUpBoardSettings();
  TestMessage message;
  message.date = "13-07-93";
  setUpMessage(message);
  std::string packed = packedMessageBytes();
  EXPECT_EQ(packed.substr(14, 20), "07 " + std::string(kUnknownMonthName) + " 93  12:34:56" + zeros(1));
}

TEST(SetMessageAttribute, PrivateOnlyForAStar) {
  for (const auto& [status, attribute] : {std::pair{"*", 1}, {" ", 0}, {"P", 0}, {"-", 0}, {"\xE1", 0}, {"", 0}}) {
    SCOPED_TRACE(status);
    messageHeader.status = status;
    messageAttribute = 7;
    setMessageAttribute();
    EXPECT_EQ(messageAttribute, attribute);
  }
}

TEST(ExportLogLine, OriginInFullDestinationAsStored) {
  setUpBoardSettings();
  TestMessage message;
  message.origin = "2:280/1.5";
  message.destination = "1:234/56.7";
  setUpMessage(message);
  EXPECT_EQ(exportLogLine(), "  From:  John Caller @ 2:280/1.5 To:  Jane Sysop @ 1:234/56.7               ");
}

}  // namespace
