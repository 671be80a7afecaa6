// Whole runs over a board with an echo area: the echomail each link's
// packet gets, and what stays home.
#include "run/echomail_export.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "common/version.h"
#include "pktformat/packet_reader.h"
#include "run/exit_status.h"
#include "support/board.h"
#include "support/export_run.h"
#include "support/faulty_file_system.h"

namespace {

constexpr const char* kConference = "ECHOM.DEF";
constexpr const char* kFirstLinkPacket = "OUT/00EA000A.OUT";    // 1:234/10
constexpr const char* kSecondLinkPacket = "OUT/00EA0014.OUT";   // 1:234/20
constexpr const char* kOtherZonePacket = "OUT.002/01180001.OUT";  // 2:280/1
const std::string kTearLine = "---Tarsier " TARSIER_SHORT_VERSION;

BoardMessage conferenceMessage(const std::string& number, const std::vector<std::string>& lines) {
  BoardMessage message;
  message.number = number;
  message.fromName = "JOHN CALLER";
  message.toName = "ALL";
  message.subject = "Hello echo";
  message.lines = lines;
  return message;
}

// A board at 1:234/5 (2:280/100 in zone 2) with the area TARSIER.CHAT
// in ECHOM.DEF, exchanged with two links in zone 1 and one in zone 2,
// each of which has been sent nothing yet.
void writeEchoBoard(const ScratchBoard& board) {
  board.writeStandardConfig({"AREA1 TARSIER.CHAT ECHOM.DEF 1:234/20 2:280/1 1:234/10", "AKA1 2:280/100",
                             "ORIGIN The Tarsier Test Board"});
  board.makeDirectory("OUT.002");
  board.writeFile("MAINM.DEF", MessageBaseBuilder().bytes());
  board.writeFile("TARSIER.ECH", "TARSIER.CHAT 1:234/10 0\r\nTARSIER.CHAT 1:234/20 0\r\n"
                                 "TARSIER.CHAT 2:280/1 0\r\n");
}

std::vector<MessageView> packetMessages(const ScratchBoard& board, const std::string& packet) {
  if (!board.exists(packet)) return {};
  PacketView view = readPacketFile(packet);
  EXPECT_TRUE(view.valid) << packet << ": " << view.damage;
  return view.messages;
}

class EchomailExport : public ::testing::Test {
 protected:
  void SetUp() override { writeEchoBoard(board); }

  std::vector<MessageView> messagesIn(const std::string& packet) { return packetMessages(board, packet); }

