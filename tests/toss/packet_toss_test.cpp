// A packed message's fields as another system may fill them: control bytes
// in the names and the subject, a subject made of the board's line end, a
// blank to-name, fields far longer than anything the board keeps, another
// character set. What reaches the message base, the history and the log is
// in one form and within the board's bounds.
#include "toss/packet_toss.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "msgbase/new_message.h"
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

// The header shows when the netmail was written, in either form a packet
// carries it; a date string that names no moment gives the time of the toss.
TEST_F(PacketTossTest, TheHeaderShowsTheDateAndTimeTheNetmailWasWritten) {
  PacketMessage fts = netmailTo("Jane Sysop", 1);
  fts.dateTime = "07 May 93  12:34:56";
  PacketMessage seadog = netmailTo("Jane Sysop", 2);
  seadog.dateTime = "Mon 31 Jan 26 09:05";
  PacketMessage unreadable = netmailTo("Jane Sysop", 3);
  unreadable.dateTime = "31 Feb 93  12:34:56";
  PostingTime before = localPostingTime();
  std::vector<StoredBoardMessage> got = toss({fts, seadog, unreadable});
  PostingTime after = localPostingTime();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].time, "12:34.56") << "with the export mark";
  EXPECT_EQ(got[0].date, "05-07-93");
  EXPECT_EQ(got[1].time, "09:05.00");
  EXPECT_EQ(got[1].date, "01-31-26");
  EXPECT_TRUE(got[2].date == before.date || got[2].date == after.date) << got[2].date;
  EXPECT_EQ(got[2].time.size(), 8u);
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

// A netmail written in UTF-8 is posted in the board's CP437, its names and
// subject too, wherever they are kept; it is still known when it comes
// again. One whose character set the toss does not know is posted as it
// came, and the log says so once, after its line.
TEST_F(PacketTossTest, NetmailInAnotherCharacterSetIsPostedInTheBoards) {
  PacketMessage utf8 = netmailTo("J\xC3\xBCrgen M\xC3\xBCller", 1);
  utf8.fromName = "Ren\xC3\xA9";
  utf8.subject = "Gr\xC3\xBC\xC3\x9F" "e";
  utf8.text = "\x01MSGID: 1:234/10 00000001\r\x01" "CHRS: UTF-8 4\rSch\xC3\xB6n, 20\xC2\xB0 \xE2\x82\xAC\r";
  PacketMessage cyrillic = netmailTo("Jane Sysop", 2);
  cyrillic.fromName = "\xC8\xE2\xE0\xED";
  cyrillic.text = "\x01MSGID: 1:234/10 00000002\r\x01" "CHRS: CP1251 2\r\xCF\xF0\xE8\r";
  std::vector<StoredBoardMessage> got = toss({utf8, cyrillic, utf8});
  ASSERT_EQ(got.size(), 2u) << "the UTF-8 netmail once";
  EXPECT_EQ(got[0].fromName, "REN\x82");
  EXPECT_EQ(got[0].toName, "J\x81RGEN M\x81LLER");
  EXPECT_EQ(got[0].lines, (Lines{"Subject: Gr\x81\xE1" "e", "Sch\x94n, 20\xF8 ?"}));
  EXPECT_EQ(got[1].fromName, "\xC8\xE2\xE0\xED");
  EXPECT_EQ(got[1].lines, (Lines{"Subject: Letter 2", "\xCF\xF0\xE8"}));
  std::string log = board.readFile("TARSIER.LOG");
  EXPECT_NE(log.find("  Tossed:  From:  Ren\x82 @ 1:234/10 To:  J\x81rgen M\x81ller @ 1:234/5 (message 2)\r\n"),
            std::string::npos) << log;
  EXPECT_NE(log.find("(message 3)\r\n  Posted as it came, its character set not known: CHRS: CP1251 2\r\n"),
            std::string::npos) << log;
  EXPECT_EQ(log.find("not known", log.find("not known") + 1), std::string::npos) << "one line: " << log;
  EXPECT_NE(log.find("Duplicate, not posted again:  From:  Ren\x82 @"), std::string::npos) << log;
  EXPECT_NE(board.readFile("TARSIER.DUP").find("\tJ\x81rgen M\x81ller\t"), std::string::npos);
}

