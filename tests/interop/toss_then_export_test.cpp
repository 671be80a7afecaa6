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

#include "msgform/letter_posting.h"
#include "pktformat/packet_reader.h"
#include "support/board.h"
#include "support/crashmail.h"
#include "support/faulty_file_system.h"
#include "support/export_run.h"
#include "support/inbound_packets.h"
#include "support/tools.h"

namespace {

namespace fs = std::filesystem;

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
