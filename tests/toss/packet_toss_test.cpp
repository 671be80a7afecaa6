// A packed message's fields as another system may fill them: control bytes
// in the names and the subject, a subject made of the board's line end, a
// blank to-name, fields far longer than anything the board keeps. What
// reaches the message base, the history and the log is in one form and
// within the board's bounds.
#include "toss/packet_toss.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/board.h"
#include "support/inbound_packets.h"
#include "toss/dupe_history.h"
#include "toss/netmail_text.h"

namespace {

using Lines = std::vector<std::string>;

class PacketTossTest : public ::testing::Test {
 protected:
  PacketTossTest() { setUpTossBoard(board); }

  // Tosses one packet of the messages; returns what was posted.
  std::vector<StoredBoardMessage> toss(const std::vector<PacketMessage>& messages, int status = 0) {
    board.writeFile("IN/00000001.PKT", packetBytes({1, 234, 10, 1, 234, 5, messages}));
    EXPECT_EQ(runTossInProcess(), status) << board.readFile("TARSIER.LOG");
    std::vector<StoredBoardMessage> all = boardMessages(board.readFile(kTossBase));
    all.erase(all.begin());  // the welcome message
    return all;
  }

  ScratchBoard board;
};

bool holdsControlBytes(const std::string& text, const std::string& allowed) {
  for (char c : text)
    if ((static_cast<unsigned char>(c) < 0x20 || c == '\x7F') && allowed.find(c) == std::string::npos) return true;
  return false;
}

TEST_F(PacketTossTest, ControlBytesInNamesAndSubjectBecomeBlanksWhereverTheyAreKept) {
  PacketMessage message = netmailTo(" Jane\x1B[2J\tSysop\r\n", 1);
  message.fromName = "Peter\x07\x08\x7FPoint";
  message.subject = "Hi\x1B[5m there\x01";
  std::vector<StoredBoardMessage> got = toss({message});
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].toName, "JANE [2J SYSOP");
  EXPECT_EQ(got[0].fromName, "PETER   POINT");
  EXPECT_EQ(got[0].lines[0], "Subject: Hi [5m there");
  std::string log = board.readFile("TARSIER.LOG");
  EXPECT_FALSE(holdsControlBytes(log, "\r\n\x1A")) << log;
  EXPECT_NE(log.find("From:  Peter   Point @ 1:234/10 To:  Jane [2J Sysop @ 1:234/5"), std::string::npos) << log;
  std::string history = board.readFile("TARSIER.DUP");
  EXPECT_FALSE(holdsControlBytes(history, "\t\n")) << history;
  EXPECT_NE(history.find("\tJane [2J Sysop\t"), std::string::npos) << history;
}

TEST_F(PacketTossTest, TheSubjectFollowsTheRulesOfTheText) {
  PacketMessage message = netmailTo("Jane Sysop", 1);
  message.subject = std::string(72, '\xE3');
  message.text.clear();
  for (int line = 1; line <= 120; ++line) message.text += "line " + std::to_string(line) + "\r";
  std::vector<StoredBoardMessage> got = toss({message});
  ASSERT_EQ(got.size(), 1u);
  const Lines& lines = got[0].lines;
  ASSERT_EQ(lines.size(), kBoardMessageLines) << "the board's line end in a subject ends no line";
  EXPECT_EQ(lines[0], "Subject:");
  EXPECT_EQ(lines[1], std::string(72, '?'));
  EXPECT_EQ(lines[2], "line 1");
  EXPECT_EQ(lines.back(), kCutLine);
}

TEST_F(PacketTossTest, NetmailToNobodyGoesToTheSysop) {
  std::vector<StoredBoardMessage> got = toss({netmailTo("", 1), netmailTo(" \t ", 2)});
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].toName, "JANE SYSOP") << "SYSOP in TARSIER.CFG";
  EXPECT_EQ(got[1].toName, "JANE SYSOP");
  EXPECT_NE(board.readFile("TARSIER.LOG").find("To:  Jane Sysop @ 1:234/5 (message 3)"), std::string::npos);
}