  ScratchBoard board;
};

TEST_F(EchomailExport, EachLinkGetsTheMessageAsEchomailFromTheBoardInItsZone) {
  MessageBaseBuilder conference;
  conference.add(conferenceMessage("1", {"First line.", "Second line."}));
  conference.writeTo(kConference);
  const std::string written = board.readFile(kConference);
  ASSERT_EQ(runInProcess(), statusNumber(ExitStatus::kAllExported)) << board.readFile("TARSIER.LOG");

  std::vector<MessageView> first = messagesIn(kFirstLinkPacket);
  ASSERT_EQ(first.size(), 1u);
  const MessageView& m = first[0];
  EXPECT_EQ(m.origNet, 234);
  EXPECT_EQ(m.origNode, 5);
  EXPECT_EQ(m.destNet, 234);
  EXPECT_EQ(m.destNode, 10);
  EXPECT_EQ(m.attribute, 0);
  EXPECT_EQ(m.fromName, "John Caller");
  EXPECT_EQ(m.toName, "All");
  EXPECT_EQ(m.subject, "Hello echo");
  ASSERT_EQ(m.text.rfind("AREA:TARSIER.CHAT\r\x01MSGID: 1:234/5 ", 0), 0u) << m.text;
  // After the MSGID the CHRS line, then the text as the board holds it:
  // its lines, the blanks of its last record; then the tear line, the
  // origin, SEEN-BY and PATH.
  std::string body = MessageBaseBuilder::textRecords({"First line.", "Second line."});
  for (char& c : body)
    if (c == '\xE3') c = '\r';
  std::string tail = body + "\r" + kTearLine + "\r * Origin: The Tarsier Test Board (1:234/5)\r"
                     "SEEN-BY: 234/5 10 20\r\x01PATH: 234/5\r";
  EXPECT_EQ(m.text.substr(m.text.find('\r', m.text.find("\x01MSGID")) + 1), "\x01" "CHRS: CP437 2\r" + tail);
  std::string msgid = m.kludges.at(0);

  // The other link of zone 1: the same message, the same MSGID.
  std::vector<MessageView> second = messagesIn(kSecondLinkPacket);
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(second[0].destNode, 20);
  EXPECT_EQ(second[0].kludges.at(0), msgid);
  EXPECT_EQ(second[0].text.substr(second[0].text.size() - tail.size()), tail);

  // The link in zone 2 gets it from the board's address there, with SEEN-BY
  // of its own zone.
  std::vector<MessageView> other = messagesIn(kOtherZonePacket);
  ASSERT_EQ(other.size(), 1u);
  EXPECT_EQ(other[0].origNet, 280);
  EXPECT_EQ(other[0].origNode, 100);
  EXPECT_EQ(other[0].kludges.at(0), "MSGID: 2:280/100 " + msgid.substr(msgid.rfind(' ') + 1));
  std::string otherTail = std::string(kTearLine) + "\r * Origin: The Tarsier Test Board (2:280/100)\r"
                          "SEEN-BY: 280/1 100\r\x01PATH: 280/100\r";
  EXPECT_EQ(other[0].text.substr(other[0].text.size() - otherTail.size()), otherTail);

  // The caller reading the conference sees the message as written.
  EXPECT_EQ(board.readFile(kConference), written);
  std::vector<std::string> log = crlfLines(board.readFile("TARSIER.LOG"));
  EXPECT_NE(std::find(log.begin(), log.end(),
                      "  Echomail TARSIER.CHAT:  From:  John Caller @ 1:234/5 To:  All @ 1:234/10"),
            log.end());
}

// Each link gets each message once, over runs: a later run sends only
// what was written since.
TEST_F(EchomailExport, EachLinkGetsEachMessageOnceOverRuns) {
  MessageBaseBuilder conference;
  conference.add(conferenceMessage("1", {"One."}));
  conference.writeTo(kConference);
  ASSERT_EQ(runInProcess(), 0);
  ASSERT_EQ(runInProcess(), 0);
  conference.add(conferenceMessage("2", {"Two."}));
  conference.writeTo(kConference);
  ASSERT_EQ(runInProcess(), 0);
  ASSERT_EQ(runInProcess(), 0);
  for (const char* packet : {kFirstLinkPacket, kSecondLinkPacket, kOtherZonePacket}) {
    SCOPED_TRACE(packet);
    std::vector<MessageView> messages = messagesIn(packet);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].textLines.at(1), "One.");
    EXPECT_EQ(messages[1].textLines.at(1), "Two.");
    EXPECT_NE(messages[0].kludges.at(0), messages[1].kludges.at(0));
  }
  EXPECT_EQ(board.readFile("TARSIER.ECH"),
            "TARSIER.CHAT 1:234/10 2\r\nTARSIER.CHAT 1:234/20 2\r\nTARSIER.CHAT 2:280/1 2\r\n");
}

// Only what a caller wrote for everyone goes out: a private message, one
// protected by a password (as the board writes it, and once read), a killed
// one, and what came in from the network (with the export mark, or with an
// origin line) stay home.
TEST_F(EchomailExport, PrivateKilledAndTossedInMessagesStayHome) {
  BoardMessage privateOne = conferenceMessage("1", {"Private."});
  privateOne.status = "*";
  BoardMessage readPassword = conferenceMessage("2", {"Private too."});
  readPassword.password = "^READ^";
  BoardMessage killed = conferenceMessage("3", {"Killed."});
  killed.activeFlag = '\xE2';
  BoardMessage marked = conferenceMessage("4", {"Tossed in."});
  marked.time = "12:34.56";
  BoardMessage withOrigin = conferenceMessage("5", {"From elsewhere.", "--- CrashMail", " * Origin: Far away (1:1/1)"});
  BoardMessage protectedOne = conferenceMessage("6", {"For those who know the word."});
  protectedOne.password = "!OPEN";
  BoardMessage protectedAndRead = protectedOne;
  protectedAndRead.number = "7";
  protectedAndRead.status = "!";
  BoardMessage caller = conferenceMessage("8", {"Public."});
  caller.password = "^KILL^";  // as the board writes a caller's public message in a conference
  MessageBaseBuilder conference;
  for (const BoardMessage& message :
       {privateOne, readPassword, killed, marked, withOrigin, protectedOne, protectedAndRead, caller})
    conference.add(message);
  conference.writeTo(kConference);
  ASSERT_EQ(runInProcess(), 0);
  for (const char* packet : {kFirstLinkPacket, kSecondLinkPacket, kOtherZonePacket}) {
    SCOPED_TRACE(packet);
    std::vector<MessageView> messages = messagesIn(packet);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].textLines.at(1), "Public.");
  }
}

