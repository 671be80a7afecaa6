// The two programs on one board: what the toss posts is the board's own
// mail, which the export never sends out again; a caller's reply to it is
// netmail like any other. Echomail from one link of an area goes on, through
// the forwarding queue, to the links that have not seen it, once; CrashMail
// at such a link tosses the copy with SEEN-BY and PATH as the board wrote
// them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "echo/forwarded_echomail.h"
#include "echo/forwarding_queue.h"
#include "history/toss_history.h"
#include "msgbase/record_layout.h"
#include "msgform/letter_posting.h"
#include "pktformat/packet_layout.h"
#include "pktformat/packet_reader.h"
#include "support/board.h"
#include "support/crashmail.h"
#include "support/faulty_file_system.h"
#include "support/export_run.h"
#include "support/inbound_packets.h"
#include "support/tools.h"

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

// The board (1:234/5) carries FIDOTEST with the links A 1:234/10, B
// 1:234/20 and C 1:234/30; an echomail from A that B has seen already.
class ForwardingBetweenLinks : public TossThenExport {
 protected:
  ForwardingBetweenLinks() {
    board.writeStandardConfig({"INBOUND IN", "AKA1 2:280/1",
                               "AREA1 FIDOTEST " + conferenceFileOf("FIDOTEST") + " 1:234/10 1:234/20 1:234/30"});
    MessageBaseBuilder().writeTo(conferenceFileOf("FIDOTEST"));
  }

  static PacketMessage seenByB(int serial) {
    PacketMessage message = echomailIn("FIDOTEST", serial);
    message.text.replace(message.text.find("SEEN-BY: 234/5 10"), 17, "SEEN-BY: 234/5 10 20");
    return message;
  }

  std::string queue() const { return board.readFile(std::string(kForwardingQueueName)); }
  bool sentTo(const std::string& hexNetNode) const { return board.exists("OUT/" + hexNetNode + ".OUT"); }
};

TEST_F(ForwardingBetweenLinks, TheNextExportSendsOneCopyToTheLinkThatHasNotSeenIt) {
  ASSERT_EQ(runInProcess(), 0) << "the links' marks start at the empty conference";
  putInbound("a.pkt", packetBytes({1, 234, 10, 1, 234, 5, {seenByB(1)}}));
  ASSERT_EQ(runTossInProcess(), 0) << log();
  ASSERT_EQ(boardMessages(board.readFile(conferenceFileOf("FIDOTEST"))).size(), 1u);
  // The same echomail again, from B this time: a dupe, posted and forwarded never.
  putInbound("b.pkt", packetBytes({1, 234, 20, 1, 234, 5, {seenByB(1)}}));
  ASSERT_EQ(runTossInProcess(), 0) << log();
  EXPECT_EQ(boardMessages(board.readFile(conferenceFileOf("FIDOTEST"))).size(), 1u);
  EXPECT_FALSE(sentTo("00EA001E")) << "the toss writes no packet";

  ASSERT_EQ(runInProcess(), 0) << log();
  EXPECT_FALSE(sentTo("00EA000A")) << "back to the link it came from";
  EXPECT_FALSE(sentTo("00EA0014")) << "to a link in SEEN-BY";
  PacketView packet = readPacketFile(board.path() + "/OUT/00EA001E.OUT");
  ASSERT_TRUE(packet.valid) << packet.damage;
  ASSERT_EQ(packet.messages.size(), 1u) << log();
  const MessageView& copy = packet.messages[0];
  EXPECT_EQ(packet.header.origNode, 5);
  EXPECT_EQ(packet.header.destNode, 30);
  EXPECT_EQ(copy.origNode, 5);
  EXPECT_EQ(copy.destNode, 30);
  EXPECT_EQ(copy.fromName, "Peter Point");
  EXPECT_EQ(copy.subject, "Letter 1");
  EXPECT_EQ(copy.dateTime, "07 May 93  12:34:56");
  EXPECT_EQ(copy.text.substr(0, 14), "AREA:FIDOTEST\r");
  EXPECT_NE(copy.text.find(" * Origin: The Uplink (1:234/10)\rSEEN-BY: 234/5 10 20 30\r\x01PATH: 234/10 5\r"),
            std::string::npos)
      << copy.text;
  EXPECT_NE(log().find("  Forwarded echomail FIDOTEST:  From:  Peter Point @ 1:234/5 To:  "), std::string::npos) << log();

  // Sent once: the next run sends nothing more and empties the queue.
  ASSERT_EQ(runInProcess(), 0) << log();
  EXPECT_EQ(readPacketFile(board.path() + "/OUT/00EA001E.OUT").messages.size(), 1u);
  EXPECT_EQ(queue().size(), kQueueStart);

  // C is a CrashMail: it tosses the copy into its area as the board wrote it.
  REQUIRE_TOOL("crashmail");
  CrashMail tosser("TOSSER", {"1:234/30"}, PacketChecks::kNone, {{"1:234/5", ""}, {"1:234/10", ""}, {"1:234/20", ""}}, {},
                   {{"FIDOTEST", {"1:234/5", "1:234/10", "1:234/20"}}});
  TossResult toss = tosser.toss(board.path() + "/OUT/00EA001E.OUT");
  ASSERT_EQ(toss.exitStatus, 0) << toss.output;
  std::vector<StoredMessage> stored = readMessageArea(tosser.areaDirectory("FIDOTEST"));
  ASSERT_EQ(stored.size(), 1u) << toss.output << tosser.log();
  SeenByAndPath read = readSeenByAndPath(stored[0].text);
  for (NetNode node : {NetNode{234, 5}, NetNode{234, 10}, NetNode{234, 20}, NetNode{234, 30}})
    EXPECT_TRUE(std::find(read.seenBy.begin(), read.seenBy.end(), node) != read.seenBy.end()) << stored[0].text;
  ASSERT_GE(read.path.size(), 2u) << stored[0].text;
  EXPECT_EQ(read.path[0], (NetNode{234, 10}));
  EXPECT_EQ(read.path[1], (NetNode{234, 5}));
  EXPECT_TRUE(tosser.badArea().empty()) << tosser.log();
}