// The board keeps 99 lines of 72 characters: a field longer than the toss
// keeps is cut, and the message behind it is still found.
TEST_F(PacketTossTest, FieldsLongerThanTheBoardKeepsAreCut) {
  PacketMessage longText = netmailTo("Jane Sysop", 1);
  for (std::string line(70, 'x'); longText.text.size() < 4 * kMostTextBytes;) longText.text += line + "\r";
  PacketMessage longNames = netmailTo("Jane Sysop" + std::string(100000, 'n'), 2);
  longNames.fromName = std::string(100000, 'f');
  longNames.subject = "Long " + std::string(100000, 's');
  PacketMessage shortText = netmailTo("Jane Sysop", 3);
  shortText.text = "\x01MSGID: 1:234/10 00000003\r\x01PATH: " + std::string(kMostTextBytes - 60, '1') + "\rtail\r";
  std::vector<StoredBoardMessage> got = toss({longText, longNames, shortText, netmailTo("Jane Sysop", 4)});
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].lines.size(), kBoardMessageLines);
  EXPECT_EQ(got[0].lines.back(), kCutLine);
  EXPECT_EQ(got[1].toName.substr(0, 10), "JANE SYSOP");
  EXPECT_EQ(got[1].lines[0], "Subject: Long");
  EXPECT_EQ(got[1].lines[1], std::string(kMostSubjectBytes - 5, 's'));
  EXPECT_EQ(got[2].lines.back(), "tail") << "a text within the bound is whole";
  EXPECT_EQ(got[3].lines[0], "Subject: Letter 4");
  std::string log = board.readFile("TARSIER.LOG");
  EXPECT_NE(log.find("From:  " + std::string(kMostNameBytes, 'f') + " @"), std::string::npos) << log;
}

// The MSGID alone does not make a duplicate: a netmail that borrows the
// MSGID of one still to come does not keep it out. What an earlier version
// noted under the MSGID alone is still a duplicate.
TEST_F(PacketTossTest, ABorrowedMsgidDoesNotKeepTheRealNetmailOut) {
  PacketMessage forged = netmailTo("Jane Sysop", 1);
  forged.fromName = "Mallory";
  forged.subject = "First!";
  ASSERT_EQ(toss({forged}).size(), 1u);
  std::vector<StoredBoardMessage> got = toss({netmailTo("Jane Sysop", 1), netmailTo("Jane Sysop", 1)});
  ASSERT_EQ(got.size(), 2u) << "the forged one and the real one, once";
  EXPECT_EQ(got[1].fromName, "PETER POINT");

  board.writeFile("TARSIER.DUP", board.readFile("TARSIER.DUP") + "+\t9\t40\tJANE SYSOP\tMSGID 1:234/10 00000007\n");
  EXPECT_EQ(toss({netmailTo("Jane Sysop", 7)}).size(), 2u) << "noted by an earlier version: a duplicate";
}

TEST_F(PacketTossTest, AHistoryLineStaysWithinItsBound) {
  PacketMessage longId = netmailTo("Jane Sysop" + std::string(50, 'n'), 1);
  longId.text = "\x01MSGID: 1:234/10 " + std::string(30000, '7') + "\rHello.\r";
  PacketMessage otherLongId = longId;
  otherLongId.text = "\x01MSGID: 1:234/10 " + std::string(30000, '7') + "8\rHello.\r";
  ASSERT_EQ(toss({longId, otherLongId, longId}).size(), 2u) << "MSGIDs that differ past the cut differ";
  std::string history = board.readFile("TARSIER.DUP");
  for (size_t start = 0, end; (end = history.find('\n', start)) != std::string::npos; start = end + 1)
    EXPECT_LE(end + 1 - start, kMostLineBytes) << history.substr(start, end - start);
  EXPECT_NE(board.readFile("TARSIER.LOG").find("Duplicate, not posted again"), std::string::npos);
}

}  // namespace
