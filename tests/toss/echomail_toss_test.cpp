// Whole tosses of echomail in this process over a scratch board carrying
// echo areas: an echomail as its conference stores it, dupes per area, a
// packet with an area the board does not carry, a full conference, and a
// caller on the board.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/version.h"
#include "msgbase/record_layout.h"
#include "support/board.h"
#include "support/inbound_packets.h"
#include "support/tools.h"
#include "toss/message_file_room.h"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

const Lines kTwoAreas = {"FIDOTEST", "RBBS_PC"};

class EchomailTossTest : public ::testing::Test {
 protected:
  EchomailTossTest() { setUpEchoTossBoard(board, kTwoAreas); }

  void putInbound(const std::string& name, const std::string& bytes) const {
    board.writeFile(std::string(kTossInbound) + "/" + name, bytes);
  }
  std::vector<StoredBoardMessage> inConference(const std::string& tag) const {
    return boardMessages(board.readFile(conferenceFileOf(tag)));
  }
  size_t netmailPosted() const { return boardMessages(board.readFile(kTossBase)).size() - 1; }
  Lines inboundNames() const {
    Lines names;
    for (const auto& entry : fs::directory_iterator(board.path() + "/" + kTossInbound))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string log() const { return board.readFile("TARSIER.LOG"); }
  bool logHas(const std::string& text) const { return log().find(text) != std::string::npos; }

  ScratchBoard board;
};

std::string packetOf(std::vector<PacketMessage> messages) {
  return packetBytes({1, 234, 10, 1, 234, 5, std::move(messages)});
}

// The echomail of an area the board carries is a public message of its
// conference, to ALL, with its subject, the date it was written and the
// export mark, its text as a caller reads it; netmail beside it goes into MAINM.DEF as ever.
TEST_F(EchomailTossTest, EchomailIsPostedAsThePublicMessageTheBoardStores) {
  putInbound("0000ABCD.PKT", packetOf({echomailIn("FIDOTEST", 2), netmailTo("Jane Sysop", 1)}));
  EXPECT_EQ(runTossInProcess(), 0) << log();
  EXPECT_TRUE(inboundNames().empty()) << "the tossed packet is removed";
  EXPECT_EQ(netmailPosted(), 1u);
  EXPECT_TRUE(inConference("RBBS_PC").empty());

  std::string file = board.readFile(conferenceFileOf("FIDOTEST"));
  EXPECT_EQ(file.substr(0, 8), " 1      ") << "the highest message number";
  EXPECT_EQ(file.substr(74, 7), " 5     ") << "the next available record, after the header and its text record";
  std::string header = recordOf(file, 3);
  std::string time = header.substr(58, 8);
  std::string date = header.substr(67, 8);
  EXPECT_EQ(time, "12:34.56") << "written at the packet's date, with the export mark in the time field";
  EXPECT_EQ(date, "05-07-93");
  std::string expected = std::string(" ") + "1   " + "PETER POINT" + std::string(20, ' ') + "ALL" + std::string(19, ' ') +
                         time + " " + date + "Letter 2*" + std::string(16, ' ') + std::string(15, ' ') + "\xE1" +
                         " 2  " + "  " + "   " + "   ";
  EXPECT_EQ(header, expected) << "public: no \"*\", no ^READ^; to ALL as the board stores names";
  std::string text = "This is letter 2.\xE3" "Bye.\xE3" "--- Uplink 1.0\xE3" " * Origin: The Uplink (1:234/10)\xE3";
  text.resize(128, ' ');
  EXPECT_EQ(file.substr(3 * 128, 128), text) << "AREA, MSGID, SEEN-BY and PATH gone; tear and origin kept";

  EXPECT_NE(board.readFile("TARSIER.DUP").find("\tAll\tAREA FIDOTEST MSGID 1:234/10 00000002 "), std::string::npos)
      << board.readFile("TARSIER.DUP");
  EXPECT_TRUE(logHas("  Tossed echomail:  From:  Peter Point To:  All in FIDOTEST (message 1)\r\n")) << log();
  EXPECT_TRUE(logHas("  Posted 2, duplicates 0, not for this board 0\r\n"));
}

// A subject longer than the header's field is cut there, and the whole of
// it heads the text; a to-name is stored as the board stores names.
TEST_F(EchomailTossTest, ASubjectTooLongForTheHeaderHeadsTheText) {
  PacketMessage echomail = echomailIn("fidotest", 3);
  echomail.subject = "A subject much longer than the header holds";
  echomail.toName = "Jane Sysop";
  putInbound("1.pkt", packetOf({echomail}));
  ASSERT_EQ(runTossInProcess(), 0) << log();
  std::vector<StoredBoardMessage> got = inConference("FIDOTEST");
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].subject, "A subject much longer tha") << "cut, the mark cut off with it";
  EXPECT_EQ(got[0].toName, "JANE SYSOP");
  EXPECT_EQ(got[0].lines.at(0), "Subject: A subject much longer than the header holds");
  EXPECT_EQ(got[0].lines.at(1), "This is letter 3.");
}

