// Whole tosses in this process over a scratch board: what a posted netmail
// looks like in the message base, the reply convention and the export mark,
// duplicates, damaged packets, netmail for other addresses, a full message
// base, the users file's mail flag, bundles and the settings the toss needs.
#include "toss/toss_run.h"


#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "common/bytes.h"
#include "common/file_system.h"
#include "common/version.h"
#include "console/activity_log.h"
#include "msgbase/record_layout.h"
#include "msgform/letter_posting.h"
#include "pktformat/packet_reader.h"
#include "support/board.h"
#include "support/faulty_file_system.h"
#include "support/inbound_packets.h"
#include "support/tools.h"
#include "toss/bundle_names.h"
#include "toss/inbound.h"
#include "toss/posting_group.h"

namespace {

namespace fs = std::filesystem;
#ifdef _WIN32
constexpr bool kSymbolicLinks = false;  // they need a privilege there
#else
constexpr bool kSymbolicLinks = true;
#endif
using std::string_literals::operator""s;
using Lines = std::vector<std::string>;

class TossTest : public ::testing::Test {
 protected:
  TossTest() { setUpTossBoard(board); }

  void putInbound(const std::string& name, const std::string& bytes) const {
    board.writeFile(std::string(kTossInbound) + "/" + name, bytes);
  }
  std::string inbound(const std::string& name) const { return board.readFile(std::string(kTossInbound) + "/" + name); }
  bool inInbound(const std::string& name) const { return board.exists(std::string(kTossInbound) + "/" + name); }
  std::vector<std::string> inboundNames() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(board.path() + "/" + kTossInbound))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  std::vector<StoredBoardMessage> posted() const {
    std::vector<StoredBoardMessage> all = boardMessages(board.readFile(kTossBase));
    all.erase(all.begin());  // the welcome message
    return all;
  }
  std::string log() const { return board.readFile("TARSIER.LOG"); }
  bool logHas(const std::string& text) const { return log().find(text) != std::string::npos; }

  ScratchBoard board;
};

TEST_F(TossTest, NetmailIsPostedAsTheBoardStoresAPrivateMessage) {
  PacketMessage toPoint = netmailTo("Kim Point", 2);
  toPoint.text = "\x01INTL 2:280/1 1:234/10\r\x01" "FMPT 7\r" + toPoint.text + "SEEN-BY: 234/5\r\x01PATH: 234/10\r";
  putInbound("0000FFFF.PKT", packetBytes({1, 234, 10, 1, 234, 5, {netmailTo("Jane Sysop", 1), toPoint}}));

  EXPECT_EQ(runTossInProcess(), 0);
  std::vector<StoredBoardMessage> got = posted();
  ASSERT_EQ(got.size(), 2u) << log();
  const StoredBoardMessage& first = got[0];
  EXPECT_EQ(first.status, "*");
  EXPECT_EQ(first.number, "2");
  EXPECT_EQ(first.fromName, "PETER POINT");
  EXPECT_EQ(first.toName, "JANE SYSOP");
  EXPECT_EQ(first.subject, "1:234/10*") << "the sender's address, with the export mark";
  EXPECT_EQ(first.time[5], '.') << "the export mark in the time field";
  EXPECT_EQ(first.password, "^READ^");
  EXPECT_EQ(first.activeFlag, '\xE1');
  EXPECT_EQ(first.lines, (Lines{"Subject: Letter 1", "This is letter 1.", "Bye."}));
  EXPECT_EQ(got[1].number, "3");
  EXPECT_EQ(got[1].subject, "1:234/10.7*") << "zone from INTL, point from FMPT";
  EXPECT_EQ(got[1].toName, "KIM POINT");
  EXPECT_EQ(got[1].lines, (Lines{"Subject: Letter 2", "This is letter 2.", "Bye."}));

  EXPECT_TRUE(inboundNames().empty()) << "the tossed packet is removed";
  EXPECT_TRUE(logHas("Tarsier-toss (" TARSIER_VERSION ") Started"));
  EXPECT_TRUE(logHas("  Tossed:  From:  Peter Point @ 1:234/10 To:  Jane Sysop @ 1:234/5 (message 2)\r\n"));
  EXPECT_TRUE(logHas("Tarsier-toss (" TARSIER_VERSION ") Ended Normally\r\n"));
}

TEST_F(TossTest, ANetmailSeenBeforeIsNotPostedAgain) {
  for (bool withMsgid : {true, false}) {
    SCOPED_TRACE(withMsgid ? "with MSGID" : "without MSGID");
    ScratchBoard fresh;
    setUpTossBoard(fresh);
    std::string bytes = packetBytes({1, 234, 10, 1, 234, 5, {netmailTo("Jane Sysop", 1, withMsgid)}});
    fresh.writeFile("IN/1.pkt", bytes);
    ASSERT_EQ(runTossInProcess(), 0);
    fresh.writeFile("IN/2.PKT", bytes + "");  // the mailer got it twice
    PacketPlan twice{1, 234, 10, 1, 234, 5, {netmailTo("Jane Sysop", 1, withMsgid), netmailTo("Jane Sysop", 1, withMsgid)}};
    fresh.writeFile("IN/3.pkt", packetBytes(twice));
    ASSERT_EQ(runTossInProcess(), 0);
    EXPECT_EQ(boardMessages(fresh.readFile(kTossBase)).size(), 2u) << "the welcome message and one netmail";
    std::string log = fresh.readFile("TARSIER.LOG");
    size_t reports = 0;
    for (size_t at = log.find("Duplicate"); at != std::string::npos; at = log.find("Duplicate", at + 1)) ++reports;
    EXPECT_EQ(reports, 3u) << log;
    EXPECT_FALSE(fresh.exists("IN/2.PKT"));
  }
}