// A toss stopped just before its journal's end (its packet still in the
// inbound, everything else on disk, its copies committed), then two exports
// that send the copy and empty the queue: the toss run again keeps what
// the stopped one posted and queued, and nothing goes out twice.
TEST_F(ForwardingBetweenLinks, ATossStoppedAtItsJournalsEndForwardsOnceThoughTheQueueWasEmptiedSince) {
  ASSERT_EQ(runInProcess(), 0);
  std::string packet = packetBytes({1, 234, 10, 1, 234, 5, {seenByB(1), echomailIn("FIDOTEST", 2)}});
  putInbound("a.pkt", packet);
  ASSERT_EQ(runTossInProcess(), 0) << log();
  std::string journal = board.readFile("TARSIER.TJN");
  journal[0] = 'S';  // the start entry's kind, not yet ended
  board.writeFile("TARSIER.TJN", journal);
  putInbound("a.pkt", packet);

  ASSERT_EQ(runInProcess(), 0) << log();
  ASSERT_EQ(runInProcess(), 0) << log();
  EXPECT_EQ(queue().size(), kQueueStart) << "emptied";
  ASSERT_EQ(runTossInProcess(), 0) << log();
  EXPECT_EQ(boardMessages(board.readFile(conferenceFileOf("FIDOTEST"))).size(), 2u);
  ASSERT_EQ(runInProcess(), 0) << log();
  EXPECT_EQ(readPacketFile(board.path() + "/OUT/00EA001E.OUT").messages.size(), 2u) << log();
  EXPECT_EQ(readPacketFile(board.path() + "/OUT/00EA0014.OUT").messages.size(), 1u) << log();
}