// A packet's header as a sender check sees it: the password of a node with
// a PKTPWD line (its case not minded), the destination among the board's
// addresses (a zone of 0 any zone, a point only behind a capability word).
TEST_F(PacketTossTest, APacketFailingASenderCheckIsKeptWholeAndNothingInItPosted) {
  auto put = [](std::string& bytes, size_t offset, const std::string& field) { bytes.replace(offset, field.size(), field); };
  struct Case {
    const char* what;
    PacketPlan plan;
    std::string password;  // 8 bytes
    int destPoint;         // -1: a plain type-2 header; else type 2+ with this point
    const char* kept;      // nullptr: posted
    const char* report;
  };
  const Case cases[] = {
      {"the node's password", {1, 234, 10, 1, 234, 5, {}}, "Secr3t\0\0", -1, nullptr, ""},
      {"the password in other case", {1, 234, 10, 1, 234, 5, {}}, "sECR3T\0\0", -1, nullptr, ""},
      {"no password", {1, 234, 10, 1, 234, 5, {}}, std::string(8, '\0'), -1, ".sec",
       "00000001.PKT has no packet password from 1:234/10: kept as 00000001.PKT.sec, nothing in it posted"},
      {"a wrong password", {1, 234, 10, 1, 234, 5, {}}, "Secr3", -1, ".sec", "has a wrong packet password from 1:234/10"},
      {"no zone, no password", {0, 234, 10, 0, 234, 5, {}}, std::string(8, '\0'), -1, ".sec", "from 0:234/10"},
      {"a node without a password line", {1, 234, 11, 1, 234, 5, {}}, std::string(8, '\0'), -1, nullptr, ""},
      {"a point of the node", {1, 234, 10, 1, 234, 5, {}}, std::string(8, '\0'), 0, nullptr, ""},
      {"addressed to another node", {1, 234, 10, 1, 234, 99, {}}, "Secr3t\0\0", -1, ".held",
       "is addressed to 1:234/99, not to this board: kept as 00000001.PKT.held"},
      {"addressed to another zone", {1, 234, 10, 3, 234, 5, {}}, "Secr3t\0\0", -1, ".held", "addressed to 3:234/5"},
      {"addressed to an AKA", {1, 234, 10, 2, 280, 1, {}}, "Secr3t\0\0", -1, nullptr, ""},
      {"addressed without a zone", {1, 234, 10, 0, 234, 5, {}}, "Secr3t\0\0", -1, nullptr, ""},
      {"type 2+ to the board's node", {1, 234, 10, 1, 234, 5, {}}, "Secr3t\0\0", 0, nullptr, ""},
      {"type 2+ to a point of the board", {1, 234, 10, 1, 234, 5, {}}, "Secr3t\0\0", 7, ".held",
       "is addressed to 1:234/5.7, not to this board"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchBoard fresh;
    setUpTossBoard(fresh);
    fresh.writeConfig({"INBOUND IN", "AKA1 2:280/1", "SYSOP Jane Sysop", "MSGBASE MAINM.DEF", "ADDRESS 1:234/5",
                       "PKTPWD1 1:234/10 Secr3t"});
    PacketPlan plan = c.plan;
    plan.messages = {netmailTo("Jane Sysop", 1)};
    plan.messages[0].destNet = plan.destNet;
    plan.messages[0].destNode = plan.destNode;
    std::string bytes = packetBytes(plan);
    put(bytes, 26, c.password);
    if (c.destPoint >= 0) {
      put(bytes, 40, std::string("\x00\x01", 2));  // the capability word's swapped copy
      put(bytes, 44, std::string("\x01\x00", 2));
      put(bytes, 50, std::string(c.what == std::string("a point of the node") ? "\x03\x00" : "\x00\x00", 2));
      put(bytes, 52, std::string(1, static_cast<char>(c.destPoint)) + '\0');
    }
    fresh.writeFile("IN/00000001.PKT", bytes);
    EXPECT_EQ(runTossInProcess(), c.kept ? 3 : 0);
    size_t posted = boardMessages(fresh.readFile(kTossBase)).size() - 1;
    std::string log = fresh.readFile("TARSIER.LOG");
    EXPECT_EQ(posted, c.kept ? 0u : 1u) << log;
    if (c.kept) {
      EXPECT_EQ(fresh.readFile("IN/00000001.PKT" + std::string(c.kept)), bytes);
    }
    EXPECT_NE(log.find(c.report), std::string::npos) << log;
    EXPECT_EQ(log.find("ecr3"), std::string::npos) << "no password in the log";
  }
}

// The mailer's inbound for sessions without a password: tossed after
// INBOUND with the same checks when TOSSINSECURE is 1, left alone and
// counted in the log otherwise; what is kept stays in that directory.
TEST_F(PacketTossTest, TheInsecureInboundIsTossedOnlyWhenTheSysopSaysSo) {
  struct Case {
    const char* what;
    const char* tossLine;  // nullptr: no TOSSINSECURE line
    size_t posted;
    const char* report;
  };
  const Case cases[] = {
      {"no TOSSINSECURE line", nullptr, 1, "  2 in the insecure inbound NS left alone: TOSSINSECURE is not 1"},
      {"TOSSINSECURE 0", "TOSSINSECURE 0", 1, "  2 in the insecure inbound NS left alone"},
      {"TOSSINSECURE", "TOSSINSECURE", 2, "  00000003.PKT (insecure inbound)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchBoard fresh;
    setUpTossBoard(fresh);
    std::vector<std::string> config = {"INBOUND IN", "INSECURE NS/", "AKA1 2:280/1", "SYSOP Jane Sysop",
                                       "MSGBASE MAINM.DEF", "ADDRESS 1:234/5", "PKTPWD1 1:234/1 Secr3t"};
    if (c.tossLine) config.push_back(c.tossLine);
    fresh.writeConfig(config);
    fresh.makeDirectory("NS");
    fresh.writeFile("IN/00000001.PKT", packetBytes({1, 234, 10, 1, 234, 5, {netmailTo("Jane Sysop", 1)}}));
    std::string claimed = packetBytes({1, 234, 1, 1, 234, 5, {netmailTo("Jane Sysop", 2)}});
    fresh.writeFile("NS/00000002.PKT", claimed);
    fresh.writeFile("NS/00000003.PKT", packetBytes({1, 234, 10, 1, 234, 5, {netmailTo("Jane Sysop", 3)}}));
    EXPECT_EQ(runTossInProcess(), c.posted == 2 ? 3 : 0);
    std::string log = fresh.readFile("TARSIER.LOG");
    EXPECT_EQ(boardMessages(fresh.readFile(kTossBase)).size(), 1 + c.posted) << log;
    EXPECT_NE(log.find(c.report), std::string::npos) << log;
    if (c.posted == 2) {
      EXPECT_EQ(fresh.readFile("NS/00000002.PKT.sec"), claimed) << "kept where it came";
      EXPECT_FALSE(fresh.exists("NS/00000003.PKT"));
    } else {
      EXPECT_TRUE(fresh.exists("NS/00000002.PKT") && fresh.exists("NS/00000003.PKT"));
    }
  }
}

}  // namespace