// Dupes are per area: the same MSGID in two areas is two messages, posted
// in both; the same echomail again in one area, in the packet or in a later
// one, by MSGID or (without one) by its digest, is not posted again, even
// when another link's SEEN-BY and PATH differ.
TEST_F(EchomailTossTest, ADupeIsOnePerAreaByMsgidOrDigest) {
  PacketMessage withoutMsgid = echomailIn("RBBS_PC", 9);
  withoutMsgid.text = "AREA:RBBS_PC\rNo MSGID here.\r--- Uplink 1.0\r * Origin: The Uplink (1:234/10)\r"
                      "SEEN-BY: 234/5 10\r\x01PATH: 234/10\r";
  PacketMessage viaAnotherLink = withoutMsgid;
  viaAnotherLink.text = "AREA:RBBS_PC\rNo MSGID here.\r--- Uplink 1.0\r * Origin: The Uplink (1:234/10)\r"
                        "SEEN-BY: 234/5 10 30\r\x01PATH: 234/30\r";
  putInbound("1.pkt", packetOf({echomailIn("FIDOTEST", 2), echomailIn("RBBS_PC", 2), echomailIn("FIDOTEST", 2),
                                withoutMsgid}));
  ASSERT_EQ(runTossInProcess(), 0) << log();
  putInbound("2.pkt", packetOf({echomailIn("RBBS_PC", 2), viaAnotherLink, echomailIn("RBBS_PC", 3)}));
  ASSERT_EQ(runTossInProcess(), 0) << log();

  EXPECT_EQ(inConference("FIDOTEST").size(), 1u);
  std::vector<StoredBoardMessage> rbbs = inConference("RBBS_PC");
  ASSERT_EQ(rbbs.size(), 3u);
  EXPECT_EQ(rbbs[0].lines.at(0), "This is letter 2.");
  EXPECT_EQ(rbbs[1].lines.at(0), "No MSGID here.");
  EXPECT_EQ(rbbs[2].lines.at(0), "This is letter 3.");
  EXPECT_EQ(netmailPosted(), 0u);
  EXPECT_TRUE(logHas("  Duplicate echomail, not posted again:  From:  Peter Point To:  All in FIDOTEST (AREA FIDOTEST "
                     "MSGID 1:234/10 00000002 "))
      << log();
  EXPECT_TRUE(logHas("  Posted 1, duplicates 2, not for this board 0\r\n")) << log();
}

// A packet with echomail of an area the board does not carry is kept
// whole, the echomail of the areas it carries and the netmail in it
// included: nothing of it is posted, and a second run leaves it so.
TEST_F(EchomailTossTest, APacketWithAnAreaNotCarriedIsKeptWhole) {
  std::string bytes = packetOf({echomailIn("FIDOTEST", 2), netmailTo("Jane Sysop", 1), echomailIn("ELSEWHERE", 3),
                                echomailIn("RBBS_PC", 4)});
  putInbound("0000ABCD.PKT", bytes);
  putInbound("0000ABCE.PKT", packetOf({echomailIn("RBBS_PC", 5)}));
  for (int run = 0; run < 2; ++run) {
    EXPECT_EQ(runTossInProcess(), run == 0 ? 3 : 0);
    EXPECT_EQ(inboundNames(), Lines{"0000ABCD.PKT.echo"});
  }
  EXPECT_EQ(board.readFile("IN/0000ABCD.PKT.echo"), bytes);
  EXPECT_TRUE(inConference("FIDOTEST").empty());
  EXPECT_EQ(inConference("RBBS_PC").size(), 1u) << "the other packet is tossed";
  EXPECT_EQ(netmailPosted(), 0u);
  EXPECT_TRUE(logHas("  0000ABCD.PKT holds echomail (area ELSEWHERE), which this board does not carry: kept as "
                     "0000ABCD.PKT.echo, nothing in it posted, the 1 netmail in it included\r\n"))
      << log();
}

