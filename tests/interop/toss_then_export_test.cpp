// The two programs on one board: what the toss posts is the board's own
// mail, which the export never sends out again; a caller's reply to it is
// netmail like any other.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "msgform/letter_posting.h"
#include "pktformat/packet_reader.h"
#include "support/board.h"
#include "support/export_run.h"
#include "support/inbound_packets.h"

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

}  // namespace