// A link whose busy flag the mailer holds gets nothing in that run; the
// other link gets its copy. Once the session is over, the next run sends
// the busy link its copy, and nobody anything twice.
TEST_F(ForwardingBetweenLinks, ABusyLinksCopyWaitsForTheNextRunWhileTheOtherLinkGetsItsOwn) {
  ASSERT_EQ(runInProcess(), 0);
  putInbound("a.pkt", packetBytes({1, 234, 10, 1, 234, 5, {echomailIn("FIDOTEST", 1)}}));
  ASSERT_EQ(runTossInProcess(), 0) << log();
  board.writeFile("OUT/00ea0014.bsy", "1\n");  // binkd's flag: PID 1 runs
  ASSERT_EQ(runInProcess(), 3) << "mail left for the next run" << log();
  EXPECT_EQ(readPacketFile(board.path() + "/OUT/00EA001E.OUT").messages.size(), 1u) << log();
  EXPECT_FALSE(sentTo("00EA0014"));
  EXPECT_NE(log().find("Left for the next run: 1 netmail for busy node 1:234/20 (OUT/00ea0014.bsy)"), std::string::npos)
      << log();
  fs::remove(board.path() + "/OUT/00ea0014.bsy");
  ASSERT_EQ(runInProcess(), 0) << log();
  ASSERT_EQ(runInProcess(), 0) << log();
  EXPECT_EQ(readPacketFile(board.path() + "/OUT/00EA0014.OUT").messages.size(), 1u) << log();
  EXPECT_EQ(readPacketFile(board.path() + "/OUT/00EA001E.OUT").messages.size(), 1u) << log();
  EXPECT_EQ(queue().size(), kQueueStart);
}

// Every file operation of the export run that sends the queued copies fails
// in turn (a torn write too), on a fresh copy of the tossed board; then two
// runs: each copy is once in its link's packet and the queue is emptied.
TEST_F(ForwardingBetweenLinks, AFailureAtAnyFileOperationThenARerunSendsEachCopyOnce) {
  ASSERT_EQ(runInProcess(), 0);
  putInbound("a.pkt", packetBytes({1, 234, 10, 1, 234, 5,
                                   {echomailIn("FIDOTEST", 1), seenByB(2), echomailIn("FIDOTEST", 3)}}));
  ASSERT_EQ(runTossInProcess(), 0) << log();
  ScratchBoard tossed;
  for (const auto& entry : fs::directory_iterator(board.path()))
    fs::copy(entry.path(), tossed.path() / entry.path().filename(), fs::copy_options::recursive);
  auto letters = [](const ScratchBoard& on, const std::string& packet) {
    std::vector<std::string> subjects;
    if (on.exists(packet))
      for (const MessageView& message : readPacketFile(on.path() + "/" + packet).messages)
        subjects.push_back(message.subject);
    return subjects;
  };
  FaultyFileSystem counting(FaultPlan{});
  {
    ScratchBoard clean;
    for (const auto& entry : fs::directory_iterator(tossed.path()))
      fs::copy(entry.path(), clean.path() / entry.path().filename(), fs::copy_options::recursive);
    ASSERT_EQ(runInProcess({}, &counting), 0);
  }
  int operations = counting.counted();
  ASSERT_GT(operations, 20);
  for (size_t torn : {size_t{0}, size_t{7}}) {
    for (int failAt = 1; failAt <= operations; ++failAt) {
      SCOPED_TRACE("fail at operation " + std::to_string(failAt) + ", torn " + std::to_string(torn));
      ScratchBoard run;
      for (const auto& entry : fs::directory_iterator(tossed.path()))
        fs::copy(entry.path(), run.path() / entry.path().filename(), fs::copy_options::recursive);
      FaultPlan plan;
      plan.failAt = failAt;
      plan.platformError = ENOSPC;
      plan.tornWriteBytes = torn;
      FaultyFileSystem faulty(plan);
      runInProcess({}, &faulty);
      EXPECT_EQ(runInProcess(), 0) << run.readFile("TARSIER.LOG");
      EXPECT_EQ(runInProcess(), 0);
      EXPECT_EQ(letters(run, "OUT/00EA001E.OUT"), (std::vector<std::string>{"Letter 1", "Letter 2", "Letter 3"}));
      EXPECT_EQ(letters(run, "OUT/00EA0014.OUT"), (std::vector<std::string>{"Letter 1", "Letter 3"}));
      EXPECT_EQ(run.readFile(std::string(kForwardingQueueName)).size(), kQueueStart);
      if (::testing::Test::HasFailure()) return;
    }
  }
}

}  // namespace