// Echomail is taken only from a link of its area: a packet from another
// node is kept whole as one with an area not carried is; an old header's
// zone of 0 matches the link's zone.
TEST_F(EchomailTossTest, EchomailFromANodeThatIsNoLinkIsKeptWhole) {
  std::string stranger = packetBytes({1, 234, 30, 1, 234, 5, {echomailIn("FIDOTEST", 2)}});
  putInbound("0000ABCD.PKT", stranger);
  putInbound("0000ABCE.PKT", packetBytes({0, 234, 10, 0, 234, 5, {echomailIn("RBBS_PC", 3)}}));
  EXPECT_EQ(runTossInProcess(), 3);
  EXPECT_EQ(inboundNames(), Lines{"0000ABCD.PKT.echo"});
  EXPECT_EQ(board.readFile("IN/0000ABCD.PKT.echo"), stranger);
  EXPECT_TRUE(inConference("FIDOTEST").empty());
  EXPECT_EQ(inConference("RBBS_PC").size(), 1u);
  EXPECT_TRUE(logHas("  0000ABCD.PKT holds echomail (area FIDOTEST) from 1:234/30, which is not a link of the area: "
                     "kept as 0000ABCD.PKT.echo, nothing in it posted\r\n"))
      << log();
}

// A conference that takes no more (message number 9999, its maximum
// number of messages, no record left) is what a full MAINM.DEF is: the
// packet stays in the inbound as it came, what was posted from it stays
// posted once, the log, the console and standard error name the conference
// and say what the sysop does, and the run goes on with the other packets:
// one for another area is tossed, one for the full area stays too. Once the
// sysop has made room, the next run posts the rest, each once.
TEST_F(EchomailTossTest, AFullConferenceLeavesItsPacketsInTheInbound) {
  std::string bytes = packetOf({netmailTo("Jane Sysop", 1), echomailIn("FIDOTEST", 2), echomailIn("RBBS_PC", 3),
                                echomailIn("RBBS_PC", 4), echomailIn("FIDOTEST", 5)});
  std::string later = packetOf({echomailIn("RBBS_PC", 6)});
  auto setField = [](std::string file, size_t offset, const std::string& text) {
    return file.replace(offset, text.size(), text);
  };
  struct Case {
    const char* what;
    std::function<void(const ScratchBoard&)> fill;
    const char* reason;
    std::function<void(const ScratchBoard&)> makeRoom;  // as the sysop does with CONFIG
  };
  const std::string rbbs = conferenceFileOf("RBBS_PC");
  const Case cases[] = {
      {"no record left after the first", [&](const ScratchBoard&) { MessageBaseBuilder().lastRecord(6).writeTo(rbbs); },
       "the message does not fit below the last record (6) of RBBS_PCM.DEF",
       [&](const ScratchBoard& b) { b.writeFile(rbbs, setField(b.readFile(rbbs), 81, " 400   ")); }},
      {"message number 9999 reached", [&](const ScratchBoard& b) {
         b.writeFile(rbbs, setField(b.readFile(rbbs), 0, " 9998   "));
       }, "message number 9999 reached in RBBS_PCM.DEF",
       [&](const ScratchBoard& b) { b.writeFile(rbbs, setField(b.readFile(rbbs), 0, " 1      ")); }},
      {"the conference's maximum number of messages", [&](const ScratchBoard& b) {
         b.writeFile(rbbs, setField(b.readFile(rbbs), 88, " 1     "));
       }, "the maximum of 1 messages is reached in RBBS_PCM.DEF",
       [&](const ScratchBoard& b) { b.writeFile(rbbs, setField(b.readFile(rbbs), 88, " 99    ")); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchBoard fresh;
    setUpEchoTossBoard(fresh, kTwoAreas);
    c.fill(fresh);
    fresh.writeFile("IN/0000ABCD.PKT", bytes);
    fresh.writeFile("IN/0000ABCE.PKT", packetOf({echomailIn("FIDOTEST", 7)}));
    fresh.writeFile("IN/0000ABCF.PKT", later);
    std::string output;
    EXPECT_EQ(runTool({TARSIER_TOSS_BINARY}, &output), 6) << output;
    EXPECT_EQ(fresh.readFile("IN/0000ABCD.PKT"), bytes) << "the packet stays as it came";
    EXPECT_EQ(fresh.readFile("IN/0000ABCF.PKT"), later) << "so does the next for the full area";
    EXPECT_FALSE(fresh.exists("IN/0000ABCE.PKT")) << "the other area's packet is tossed";
    EXPECT_EQ(boardMessages(fresh.readFile(rbbs)).size(), 1u) << "the first echomail of the area";
    std::string log = fresh.readFile("TARSIER.LOG");
    const std::string full = "  0000ABCD.PKT stays in the inbound: RBBS_PCM.DEF (area RBBS_PC) is full\r\n";
    EXPECT_NE(log.find(full + "  (" + c.reason + ")\r\n" +
                       "  With the board down, kill old messages and pack the file with CONFIG\r\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("  0000ABCF.PKT stays in the inbound: RBBS_PCM.DEF (area RBBS_PC) is full\r\n"),
              std::string::npos);
    EXPECT_NE(log.find("Ended Normally"), std::string::npos);
    EXPECT_NE(output.find(full.substr(0, full.size() - 2)), std::string::npos) << "on the console";
    EXPECT_NE(output.find("tarsier-toss: 0000ABCD.PKT stays in the inbound: RBBS_PCM.DEF (area RBBS_PC) "
                          "is full (" + std::string(c.reason) + "): pack it with CONFIG (see TARSIER.LOG), then toss "
                          "again; 2 files left in the inbound in all"),
              std::string::npos)
        << output;

    c.makeRoom(fresh);
    EXPECT_EQ(runTossInProcess(), 0);
    EXPECT_FALSE(fresh.exists("IN/0000ABCD.PKT"));
    EXPECT_FALSE(fresh.exists("IN/0000ABCF.PKT"));
    EXPECT_EQ(boardMessages(fresh.readFile(kTossBase)).size(), 2u) << "the netmail once";
    EXPECT_EQ(boardMessages(fresh.readFile(conferenceFileOf("FIDOTEST"))).size(), 3u) << "the other area's once";
    std::vector<StoredBoardMessage> all = boardMessages(fresh.readFile(rbbs));
    ASSERT_EQ(all.size(), 3u) << "the rest of the area's once";
    EXPECT_EQ(all[1].lines.at(0), "This is letter 4.");
    EXPECT_EQ(all[2].lines.at(0), "This is letter 6.");
  }
}

// A file past nine tenths of a bound is nearly full; the run that posts
// into it says so at its end, so the sysop makes room before the toss has
// to leave mail in the inbound.
TEST_F(EchomailTossTest, ANearlyFullConferenceIsReportedAtTheRunsEnd) {
  auto checkpointed = [](const std::string& highest, const std::string& maximum, int lastRecord) {
    std::string file = MessageBaseBuilder().add(BoardMessage{}).lastRecord(lastRecord).bytes();
    file.replace(0, 8, highest);
    file.replace(88, 7, maximum);
    return file;
  };
  struct Case {
    const char* what;
    std::string file;
    int active;
    std::string reason;
  };
  const Case cases[] = {
      {"room in all", checkpointed(" 8999   ", " 99    ", 400), 1, ""},
      {"numbers near 9999", checkpointed(" 9000   ", " 99    ", 400), 1, "message number 9000 of 9999"},
      {"near its maximum", checkpointed(" 1      ", " 10    ", 400), 9, "9 of its maximum of 10 messages"},
      {"no maximum", checkpointed(" 1      ", " 0     ", 400), 9, ""},
      {"records near the last", checkpointed(" 1      ", " 99    ", 5), 1, "record 5 of 5"},
      {"all three", checkpointed(" 9999   ", " 1     ", 5), 1,
       "message number 9999 of 9999, 1 of its maximum of 1 messages, record 5 of 5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    board.writeFile("ROOM.DEF", c.file);
    std::unique_ptr<MessageFile> file = MessageFile::open("ROOM.DEF");
    EXPECT_EQ(nearlyFullReason(*file, c.active), c.reason);
    file->close();
  }

  std::string rbbs = board.readFile(conferenceFileOf("RBBS_PC"));
  board.writeFile(conferenceFileOf("RBBS_PC"), rbbs.replace(0, 8, " 9000   "));
  putInbound("1.pkt", packetOf({echomailIn("FIDOTEST", 2), echomailIn("RBBS_PC", 3)}));
  EXPECT_EQ(runTossInProcess(), 0);
  EXPECT_TRUE(logHas("  RBBS_PCM.DEF (area RBBS_PC) is nearly full: message number 9001 of 9999\r\n"
                     "  Pack or renumber it with CONFIG soon, the board down (see tarsier-toss(1)).\r\n"
                     "  Posted 2,"))
      << log();
  EXPECT_EQ(log().find("FIDOTESTM.DEF (area"), std::string::npos) << "room left there";
}

// A caller on the board: no echomail is posted, the packet stays.
TEST_F(EchomailTossTest, NothingIsPostedWhileACallerIsOn) {
  std::string base = board.readFile(kTossBase);
  base[kRecordSize + 56] = 'A';
  board.writeFile(kTossBase, base);
  std::string bytes = packetOf({echomailIn("FIDOTEST", 2)});
  putInbound("0000ABCD.PKT", bytes);
  EXPECT_EQ(runTossInProcess(), 5);
  EXPECT_EQ(board.readFile("IN/0000ABCD.PKT"), bytes);
  EXPECT_TRUE(inConference("FIDOTEST").empty());

  base[kRecordSize + 56] = 'I';
  board.writeFile(kTossBase, base);
  EXPECT_EQ(runTossInProcess(), 0);
  EXPECT_EQ(inConference("FIDOTEST").size(), 1u);
}

}  // namespace
