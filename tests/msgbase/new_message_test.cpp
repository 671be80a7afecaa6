// A new message's records byte for byte: the header as the board fills
// one in, the export mark on it, the text records.
#include "msgbase/new_message.h"

#include <gtest/gtest.h>

#include <string>

#include "msgbase/record_layout.h"

namespace {

using namespace std::string_literals;

std::string padded(std::string text, size_t width) {
  text.resize(width, ' ');
  return text;
}

NewMessage netmailCameIn(const std::string& subject) {
  NewMessage message;
  message.fromName = "Sam Sender";
  message.toName = "A very long name of the addressee";
  message.subject = subject;
  message.textLines = {"Hello.", "Bye."};
  message.when = {"10:11:12", "01-02-93"};
  message.privateMessage = true;
  message.exportMark = true;
  return message;
}

TEST(MessageRecords, PrivateMarkedNetmailByteForByte) {
  std::string expected = "*" + padded("17", 4) + padded("SAM SENDER", 31) + "A VERY LONG NAME OF TH" + "10:11.12" +
                         " " + "01-02-93" + padded("1:234/10*", 25) + padded("^READ^", 15) + "\xE1" +
                         padded(" 2", 4) + "  " + "   " + "   ";
  ASSERT_EQ(expected.size(), kRecordSize);
  expected += padded("Hello.\xE3" "Bye.\xE3", kRecordSize);
  EXPECT_EQ(messageRecords(netmailCameIn("1:234/10"), 17), expected);
}

TEST(MessageRecords, PublicUnmarkedMessageKeepsItsSubjectAndTime) {
  NewMessage message = netmailCameIn("About the meeting   ");
  message.privateMessage = false;
  message.exportMark = false;
  message.textLines = {};
  std::string expected = " " + padded("9999", 4) + padded("SAM SENDER", 31) + "A VERY LONG NAME OF TH" + "10:11:12" +
                         " " + "01-02-93" + padded("About the meeting", 25) + padded("", 15) + "\xE1" +
                         padded(" 1", 4) + "  " + "   " + "   ";
  EXPECT_EQ(messageRecords(message, 9999), expected);
}

struct MarkCase {
  std::string subject;
  std::string field;  // the subject's 25 columns with the mark
};

// The "*" goes after the whole subject's last non-blank character, and is
// cut off with the subject at 25 columns.
TEST(MessageRecords, TheExportMarkFollowsTheWholeSubject) {
  const MarkCase cases[] = {
      {"", padded("*", 25)},
      {"1:234/10   ", padded("1:234/10*", 25)},
      {std::string(24, 'a'), std::string(24, 'a') + "*"},
      {std::string(25, 'a'), std::string(25, 'a')},
      {std::string(20, 'a') + "      tail", std::string(20, 'a') + "     "},
  };
  for (const MarkCase& c : cases) {
    std::string records = messageRecords(netmailCameIn(c.subject), 1);
    EXPECT_EQ(HeaderLayout::kSubject.in(records), c.field) << "subject '" << c.subject << "'";
  }
}

}  // namespace