// A link the board has never sent anything starts at the conference's
// highest message: what the conference held before is not sent.
TEST_F(EchomailExport, ANewLinkStartsAfterWhatTheConferenceHeld) {
  board.writeFile("TARSIER.ECH", "");
  MessageBaseBuilder conference;
  conference.add(conferenceMessage("1", {"Old."}));
  conference.writeTo(kConference);
  ASSERT_EQ(runInProcess(), 0);
  EXPECT_FALSE(board.exists(kFirstLinkPacket));
  conference.add(conferenceMessage("2", {"New."}));
  conference.writeTo(kConference);
  ASSERT_EQ(runInProcess(), 0);
  std::vector<MessageView> messages = messagesIn(kFirstLinkPacket);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].textLines.at(1), "New.");
}

// A link whose mailer holds its busy flag gets nothing of the area in this
// run, and everything once the session is over; the other links are not
// held up.
TEST_F(EchomailExport, ABusyLinkGetsTheAreaInALaterRun) {
  MessageBaseBuilder conference;
  conference.add(conferenceMessage("1", {"One."})).add(conferenceMessage("2", {"Two."}));
  conference.writeTo(kConference);
  board.writeFile("OUT/00ea0014.bsy", "1\n");  // binkd's flag: PID 1 runs
  ASSERT_EQ(runInProcess(), statusNumber(ExitStatus::kMailLeft));
  EXPECT_FALSE(board.exists(kSecondLinkPacket));
  EXPECT_EQ(messagesIn(kFirstLinkPacket).size(), 2u);
  std::vector<std::string> log = crlfLines(board.readFile("TARSIER.LOG"));
  EXPECT_NE(std::find(log.begin(), log.end(), "Left for the next run: 2 netmail for busy node 1:234/20 (OUT/00ea0014.bsy)"),
            log.end());
  std::remove("OUT/00ea0014.bsy");  // the session is over
  ASSERT_EQ(runInProcess(), statusNumber(ExitStatus::kAllExported));
  std::vector<MessageView> second = messagesIn(kSecondLinkPacket);
  ASSERT_EQ(second.size(), 2u);
  EXPECT_EQ(second[0].textLines.at(1), "One.");
  EXPECT_EQ(second[1].textLines.at(1), "Two.");
  EXPECT_EQ(messagesIn(kFirstLinkPacket).size(), 2u);
  EXPECT_EQ(messagesIn(kOtherZonePacket).size(), 2u);
}

// Without AREA lines the run makes no file of the echomail's and scans no
// conference.
TEST(EchomailWithoutAreas, NoMarksFileIsMade) {
  ScratchBoard board;
  board.writeStandardConfig();
  MessageBaseBuilder().writeTo("MAINM.DEF");
  MessageBaseBuilder().add(conferenceMessage("1", {"Local."})).writeTo(kConference);
  ASSERT_EQ(runInProcess(), 0);
  EXPECT_FALSE(board.exists("TARSIER.ECH"));
  EXPECT_FALSE(board.exists(kFirstLinkPacket));
}

// Every file operation of the run fails in turn (whole, or a write torn
// part-way); the next run then sends what the failing one left: each
// echomail once in each link's packet, whatever failed.
TEST(EchomailFaults, EveryFailingFileOperationThenARunLeavesEachEchomailOnceInEachPacket) {
  auto writeBoard = [](const ScratchBoard& board) {
    writeEchoBoard(board);
    MessageBaseBuilder conference;
    conference.add(conferenceMessage("1", {"One."})).add(conferenceMessage("2", {"Two."}));
    conference.writeTo(kConference);
  };
  int operations = 0;
  {
    ScratchBoard board;
    writeBoard(board);
    FaultyFileSystem counting(FaultPlan{});
    ASSERT_EQ(runInProcess({}, &counting), 0);
    operations = counting.counted();
  }
  ASSERT_GT(operations, 20);
  for (size_t torn : {size_t{0}, size_t{7}}) {
    for (int failAt = 1; failAt <= operations; ++failAt) {
      SCOPED_TRACE("operation " + std::to_string(failAt) + (torn ? ", torn" : ""));
      ScratchBoard board;
      writeBoard(board);
      FaultPlan plan;
      plan.failAt = failAt;
      plan.platformError = EIO;
      plan.tornWriteBytes = torn;
      FaultyFileSystem faulty(plan);
      runInProcess({}, &faulty);
      ASSERT_EQ(runInProcess(), 0) << board.readFile("TARSIER.LOG");
      for (const char* packet : {kFirstLinkPacket, kSecondLinkPacket, kOtherZonePacket}) {
        std::vector<MessageView> messages = packetMessages(board, packet);
        ASSERT_EQ(messages.size(), 2u) << packet;
        EXPECT_EQ(messages[0].textLines.at(1), "One.") << packet;
        EXPECT_EQ(messages[1].textLines.at(1), "Two.") << packet;
      }
    }
  }
}

}  // namespace
