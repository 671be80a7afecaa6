// The text of a message: its text records joined, E3h line ends made CRs.
#include "config/configuration.h"
#include "scan/message_text.h"

#include <gtest/gtest.h>

#include "scan/header_scan.h"
#include "scan/message_base_fixture.h"

namespace {

using std::string_literals::operator""s;

class MessageTextTest : public MessageBaseFixture {
 protected:
  // A base whose only message is the netmail header at record 3 with this
  // count text, followed by these bytes; then the scan and the text.
  void readTextOf(const std::string& countText, const std::string& textBytes) {
    BoardMessage m;
    m.countText = countText;
    MessageBaseBuilder builder;
    builder.add(m).lastRecord(1);
    std::string file = builder.bytes().substr(0, 2 * 128) + MessageBaseBuilder::headerRecord(m, 0) + textBytes;
    openBase(file);
    findNextNetmail();
    ASSERT_FALSE(endOfMail());
    ASSERT_EQ(runState.currentRecord, 3);
    readMessageText();
  }
};

TEST_F(MessageTextTest, OneTextRecordGivesItsBytesAndACr) {
  std::string record = "Hello\xE3\xE3World\xE3" + std::string(105, ' ') + "\xE2\x8D\x0D\x0A\x00\xFF\xE3\x1A"s +
                       std::string(2, '\0');
  ASSERT_EQ(record.size(), 128u);
  readTextOf("2", record + std::string(128, 'n'));  // the record after the message is not read
  std::string expected = "Hello\r\rWorld\r" + std::string(105, ' ') + "\xE2\x8D\x0D\x0A\x00\xFF\r\x1A"s +
                         std::string(2, '\0') + "\r";
  EXPECT_EQ(messageText.size(), 129u);
  EXPECT_EQ(messageText, expected);
  EXPECT_EQ(runState.currentRecord, 4);
  EXPECT_EQ(runState.recordsLeft, 0);
}

TEST_F(MessageTextTest, RecordsAreJoinedWithoutSeparator) {
  std::string text = std::string(127, 'a') + "\xE3" + "b" + std::string(127, 'c');
  readTextOf("3", text);
  EXPECT_EQ(messageText, std::string(127, 'a') + "\r" + "b" + std::string(127, 'c') + "\r");
  EXPECT_EQ(runState.currentRecord, 5);
  EXPECT_EQ(runState.recordsLeft, 0);
}

TEST_F(MessageTextTest, AHeaderWithoutTextRecordsGivesOneCr) {
  readTextOf("1", std::string(128, 'n'));
  EXPECT_EQ(messageText, "\r");
  EXPECT_EQ(runState.currentRecord, 3);
  EXPECT_EQ(runState.recordsLeft, 0);
}

TEST_F(MessageTextTest, TheTextPastTheEndOfTheFileReadsAsNuls) {
  readTextOf("3", "line\xE3" + std::string(150, 'z'));
  EXPECT_EQ(messageText, "line\r" + std::string(150, 'z') + std::string(101, '\0') + "\r");
}

TEST_F(MessageTextTest, AtMost255TextRecordsFitIntoTheText) {
  readTextOf("256", std::string(255 * 128, 'x'));
  EXPECT_EQ(messageText.size(), 32641u);
  EXPECT_EQ(runState.currentRecord, 258);

  resetScanState();
  settings.msgBase = kBaseName;
  EXPECT_EQ(failureOf([this] { readTextOf("257", std::string(256 * 128, 'x')); }), 14);
}

}  // namespace
