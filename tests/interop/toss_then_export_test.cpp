// The two programs on one board: what the toss posts is the board's own
// mail, which the export never sends out again; a caller's reply to it is
// netmail like any other.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "history/toss_history.h"
#include "msgbase/record_layout.h"
#include "msgform/letter_posting.h"
#include "pktformat/packet_layout.h"
#include "pktformat/packet_reader.h"
#include "support/board.h"
#include "support/export_run.h"
#include "support/inbound_packets.h"

namespace {

namespace fs = std::filesystem;

// A caller posts a private letter as the board's R)eply writes one, and
// tarsier exports it.
void postAndExport(const ScratchBoard& board, const std::string& from, const std::string& to,
                   const std::string& subject) {
  board.writeFile("REPLY.TXT", from + "\r\n" + subject + "\r\nThanks, Peter.\r\n");
  postLetter(parseMsgformArguments({"/LTR:REPLY.TXT", "/MSG:MAINM.DEF", "/PRI", "/TO:" + to}), {"18:00:00", "12-23-26"});
  EXPECT_EQ(runInProcess(), 0) << board.readFile("TARSIER.LOG");
}

class TossThenExport : public ::testing::Test {
 protected:
  TossThenExport() { setUpTossBoard(board); }

  void putInbound(const std::string& name, const std::string& bytes) const {
    board.writeFile(std::string(kTossInbound) + "/" + name, bytes);
  }
  std::vector<StoredBoardMessage> posted() const {
    std::vector<StoredBoardMessage> all = boardMessages(board.readFile(kTossBase));
    all.erase(all.begin());  // the welcome message
    return all;
  }
  std::string log() const { return board.readFile("TARSIER.LOG"); }

  // Tosses one packet from 1:234/10 holding the messages.
  void toss(const std::vector<PacketMessage>& messages) {
    putInbound("a.pkt", packetBytes({1, 234, 10, 1, 234, 5, messages}));
    ASSERT_EQ(runTossInProcess(), 0) << log();
  }
  // The reply exported; the packet to 1:234/10.
  PacketView exportReply(const std::string& from, const std::string& to, const std::string& subject) const {
    postAndExport(board, from, to, subject);
    return readPacketFile(board.path() + "/OUT/00EA000A.OUT");
  }