// A packet's netmail goes into the base a group at a time: across groups,
// beside a netmail seen in the same group, one seen in an earlier group and
// one for another address, the base, the log and the history keep the
// packet's order, each netmail once. With the base full half-way through a
// group, what fits is posted and a rerun posts the rest once.
TEST_F(TossTest, NetmailGoesIntoTheBaseInThePacketsOrderAcrossItsGroups) {
  std::vector<PacketMessage> messages;
  std::vector<int> expected;  // the letters the base holds, in order
  for (int letter = 1; letter <= 150; ++letter) {
    messages.push_back(netmailTo("Jane Sysop", letter, letter % 2 == 0));
    expected.push_back(letter);
    if (letter == 20) messages.push_back(netmailTo("Jane Sysop", 20, true));  // in the same group
    if (letter == 100) messages.push_back(netmailTo("Jane Sysop", 10, true));  // an earlier group's
    if (letter == 120) {
      messages.push_back(netmailTo("Hans Meier", 999));
      messages.back().destNode = 99;
    }
  }
  const std::string bytes = packetBytes({1, 234, 10, 1, 234, 5, messages});
  auto letters = [](const ScratchBoard& b) {
    std::vector<int> found;
    std::vector<StoredBoardMessage> all = boardMessages(b.readFile(kTossBase));
    for (size_t i = 1; i < all.size(); ++i) {
      EXPECT_EQ(all[i].number, std::to_string(i + 1)) << "numbered on from the welcome message";
      found.push_back(std::stoi(all[i].lines[0].substr(std::string("Subject: Letter ").size())));
    }
    return found;
  };
  auto tossedLines = [](const std::string& log) {
    std::vector<std::string> lines;
    for (size_t at = log.find("  Tossed:"); at != std::string::npos; at = log.find("  Tossed:", at + 1))
      lines.push_back(log.substr(log.find("(message ", at), log.find("\r\n", at) - log.find("(message ", at)));
    return lines;
  };

  for (bool full : {false, true}) {
    SCOPED_TRACE(full ? "the base full at the 90th posting" : "room for all");
    ScratchBoard fresh;
    setUpTossBoard(fresh, 1000);
    std::string base = fresh.readFile(kTossBase);
    base.replace(88, 7, full ? " 91    " : " 9999  ");  // full: the welcome message and 90 more
    fresh.writeFile(kTossBase, base);
    fresh.writeFile("IN/0000ABCD.PKT", bytes);
    EXPECT_EQ(runTossInProcess(), full ? 6 : 3);
    if (full) {
      EXPECT_EQ(letters(fresh), std::vector<int>(expected.begin(), expected.begin() + 90));
      EXPECT_EQ(fresh.readFile("IN/0000ABCD.PKT"), bytes);
      fresh.writeFile(kTossBase, fresh.readFile(kTossBase).replace(88, 7, " 9999  "));
      EXPECT_EQ(runTossInProcess(), 3) << fresh.readFile("TARSIER.LOG");
    }
    EXPECT_EQ(letters(fresh), expected);
    std::string log = fresh.readFile("TARSIER.LOG");
    std::vector<std::string> tossed = tossedLines(log);
    ASSERT_EQ(tossed.size(), expected.size()) << log;
    for (size_t i = 0; i < tossed.size(); ++i) EXPECT_EQ(tossed[i], "(message " + std::to_string(i + 2) + ")");
    // The dupes and the held netmail reported where the packet has them.
    size_t held = log.find("Not for this board");
    EXPECT_LT(log.find("(message 121)"), held);
    EXPECT_LT(held, log.find("(message 122)"));
    EXPECT_LT(log.find("(message 21)"), log.find("Duplicate"));
    size_t lines = 0;
    for (char c : fresh.readFile("TARSIER.DUP")) lines += c == '\n';
    EXPECT_EQ(lines, expected.size());
    EXPECT_TRUE(fresh.exists("IN/0000ABCD.PKT.held"));
  }
}