  ScratchBoard board;
};

TEST_F(TossThenExport, TarsierExportsTheReplyButNeverTheTossedMessage) {
  putInbound("a.pkt", packetBytes({1, 234, 10, 1, 234, 5, {netmailTo("Jane Sysop", 1)}}));
  ASSERT_EQ(runTossInProcess(), 0);
  ASSERT_EQ(runInProcess(), 0);
  EXPECT_TRUE(fs::is_empty(board.path() + "/OUT")) << "the tossed netmail went out again";

  // The caller replies: the board keeps the subject of the message replied to.
  StoredBoardMessage tossed = posted().at(0);
  board.writeFile("REPLY.TXT", "Jane Sysop\r\n" + tossed.subject + "\r\nThanks, Peter.\r\n");
  MsgformRequest reply = parseMsgformArguments({"/LTR:REPLY.TXT", "/MSG:MAINM.DEF", "/PRI", "/TO:" + tossed.fromName});
  postLetter(reply, {"18:00:00", "12-23-26"});
  ASSERT_EQ(runInProcess(), 0);
  PacketView packet = readPacketFile(board.path() + "/OUT/00EA000A.OUT");
  ASSERT_EQ(packet.messages.size(), 1u) << log();
  EXPECT_EQ(packet.messages[0].toName, "Peter Point");
  EXPECT_EQ(packet.messages[0].fromName, "Jane Sysop");
  EXPECT_EQ(packet.messages[0].destNet, 234);
  EXPECT_EQ(packet.messages[0].destNode, 10);
}

// The board's K)ill: the header at record of the message file marked killed.
void killMessageAt(const ScratchBoard& board, int record, const std::string& file = std::string(kTossBase)) {
  std::string base = board.readFile(file);
  base.at(static_cast<size_t>(record - 1) * kRecordSize + HeaderLayout::kActiveFlag.offset) = HeaderLayout::kKilled;
  board.writeFile(file, base);
}

// A caller's public message in the conference of FIDOTEST, as the board's
// R)eply or E)nter writes one, and tarsier's run that exports it.
void postInConference(const ScratchBoard& board, const std::string& from, const std::string& to,
                      const std::string& subject) {
  board.writeFile("ECHO.TXT", from + "\r\n" + subject + "\r\nWell said, Peter.\r\n");
  postLetter(parseMsgformArguments({"/LTR:ECHO.TXT", "/MSG:" + conferenceFileOf("FIDOTEST"), "/TO:" + to}),
             {"18:00:00", "12-23-26"});
  EXPECT_EQ(runInProcess(), 0) << board.readFile("TARSIER.LOG");
}

// A board carrying FIDOTEST from 1:234/10, the link's mark set at the
// empty conference; with tossed, the packet of the uplink's echomail
// tossed into it.
void setUpEchoBoard(const ScratchBoard& board, const std::vector<PacketMessage>& tossed) {
  setUpEchoTossBoard(board, {"FIDOTEST"});
  ASSERT_EQ(runInProcess(), 0);
  if (tossed.empty()) return;
  board.writeFile(std::string(kTossInbound) + "/a.pkt", packetBytes({1, 234, 10, 1, 234, 5, tossed}));
  ASSERT_EQ(runTossInProcess(), 0) << board.readFile("TARSIER.LOG");
}

bool hasKludge(const MessageView& message, const std::string& kludge) {
  for (const std::string& line : message.kludges)
    if (line == kludge) return true;
  return false;
}

// A caller's reply to a tossed netmail names the message it answers, after
// its MSGID, and takes its subject; the newest of the sender's messages to
// the caller is the one answered.
TEST_F(TossThenExport, AReplyCarriesTheAnsweredMessagesMsgidAndSubject) {
  PacketMessage first = netmailTo("Jane Sysop", 1);
  PacketMessage second = netmailTo("Jane Sysop", 2);
  second.subject = "Re: The meeting";
  PacketMessage toSomeoneElse = netmailTo("John Caller", 3);
  toss({first, second, toSomeoneElse});
  StoredBoardMessage tossed = posted().at(0);
  PacketView packet = exportReply("JANE SYSOP", tossed.fromName, "(R)" + tossed.subject);
  ASSERT_EQ(packet.messages.size(), 1u) << log();
  const MessageView& reply = packet.messages[0];
  EXPECT_EQ(reply.subject, "Re: The meeting") << "no second Re:";
  ASSERT_GE(reply.kludges.size(), 2u);
  EXPECT_EQ(reply.kludges[0].substr(0, 7), "MSGID: ");
  EXPECT_EQ(reply.kludges[1], "REPLY: 1:234/10 00000002");
  EXPECT_EQ(reply.text.find("REPLY:"), reply.text.rfind("REPLY:")) << "once";
}

TEST_F(TossThenExport, AReplySubjectIsReAndTheOriginalCutToThePacketsField) {
  PacketMessage message = netmailTo("Jane Sysop", 1);
  message.subject = std::string(60, 's');
  toss({message});
  PacketView packet = exportReply("JANE SYSOP", "PETER POINT", "1:234/10");
  ASSERT_EQ(packet.messages.size(), 1u) << log();
  EXPECT_EQ(packet.messages[0].subject, "Re: " + std::string(60, 's'));
  EXPECT_TRUE(hasKludge(packet.messages[0], "REPLY: 1:234/10 00000001"));
}

// The sysop writes as SYSOP; netmail for the sysop came in under the name
// that SYSOP goes out as.
TEST_F(TossThenExport, TheSysopsReplyAnswersWhatCameInForTheSysop) {
  toss({netmailTo("Jane Sysop", 1)});
  PacketView packet = exportReply("SYSOP", "PETER POINT", "(R)1:234/10*");
  ASSERT_EQ(packet.messages.size(), 1u) << log();
  EXPECT_EQ(packet.messages[0].fromName, "Jane Sysop");
  EXPECT_TRUE(hasKludge(packet.messages[0], "REPLY: 1:234/10 00000001"));
  EXPECT_EQ(packet.messages[0].subject, "Re: Letter 1");
}

// The history keeps a MSGID to its bound, as tossers keep one; the reply
// carries what it kept.
TEST_F(TossThenExport, AMsgidCutAtTheHistorysBoundGoesOutAsKept) {
  PacketMessage message = netmailTo("Jane Sysop", 1);
  std::string longMsgid = "1:234/10 " + std::string(100, 'a');
  message.text = "\x01MSGID: " + longMsgid + "\rHello.\r";
  toss({message});
  PacketView packet = exportReply("JANE SYSOP", "PETER POINT", "(R)1:234/10*");
  ASSERT_EQ(packet.messages.size(), 1u) << log();
  EXPECT_TRUE(hasKludge(packet.messages[0], "REPLY: " + longMsgid.substr(0, kMostMsgidBytes)))
      << packet.messages[0].text;
}

// A letter that answers no tossed message (another writer, another
// address, another replier, a message killed since its toss) goes out byte
// for byte as it would from a board that never tossed anything.
TEST_F(TossThenExport, ALetterAnsweringNoTossedMessageGoesOutUnchanged) {
  struct Case {
    const char* what;
    const char* from;
    const char* to;
    const char* subject;
    bool killed;
  };
  const Case cases[] = {
      {"another writer", "JANE SYSOP", "PAUL OTHER", "1:234/10", false},
      {"another address", "JANE SYSOP", "PETER POINT", "1:234/11", false},
      {"another replier", "JOHN CALLER", "PETER POINT", "1:234/10", false},
      {"killed since", "JANE SYSOP", "PETER POINT", "1:234/10", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string packetName = std::string(c.subject) == "1:234/11" ? "OUT/00EA000B.OUT" : "OUT/00EA000A.OUT";
    std::string unchanged;
    {
      ScratchBoard fresh;
      setUpTossBoard(fresh);
      postAndExport(fresh, c.from, c.to, c.subject);
      unchanged = fresh.readFile(packetName).substr(PacketLayout::kHeaderSize);
    }
    {
      ScratchBoard tossing;
      setUpTossBoard(tossing);
      tossing.writeFile("IN/a.pkt", packetBytes({1, 234, 10, 1, 234, 5, {netmailTo("Jane Sysop", 1)}}));
      ASSERT_EQ(runTossInProcess(), 0);
      ASSERT_TRUE(tossing.exists("TARSIER.DUP"));
      if (c.killed) killMessageAt(tossing, parseHistoryLine(tossing.readFile("TARSIER.DUP")).record);
      postAndExport(tossing, c.from, c.to, c.subject);
      EXPECT_EQ(tossing.readFile(packetName).substr(PacketLayout::kHeaderSize), unchanged);
    }
  }
}

// Echomail tossed into a conference carries the export mark: the echomail
// export passes over it though it lies above the link's mark, and sends
// only what a caller wrote in the conference.
TEST_F(TossThenExport, TarsierNeverSendsTossedEchomailBack) {
  setUpEchoTossBoard(board, {"FIDOTEST"});
  ASSERT_EQ(runInProcess(), 0) << "the link's mark starts at the empty conference";
  putInbound("a.pkt", packetBytes({1, 234, 10, 1, 234, 5, {echomailIn("FIDOTEST", 1)}}));
  ASSERT_EQ(runTossInProcess(), 0);
  ASSERT_EQ(boardMessages(board.readFile(conferenceFileOf("FIDOTEST"))).size(), 1u);

  board.writeFile("ECHO.TXT", "All\r\nRe: Letter 1\r\nWell said, Peter.\r\n");
  MsgformRequest caller = parseMsgformArguments({"/LTR:ECHO.TXT", "/MSG:" + conferenceFileOf("FIDOTEST"), "/TO:ALL"});
  postLetter(caller, {"18:00:00", "12-23-26"});
  ASSERT_EQ(runInProcess(), 0);
  PacketView packet = readPacketFile(board.path() + "/OUT/00EA000A.OUT");
  ASSERT_EQ(packet.messages.size(), 1u) << log();
  EXPECT_EQ(packet.messages[0].subject, "Re: Letter 1");
  EXPECT_EQ(packet.messages[0].text.find("This is letter 1."), std::string::npos);
}

// A caller's reply in a conference to a tossed echomail names it by its
// MSGID, right after its own and before CHRS; the
// newest echomail of the writer and the subject is the one answered.
TEST_F(TossThenExport, AReplyInAConferenceNamesTheEchomailItAnswers) {
  PacketMessage first = echomailIn("FIDOTEST", 1);
  PacketMessage second = echomailIn("FIDOTEST", 2);
  second.subject = first.subject;
  setUpEchoBoard(board, {first, second, echomailIn("FIDOTEST", 3)});
  postInConference(board, "JOHN CALLER", "PETER POINT", "(R)Letter 1*");
  PacketView packet = readPacketFile(board.path() + "/OUT/00EA000A.OUT");
  ASSERT_EQ(packet.messages.size(), 1u) << log();
  const MessageView& reply = packet.messages[0];
  ASSERT_EQ(reply.kludges.size(), 4u) << reply.text;
  EXPECT_EQ(reply.kludges[0].substr(0, 7), "MSGID: ");
  EXPECT_EQ(reply.kludges[1], "REPLY: 1:234/10 00000002");
  EXPECT_EQ(reply.kludges[2], "CHRS: CP437 2");
  EXPECT_EQ(reply.text.substr(0, 14), "AREA:FIDOTEST\r");
  EXPECT_EQ(reply.subject, "Re: Letter 1");
}

// Such a reply's subject is FidoNet's: "Re: " and the echomail's subject in
// place of the board's "(R)" and the subject as the header held it, the
// whole of a subject the header cut, no second "Re:".
TEST_F(TossThenExport, AReplyInAConferenceGoesOutAsReAndTheAnsweredSubject) {
  const std::string longSubject = "A subject much longer than the header holds";
  const struct {
    std::string original;
    std::string boardReply;  // "(R)" and the header's subject, cut to the field
    std::string sent;
  } cases[] = {
      {"Letter 1", "(R)Letter 1*", "Re: Letter 1"},
      {"Re: The meeting", "(R)Re: The meeting*", "Re: The meeting"},
      {longSubject, "(R)" + longSubject.substr(0, 22), "Re: " + longSubject},
  };
  std::vector<PacketMessage> tossed;
  for (const auto& c : cases) {
    tossed.push_back(echomailIn("FIDOTEST", static_cast<int>(tossed.size()) + 1));
    tossed.back().subject = c.original;
  }
  setUpEchoBoard(board, tossed);
  for (const auto& c : cases) {
    board.writeFile("ECHO.TXT", "JOHN CALLER\r\n" + c.boardReply + "\r\nWell said, Peter.\r\n");
    postLetter(parseMsgformArguments({"/LTR:ECHO.TXT", "/MSG:" + conferenceFileOf("FIDOTEST"), "/TO:PETER POINT"}),
               {"18:00:00", "12-23-26"});
  }
  ASSERT_EQ(runInProcess(), 0) << log();
  PacketView packet = readPacketFile(board.path() + "/OUT/00EA000A.OUT");
  ASSERT_EQ(packet.messages.size(), std::size(cases)) << log();
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(packet.messages[i].subject, cases[i].sent) << cases[i].boardReply;
    EXPECT_TRUE(hasKludge(packet.messages[i], "REPLY: 1:234/10 0000000" + std::to_string(i + 1)));
  }
}

// A message answering no tossed echomail (another writer, another subject,
// the board's mark missing, a message of the caller's own, an echomail
// killed since) goes out byte for byte as from a board that never tossed.
TEST_F(TossThenExport, AConferenceMessageAnsweringNoTossedEchomailGoesOutUnchanged) {
  struct Case {
    const char* what;
    const char* to;
    const char* subject;
    bool killed;
  };
  const Case cases[] = {
      {"another writer", "PAUL OTHER", "(R)Letter 1*", false},
      {"another subject", "PETER POINT", "(R)Letter 2*", false},
      {"no mark", "PETER POINT", "(R)Letter 1", false},
      {"a message of his own", "PETER POINT", "Letter 1*", false},
      {"killed since", "PETER POINT", "(R)Letter 1*", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string unchanged;
    {
      ScratchBoard fresh;
      setUpEchoBoard(fresh, {});
      postInConference(fresh, "JOHN CALLER", c.to, c.subject);
      unchanged = fresh.readFile("OUT/00EA000A.OUT").substr(PacketLayout::kHeaderSize);
    }
    {
      ScratchBoard tossing;
      setUpEchoBoard(tossing, {echomailIn("FIDOTEST", 1)});
      if (c.killed) killMessageAt(tossing, parseHistoryLine(tossing.readFile("TARSIER.DUP")).record, conferenceFileOf("FIDOTEST"));
      postInConference(tossing, "JOHN CALLER", c.to, c.subject);
      EXPECT_EQ(tossing.readFile("OUT/00EA000A.OUT").substr(PacketLayout::kHeaderSize), unchanged);
    }
  }
}

}  // namespace