TEST_F(TossTest, ADamagedPacketIsKeptAndWhatCouldBeReadIsPostedOnce) {
  std::string good = packetBytes({1, 234, 10, 1, 234, 5, {netmailTo("Jane Sysop", 1), netmailTo("Jane Sysop", 2)}});
  std::string firstOnly = packetHeaderBytes({}) + packedMessageBytes(netmailTo("Jane Sysop", 1));
  std::string notType2 = good;
  notType2[18] = 3;
  struct Case {
    const char* what;
    std::string bytes;
    size_t posted;
  };
  const Case cases[] = {
      {"cut inside the second message", good.substr(0, firstOnly.size() + 30), 1},
      {"no terminator", good.substr(0, good.size() - 2), 2},
      {"bytes after the terminator", good + "junk", 2},
      {"a header cut short", good.substr(0, 40), 0},
      {"not a type-2 packet", notType2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchBoard fresh;
    setUpTossBoard(fresh);
    fresh.writeFile("IN/0000ABCD.PKT", c.bytes);
    for (int run = 0; run < 2; ++run) {
      ASSERT_EQ(runTossInProcess(), 3) << "a packet kept";
      if (run == 0) fresh.writeFile("IN/0000ABCD.PKT", fresh.readFile("IN/0000ABCD.PKT.bad"));  // tossed again
    }
    EXPECT_EQ(boardMessages(fresh.readFile(kTossBase)).size(), 1 + c.posted);
    EXPECT_EQ(fresh.readFile("IN/0000ABCD.PKT.bad.2"), c.bytes) << "kept as it came, under a free name";
    EXPECT_NE(fresh.readFile("TARSIER.LOG").find("0000ABCD.PKT is damaged ("), std::string::npos);
  }
}

TEST_F(TossTest, NetmailForAnotherAddressIsKept) {
  PacketMessage elsewhere = netmailTo("Hans Meier", 2);
  elsewhere.destNode = 99;
  PacketMessage otherPoint = netmailTo("Jane Sysop", 3);
  otherPoint.text = "\x01TOPT 4\r" + otherPoint.text;
  std::string bytes = packetBytes({1, 234, 10, 1, 234, 5, {netmailTo("Jane Sysop", 1), elsewhere, otherPoint}});
  putInbound("0000ABCD.PKT", bytes);
  ASSERT_EQ(runTossInProcess(), 3) << "a packet kept";
  ASSERT_EQ(posted().size(), 1u);
  EXPECT_EQ(posted()[0].lines[0], "Subject: Letter 1");
  EXPECT_EQ(inbound("0000ABCD.PKT.held"), bytes);
  EXPECT_TRUE(logHas("  Not for this board, kept:  From:  Peter Point @ 1:234/10 To:  Hans Meier @ 1:234/99\r\n"));
  EXPECT_TRUE(logHas("To:  Jane Sysop @ 1:234/5.4\r\n"));
}

TEST_F(TossTest, AFullMessageBaseLeavesThePacketInTheInbound) {
  std::string bytes = packetBytes({1, 234, 10, 1, 234, 5, {netmailTo("Jane Sysop", 1), netmailTo("Jane Sysop", 2)}});
  auto setField = [](std::string base, size_t offset, const std::string& text) {
    base.replace(offset, text.size(), text);
    return base;
  };
  struct Case {
    const char* what;
    std::function<void(const ScratchBoard&)> fill;
    size_t posted;
    const char* report;
  };
  const Case cases[] = {
      {"no record left after the first", [](const ScratchBoard&) {
         BoardMessage welcome;
         MessageBaseBuilder().add(welcome).lastRecord(8).writeTo(kTossBase);
       }, 1, "does not fit below the last record"},
      {"message number 9999 reached", [&](const ScratchBoard& b) {
         b.writeFile(kTossBase, setField(b.readFile(kTossBase), 0, " 9998   "));
       }, 1, "message number 9999 reached"},
      {"the board's maximum number of messages", [&](const ScratchBoard& b) {
         b.writeFile(kTossBase, setField(b.readFile(kTossBase), 88, " 1     "));
       }, 0, "the maximum of 1 messages is reached"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchBoard fresh;
    setUpTossBoard(fresh);
    c.fill(fresh);
    fresh.writeFile("IN/0000ABCD.PKT", bytes);
    EXPECT_EQ(runTossInProcess(), 6) << "a message file full";
    EXPECT_EQ(boardMessages(fresh.readFile(kTossBase)).size(), 1 + c.posted);
    EXPECT_EQ(fresh.readFile("IN/0000ABCD.PKT"), bytes) << "the packet stays as it came";
    std::string log = fresh.readFile("TARSIER.LOG");
    EXPECT_NE(log.find(c.report), std::string::npos) << log;
    EXPECT_NE(log.find("  0000ABCD.PKT stays in the inbound: MAINM.DEF (MSGBASE) is full\r\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("  With the board down, kill old messages and pack the file with CONFIG\r\n"), std::string::npos);
    EXPECT_NE(log.find("Tarsier-toss (" TARSIER_VERSION ") Ended Normally"), std::string::npos);
  }
}

// The board carries no echo areas: a packet holding echomail is kept whole
// as .echo and nothing in it is posted or noted in the history, netmail
// beside the echomail included; a bundle keeps such a packet beside it and
// tosses its other packets. A second run leaves all of it as it is.
TEST_F(TossTest, EchomailIsKeptWholeAndNothingOfItPosted) {
  PacketMessage kludgedArea = echomailIn("FIDO_SYSOP", 3);
  kludgedArea.text = "\x01" + kludgedArea.text;
  PacketMessage oddTag = echomailIn(" \x1B[2J" + std::string(60, 'X') + " ", 4);
  PacketMessage netmailFirst = netmailTo("Jane Sysop", 1);
  PacketMessage late = echomailIn("LATE", 7);
  std::string damagedAfter = packetBytes({1, 234, 10, 1, 234, 5, {netmailFirst, late}});
  damagedAfter += "junk";
  struct Case {
    const char* what;
    std::string name, bytes;
    Lines inbound;     // after the toss
    size_t posted;     // of it
    std::string area;  // as reported
    std::string after = "";
  };
  const std::string bundled = packetBytes({1, 234, 10, 1, 234, 5, {echomailIn("FIDOTEST", 5)}});
  const Case cases[] = {
      {"echomail alone", "0000ABCD.PKT", packetBytes({1, 234, 10, 1, 234, 5, {echomailIn("FIDOTEST", 2)}}),
       {"0000ABCD.PKT.echo"}, 0, "area FIDOTEST)"},
      {"netmail first, echomail after it", "0000ABCD.PKT",
       packetBytes({1, 234, 10, 1, 234, 5, {netmailFirst, echomailIn("FIDOTEST", 2), netmailTo("Jane Sysop", 3)}}),
       {"0000ABCD.PKT.echo"}, 0, "area FIDOTEST)", ", the 2 netmail in it included"},
      {"the area line behind a control byte", "0000ABCD.PKT", packetBytes({1, 234, 10, 1, 234, 5, {kludgedArea}}),
       {"0000ABCD.PKT.echo"}, 0, "area FIDO_SYSOP)"},
      {"a tag with control bytes, too long to show", "0000ABCD.PKT", packetBytes({1, 234, 10, 1, 234, 5, {oddTag}}),
       {"0000ABCD.PKT.echo"}, 0, "area ^[[2J" + std::string(36, 'X') + ")"},
      {"echomail before damage", "0000ABCD.PKT", damagedAfter, {"0000ABCD.PKT.echo"}, 0, "area LATE)", ", the 1 netmail in it included"},
#ifndef _WIN32
      {"in a bundle beside netmail", "0000fff1.su0",
       zipBytes({{"1.pkt", packetBytes({1, 234, 10, 1, 234, 5, {netmailTo("Jane Sysop", 6)}})}, {"e/5.PKT", bundled}}),
       {"5.PKT.echo"}, 1, "area FIDOTEST)"},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchBoard fresh;
    setUpTossBoard(fresh);
    fresh.writeFile("IN/" + c.name, c.bytes);
    for (int run = 0; run < 2; ++run) {
      EXPECT_EQ(runTossInProcess(), run == 0 ? 3 : 0) << "a packet kept, then nothing to toss";
      std::vector<std::string> names;
      for (const auto& entry : fs::directory_iterator(fresh.path() + "/IN")) names.push_back(entry.path().filename().string());
      EXPECT_EQ(names, c.inbound);
      EXPECT_EQ(boardMessages(fresh.readFile(kTossBase)).size(), 1 + c.posted);
    }
    std::string kept = fresh.readFile("IN/" + c.inbound[0]);
    EXPECT_EQ(kept, c.inbound[0] == "5.PKT.echo" ? bundled : c.bytes) << "kept as it came";
    std::string history = fresh.exists("TARSIER.DUP") ? fresh.readFile("TARSIER.DUP") : "";
    EXPECT_EQ(history.find("00000002"), std::string::npos) << "the echomail's MSGID is not noted";
    EXPECT_EQ(history.find("00000001"), std::string::npos) << "nor the netmail's beside it";
    std::string log = fresh.readFile("TARSIER.LOG");
    EXPECT_NE(log.find(" holds echomail (" + c.area + ", which this board does not carry: kept as " +
                       c.inbound[0] + ", nothing in it posted" + c.after + "\r\n"),
              std::string::npos)
        << log;
  }
}

// The program says on standard error why it did not end with 0.
TEST_F(TossTest, TheReasonForAKeptPacketIsOnStandardError) {
  putInbound("0000ABCD.PKT", packetBytes({1, 234, 10, 1, 234, 5, {echomailIn("FIDOTEST", 2)}}));
  putInbound("0000ABCE.PKT", "damaged");
  std::string output;
  EXPECT_EQ(runTool({TARSIER_TOSS_BINARY}, &output), 3);
  EXPECT_NE(output.find("tarsier-toss: 0000ABCD.PKT holds echomail (area FIDOTEST), which this board does not carry: "
                        "kept as 0000ABCD.PKT.echo, nothing in it posted; 2 files kept in all"),
            std::string::npos)
      << output;
}

TEST_F(TossTest, TheSettingsAndDirectoriesItNeeds) {
  struct Case {
    const char* what;
    std::vector<std::string> config;
    const char* report;
    const char* errorLine;  // names the file of the failed step
  };
  const Case cases[] = {
      {"no INBOUND", {"MSGBASE MAINM.DEF", "ADDRESS 1:234/5"}, "INBOUND, the mailer's inbound directory, is not set",
       "ERROR!  Error was  64  in TARSIER.CFG\r\n"},
      {"INBOUND missing", {"MSGBASE MAINM.DEF", "ADDRESS 1:234/5", "INBOUND NOWHERE"},
       "could not read the inbound directory NOWHERE.", "ERROR!  Error was  76  in NOWHERE\r\n"},
      {"no message base", {"MSGBASE NONE.DEF", "ADDRESS 1:234/5", "INBOUND IN"}, "could not open the message base NONE.DEF",
       "ERROR!  Error was  53  in NONE.DEF\r\n"},
      {"no address", {"MSGBASE MAINM.DEF", "INBOUND IN"}, "ADDRESS \"\" is not a FidoNet address",
       "ERROR!  Error was  5  in TARSIER.CFG\r\n"},
      {"a keyword of no program", {"MSGBASE MAINM.DEF", "ADDRESS 1:234/5", "INBOUNDS IN"},
       "TARSIER.CFG line 3: INBOUNDS \"IN\": not a keyword of TARSIER.CFG", "ERROR!  Error was  5  in TARSIER.CFG\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchBoard fresh;
    setUpTossBoard(fresh);
    fresh.writeConfig(c.config);
    EXPECT_EQ(runTossInProcess(), 1) << "an abnormal end";
    std::string log = fresh.readFile("TARSIER.LOG");
    EXPECT_NE(log.find(c.report), std::string::npos) << log;
    EXPECT_NE(log.find(c.errorLine), std::string::npos) << log;
    EXPECT_NE(log.find("Ended ABNORMALLY"), std::string::npos);
    // Standard error's line names the number and the file, then the cause.
    std::string number = std::string(c.errorLine).substr(19, std::string(c.errorLine).find("  in ") - 19);
    std::string file = std::string(c.errorLine).substr(std::string(c.errorLine).find("  in ") + 5);
    file.resize(file.size() - 2);
    EXPECT_EQ(tossEndReason(1).rfind("ended abnormally: error " + number + " in " + file + ", ", 0), 0u) << tossEndReason(1);
  }
  // Without TARSIER.CFG the toss makes no file in the directory.
  ScratchBoard empty;
  EXPECT_EQ(runTossInProcess(), 1);
  EXPECT_TRUE(fs::is_empty(empty.path()));
  EXPECT_EQ(tossEndReason(1).rfind("ended abnormally: error 53 in TARSIER.CFG, file not found: no TARSIER.CFG in ", 0), 0u) << tossEndReason(1);
}

// The program's command line: what it does not understand is refused with
// the usage and status 2, touching nothing; --quiet leaves standard output
// empty off a terminal; failures still reach standard error.
TEST_F(TossTest, TheCommandLine) {
  auto run = [](std::vector<std::string> arguments, std::string* output) {
    arguments.insert(arguments.begin(), TARSIER_TOSS_BINARY);
    return runTool(arguments, output);
  };
  std::string out;
  for (const char* argument : {"-x", "foo", "--HELP"}) {
    SCOPED_TRACE(argument);
    EXPECT_EQ(run({argument}, &out), 2);
    EXPECT_EQ(out.rfind("tarsier-toss: unknown ", 0), 0u) << out;
    EXPECT_NE(out.find("\nUsage: tarsier-toss [--quiet]"), std::string::npos) << out;
    EXPECT_FALSE(board.exists("TARSIER.LOG"));
  }
  EXPECT_EQ(run({"--help"}, &out), 0);
  for (const char* listed : {"--quiet", "--version", "Exit status: 0", "255"})
    EXPECT_NE(out.find(listed), std::string::npos) << listed;
  EXPECT_EQ(run({"--version"}, &out), 0);
  EXPECT_EQ(out, "tarsier-toss " TARSIER_VERSION "\n");
  EXPECT_EQ(run({"--quiet"}, &out), 0);
  EXPECT_EQ(out, "");
  EXPECT_TRUE(board.exists("TARSIER.LOG"));
  board.writeConfig({"MSGBASE MAINM.DEF", "ADDRESS 1:234/5"});
  EXPECT_EQ(run({"-q"}, &out), 1);
  EXPECT_EQ(out, "tarsier-toss: ended abnormally: error 64 in TARSIER.CFG, bad file name: " + std::string(
                     "INBOUND, the mailer's inbound directory, is not set in TARSIER.CFG\n"));
}

// One program at a time on a board: a toss while another run holds the
// board lock touches nothing, logs one line after what is there and ends
// with status 4; once the lock is free it tosses.
TEST_F(TossTest, ATossWhileAnotherRunHoldsTheBoardTouchesNothing) {
  const std::string bytes = packetBytes({1, 234, 10, 1, 234, 5, {netmailTo("Jane Sysop", 1)}});
  putInbound("a.pkt", bytes);
  board.writeFile("TARSIER.LOG", "earlier run\r\n\x1A");
  const std::string base = board.readFile(kTossBase);
  // The other run's lock, taken through a file of its own.
  std::unique_ptr<File> other = posixFileSystem().open("TARSIER.LCK", OpenMode::kLockCreate);
  ASSERT_TRUE(other->tryLockExclusive());

  EXPECT_EQ(runTossInProcess(), 4);
  EXPECT_EQ(log(), "earlier run\r\n\x1A" + logStamp(std::chrono::system_clock::time_point(std::chrono::seconds(1700000000))) +
                       " Tarsier-toss (" TARSIER_VERSION ") Not run: another run holds TARSIER.LCK\r\n");
  EXPECT_EQ(board.readFile(kTossBase), base);
  EXPECT_EQ(inbound("a.pkt"), bytes);
  EXPECT_FALSE(board.exists("TARSIER.DUP"));

  other->close();
  EXPECT_EQ(runTossInProcess(), 0);
  EXPECT_EQ(posted().size(), 1u);
  EXPECT_TRUE(inboundNames().empty());
}

// The board writes a caller's message without a lock: while any node
// record says a caller is on, nothing is posted and the inbound stays for
// the next run, which posts it once the node is idle again.
TEST_F(TossTest, NothingIsPostedWhileACallerIsOnTheBoard) {
  const std::string bytes = packetBytes({1, 234, 10, 1, 234, 5, {netmailTo("Jane Sysop", 1)}});
  struct Case {
    const char* what;
    int nodes;
    int nodeOn;  // the node with "A" in column 57; 0 none
    int status;
    const char* report;
  };
  const Case cases[] = {
      {"the one node idle", 1, 0, 0, nullptr},
      {"a caller on the one node", 1, 1, 5, "A caller is on the board (node 1): the inbound is left for the next run"},
      {"a caller on the third of three nodes", 3, 3, 5, "(node 3)"},
      {"three nodes idle", 3, 0, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchBoard fresh;
    setUpTossBoard(fresh);
    BoardMessage welcome;
    std::string base = MessageBaseBuilder().nodes(c.nodes).add(welcome).lastRecord(64).bytes();
    for (int node = 1; node <= c.nodes; ++node) base[node * kRecordSize + 56] = node == c.nodeOn ? 'A' : 'I';
    fresh.writeFile(kTossBase, base);
    fresh.writeFile("IN/0000ABCD.PKT", bytes);
    EXPECT_EQ(runTossInProcess(), c.status);
    std::string log = fresh.readFile("TARSIER.LOG");
    if (c.report) {
      EXPECT_EQ(fresh.readFile(kTossBase), base) << "the message file as it was";
      EXPECT_EQ(fresh.readFile("IN/0000ABCD.PKT"), bytes) << "the packet stays as it came";
      EXPECT_NE(log.find(c.report), std::string::npos) << log;
      EXPECT_NE(log.find("Tarsier-toss (" TARSIER_VERSION ") Ended Normally"), std::string::npos) << log;
      EXPECT_NE(tossEndReason(5).find(c.report), std::string::npos) << "the line for standard error";
      // The caller leaves; the next run posts.
      base[c.nodeOn * kRecordSize + 56] = 'I';
      fresh.writeFile(kTossBase, base);
      EXPECT_EQ(runTossInProcess(), 0);
    }
    EXPECT_EQ(boardMessages(fresh.readFile(kTossBase)).size(), 2u) << log;
    EXPECT_FALSE(fresh.exists("IN/0000ABCD.PKT"));
  }
}

// A caller who logs on while the toss runs: the node record is read again
// before each group of netmail is written, so the toss stops posting at
// once, leaves the packet it was in and the ones after it, and the next run
// posts the rest once.
TEST_F(TossTest, ACallerWhoComesOnDuringTheTossStopsThePostingAtOnce) {
  // The first packet holds one netmail more than a group.
  const int inFirst = static_cast<int>(kMostGroupedPostings) + 1;
  std::vector<PacketMessage> letters;
  for (int letter = 1; letter <= inFirst; ++letter) letters.push_back(netmailTo("Jane Sysop", letter));
  const std::string first = packetBytes({1, 234, 10, 1, 234, 5, letters});
  const std::string second = packetBytes({1, 234, 10, 1, 234, 5, {netmailTo("Jane Sysop", inFirst + 1)}});
  std::vector<std::pair<std::string, std::string>> items = {{"00000001.pkt", first}, {"00000002.pkt", second}};
#ifndef _WIN32
  // In a bundle the same: the bundle stays whole.
  items = {{"0000fff1.su0", zipBytes({{"00000001.pkt", first}, {"00000002.pkt", second}})}};
#endif
  for (const auto& [name, bytes] : items) putInbound(name, bytes);
  // The caller logs on as the first group's posting updates the checkpoint
  // (the second write into the message file, the group's records the first).
  int writes = 0;
  FaultyFileSystem logsOn(FaultPlan{.pathContains = kTossBase, .counts = [&](FileOperation operation) {
    if (operation == FileOperation::kWrite && ++writes == 2) {
      std::string base = board.readFile(kTossBase);
      base[kRecordSize + 56] = 'A';
      board.writeFile(kTossBase, base);
    }
    return false;
  }});
  EXPECT_EQ(runTossInProcess(&logsOn), 5);
  EXPECT_EQ(writes, 2) << "nothing written into the base once the caller is on";
  ASSERT_EQ(posted().size(), kMostGroupedPostings) << log();
  EXPECT_EQ(posted().front().lines[1], "This is letter 1.");
  EXPECT_EQ(posted().back().lines[1], "This is letter " + std::to_string(inFirst - 1) + ".");
  for (const auto& [name, bytes] : items) EXPECT_EQ(inbound(name), bytes) << name << " stays as it came";
  EXPECT_TRUE(logHas("A caller is on the board (node 1)")) << log();

  std::string base = board.readFile(kTossBase);
  base[kRecordSize + 56] = 'I';
  board.writeFile(kTossBase, base);
  EXPECT_EQ(runTossInProcess(), 0) << log();
  ASSERT_EQ(posted().size(), kMostGroupedPostings + 2) << log();
  EXPECT_EQ(posted()[inFirst - 1].lines[1], "This is letter " + std::to_string(inFirst) + ".");
  EXPECT_EQ(posted()[inFirst].lines[1], "This is letter " + std::to_string(inFirst + 1) + ".");
  EXPECT_TRUE(logHas("Duplicate")) << "the first group's letters are not posted again";
  EXPECT_TRUE(inboundNames().empty());
}

TEST_F(TossTest, ACallerWithPostedMailHasTheMailWaitingFlag) {
  auto caller = [](const std::string& name, uint16_t flags) {
    std::string record = name;
    record.resize(128, ' ');
    std::string bits;
    putU16le(bits, flags);
    record.replace(56, 2, bits);
    return record;
  };
  std::string users = caller("PETER OTHER", 0x0001) + caller("JANE SYSOP", 0x0011) + std::string(128, ' ');
  board.writeFile("MAINU.DEF", users);
  putInbound("a.pkt", packetBytes({1, 234, 10, 1, 234, 5, {netmailTo("Jane Sysop", 1), netmailTo("Nobody Here", 2)}}));
  ASSERT_EQ(runTossInProcess(), 0);
  std::string after = board.readFile("MAINU.DEF");
  EXPECT_EQ(after.substr(0, 128), users.substr(0, 128));
  EXPECT_EQ(after.substr(128, 128), caller("JANE SYSOP", 0x0211));
  EXPECT_EQ(after.substr(256), users.substr(256));
  EXPECT_EQ(posted().size(), 2u) << "mail for a name the users file lacks is posted all the same";
}

#ifdef _WIN32
// The Windows build has no libarchive: every bundle is left alone, untouched
// and reported, and the packets beside it are tossed.
TEST_F(TossTest, BundlesAreLeftAloneInTheWindowsBuild) {
  const std::string bundle = "PK\x03\x04 a bundle of 1.pkt";
  putInbound("0000fff1.su0", bundle);
  putInbound("00000001.pkt", packetBytes({1, 234, 10, 1, 234, 5, {netmailTo("Jane Sysop", 1)}}));
  ASSERT_EQ(runTossInProcess(), 3) << "a file left alone";
  ASSERT_EQ(posted().size(), 1u) << log();
  EXPECT_EQ(inboundNames(), (Lines{"0000fff1.su0"}));
  EXPECT_EQ(inbound("0000fff1.su0"), bundle);
  EXPECT_TRUE(logHas("0000fff1.su0 is left alone: this build does not unpack bundles (no libarchive)")) << log();
}

TEST_F(TossTest, BundlesAreReadThroughLibarchive) {
  GTEST_SKIP() << "needs libarchive, which the Windows build does without";
}
#else
TEST_F(TossTest, BundlesAreReadThroughLibarchive) {
  std::string one = packetBytes({1, 234, 10, 1, 234, 5, {netmailTo("Jane Sysop", 1)}});
  std::string cut = packetBytes({1, 234, 10, 1, 234, 5, {netmailTo("Jane Sysop", 2), netmailTo("Jane Sysop", 3)}});
  cut = cut.substr(0, cut.size() - 20);
  putInbound("0000fff1.su0", zipBytes({{"1.pkt", one}, {"dir/../2.PKT", cut}}));
  std::string tar = tarBytes({{"3.pkt", one}});
  putInbound("0000fff2.MO1", tar);
  putInbound("0000fff3.tu2", "not an archive at all");
  std::string mixed = zipBytes({{"readme.txt", "hello"}});
  putInbound("0000fff4.we3", mixed);
  putInbound("0000fff5.th", "not a bundle name");

  ASSERT_EQ(runTossInProcess(), 3) << "files kept and left alone";
  std::vector<StoredBoardMessage> got = posted();
  ASSERT_EQ(got.size(), 2u) << log();
  EXPECT_EQ(got[0].lines[0], "Subject: Letter 1");
  EXPECT_EQ(got[1].lines[0], "Subject: Letter 2");
  EXPECT_EQ(inboundNames(), (Lines{"0000fff2.MO1", "0000fff3.tu2", "0000fff4.we3.held", "0000fff5.th", "2.PKT.bad"}));
  EXPECT_EQ(inbound("2.PKT.bad"), cut);
  EXPECT_EQ(inbound("0000fff2.MO1"), tar) << "another archive kind is left alone";
  EXPECT_TRUE(logHas("0000fff2.MO1 is left alone: "));
  EXPECT_TRUE(logHas("0000fff3.tu2 is left alone: "));
  EXPECT_TRUE(logHas("readme.txt in the bundle is not a packet"));
  EXPECT_TRUE(logHas("2.PKT in the bundle is damaged ("));
}

// Every packet a bundle keeps beside it is counted: the toss ends with 3,
// and standard error has the reason.
TEST_F(TossTest, APacketKeptFromABundleIsCountedInTheExitStatus) {
  PacketMessage elsewhere = netmailTo("Hans Meier", 2);
  elsewhere.destNode = 99;
  std::string good = packetBytes({1, 234, 10, 1, 234, 5, {netmailTo("Jane Sysop", 1)}});
  struct Case {
    const char* what;
    std::string entry;
    const char* kept;
  };
  const Case cases[] = {
      {"damaged", good.substr(0, good.size() - 2), "2.pkt.bad"},
      {"for another address", packetBytes({1, 234, 10, 1, 234, 5, {elsewhere}}), "2.pkt.held"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchBoard fresh;
    setUpTossBoard(fresh);
    fresh.writeFile("IN/0000fff1.su0", zipBytes({{"1.pkt", good}, {"2.pkt", c.entry}}));
    EXPECT_EQ(runTossInProcess(), 3);
    EXPECT_EQ(fresh.readFile(std::string("IN/") + c.kept), c.entry);
    EXPECT_FALSE(fresh.exists("IN/0000fff1.su0"));
    EXPECT_EQ(tossEndReason(3).rfind(std::string("2.pkt in the bundle "), 0), 0u) << tossEndReason(3);
  }
}

// UNPACKLIMIT bounds a bundle: its own size, what its headers say it
// unpacks to, all of its entries together, and what it really unpacks to
// when the headers lie. A bundle over it is kept as .toobig and reported,
// nothing of it left unpacked in the inbound.
TEST_F(TossTest, ABundleOverTheUnpackLimitIsKeptNotUnpacked) {
  constexpr size_t kMiB = 1 << 20;
  auto packetOf = [](size_t bytes, int serial) {
    PacketMessage big = netmailTo("Jane Sysop", serial);
    std::string plain = packetBytes({1, 234, 10, 1, 234, 5, {big}});
    big.text += std::string(bytes - plain.size(), 'x');
    return packetBytes({1, 234, 10, 1, 234, 5, {big}});
  };
  std::string noise;
  for (uint32_t x = 1; noise.size() < kMiB + 4096;) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    noise += static_cast<char>(x);
  }
  std::string oneMiB = packetOf(kMiB, 1), overOneMiB = packetOf(kMiB + 1, 2);
  struct Case {
    const char* what;
    std::string bundle;
    size_t posted;
    const char* report;  // empty: tossed
  };
  const Case cases[] = {
      {"just at the limit", zipBytes({{"1.pkt", oneMiB}}), 1, ""},
      {"the bundle itself is larger", zipBytes({{"1.pkt", noise}}), 0, "the bundle is larger than UNPACKLIMIT, 1 MiB"},
      {"an entry says it is larger", zipBytes({{"2.pkt", overOneMiB}}), 0,
       "its packets would unpack to more than UNPACKLIMIT, 1 MiB"},
      {"its entries together are larger", zipBytes({{"1.pkt", packetOf(kMiB / 2, 1)}, {"2.pkt", packetOf(kMiB / 2 + 1, 2)}}),
       0, "its packets would unpack to more than UNPACKLIMIT, 1 MiB"},
      {"an entry says less than it holds", zipTellingASize("2.pkt", packetOf(2 * kMiB, 2), 1000), 0,
       "it unpacks to more than UNPACKLIMIT, 1 MiB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchBoard fresh;
    setUpTossBoard(fresh);
    fresh.writeStandardConfig({"INBOUND IN", "UNPACKLIMIT 1"});
    fresh.writeFile("IN/0000fff1.su0", c.bundle);
    std::string report = *c.report ? std::string("0000fff1.su0 is not unpacked (") + c.report + "): kept as 0000fff1.su0.toobig" : "";
    EXPECT_EQ(runTossInProcess(), report.empty() ? 0 : 3);
    EXPECT_EQ(boardMessages(fresh.readFile(kTossBase)).size(), 1 + c.posted);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(fresh.path() + "/IN")) names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, report.empty() ? Lines{} : Lines{"0000fff1.su0.toobig"}) << "nothing unpacked left behind";
    if (report.empty()) continue;
    EXPECT_EQ(fresh.readFile("IN/0000fff1.su0.toobig"), c.bundle);
    EXPECT_NE(fresh.readFile("TARSIER.LOG").find("  " + report + "\r\n"), std::string::npos) << fresh.readFile("TARSIER.LOG");
    EXPECT_EQ(tossEndReason(3), report);
  }
}

// A file outside the board, for a link planted in the inbound to lead to.
class Outside {
 public:
  Outside() : path_((fs::temp_directory_path() / ("tarsier-outside-" + std::to_string(::getpid()))).string()) {
    fs::create_directories(path_);
    std::ofstream(file()) << kText;
  }
  ~Outside() { fs::remove_all(path_); }
  std::string file() const { return path_ + "/precious.txt"; }
  std::string text() const {
    std::ifstream in(file());
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static constexpr const char* kText = "not the toss's to write";

 private:
  std::string path_;
};

// Links planted in the inbound where the toss puts a file (the scratch
// file's old name, a kept packet's name, a packet's own name) are never
// followed: the file outside stays as it is, a link's name is taken as
// taken, and a link named like a packet is passed over.
TEST_F(TossTest, ALinkPlantedInTheInboundIsNeverFollowed) {
  Outside outside;
  std::string good = packetBytes({1, 234, 10, 1, 234, 5, {netmailTo("Jane Sysop", 1)}});
  std::string cut = packetBytes({1, 234, 10, 1, 234, 5, {netmailTo("Jane Sysop", 2)}});
  cut.resize(cut.size() - 2);
  putInbound("0000fff1.su0", zipBytes({{"1.pkt", good}, {"2.pkt", cut}}));
  fs::create_symlink(outside.file(), board.path() + "/IN/0000fff1.su0.tarsier-toss");
  fs::create_symlink(outside.file(), board.path() + "/IN/2.pkt.bad");
  fs::create_symlink(outside.file(), board.path() + "/IN/00000009.pkt");
  EXPECT_EQ(runTossInProcess(), 3) << log();
  EXPECT_EQ(outside.text(), Outside::kText);
  EXPECT_EQ(posted().size(), 2u) << "the netmail of both packets, nothing from outside the board";
  EXPECT_EQ(inboundNames(), (Lines{"00000009.pkt", "2.pkt.bad", "2.pkt.bad.2"}))
      << "the scratch name's link is cleared away, the others are left";
  EXPECT_EQ(inbound("2.pkt.bad.2"), cut);
  EXPECT_TRUE(fs::is_symlink(board.path() + "/IN/00000009.pkt"));
}

// The scratch file's name is new for every packet taken out and cannot be
// told beforehand; a run that was stopped leaves it to the next, which
// removes it.
TEST_F(TossTest, ScratchFilesHaveUnguessableNamesAndDoNotOutliveTheNextRun) {
  std::string one = bundleScratchPath("IN/0000fff1.su0"), two = bundleScratchPath("IN/0000fff1.su0");
  EXPECT_NE(one, two);
  EXPECT_EQ(one.rfind("IN/0000fff1.su0.", 0), 0u);
  EXPECT_TRUE(isScratchName(lastComponent(one))) << one;
  EXPECT_FALSE(isPacketName(one) || isBundleName(one));
  putInbound(lastComponent(one), "left by a stopped run");
  putInbound("0000fff1.su0.tarsier-toss", "left by an older version");
  EXPECT_EQ(runTossInProcess(), 0);
  EXPECT_TRUE(inboundNames().empty());
}
#endif

// One entry in the way does not stop the toss: a name taken by a link to
// nothing or by a directory is passed over for the next free one.
TEST_F(TossTest, ANameTakenByAnyEntryIsPassedOver) {
  std::string cut = packetBytes({1, 234, 10, 1, 234, 5, {netmailTo("Jane Sysop", 1)}});
  cut.resize(cut.size() - 2);
  const bool links = kSymbolicLinks;
  for (bool link : {false, true}) {
    if (link && !links) continue;
    SCOPED_TRACE(link ? "a link to nothing" : "a directory");
    ScratchBoard fresh;
    setUpTossBoard(fresh);
    fresh.writeFile("IN/0000ABCD.PKT", cut);
    fresh.writeFile("IN/0000ABCE.PKT", packetBytes({1, 234, 10, 1, 234, 5, {netmailTo("Jane Sysop", 2)}}));
    if (link) fs::create_symlink(fresh.path() + "/NOWHERE", fresh.path() + "/IN/0000ABCD.PKT.bad");
    else fresh.makeDirectory("IN/0000ABCD.PKT.bad");
    for (int run = 0; run < 2; ++run) EXPECT_EQ(runTossInProcess(), run == 0 ? 3 : 0) << fresh.readFile("TARSIER.LOG");
    EXPECT_EQ(fresh.readFile("IN/0000ABCD.PKT.bad.2"), cut);
    EXPECT_EQ(boardMessages(fresh.readFile(kTossBase)).size(), 3u) << "the welcome message and both netmails";
  }
}

}  // namespace
