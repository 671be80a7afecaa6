// The outbound Tarsier writes, sent by a real mailer. Two binkd systems talk
// over 127.0.0.1: the board's, whose outbound is the OUTBOUND directory of
// the run (main zone in its root, other zones in the zone directories the
// sysop made under the names binkd looks for), and one that answers as every
// destination node. The board polls the destinations; binkd takes the
// netmail packets (NNNNnnnn.OUT) from the outbound, sends each under a name
// of its own (xxxxxxxx.pkt) and deletes it. What arrives must be the bytes
// Tarsier wrote, and CrashMail must toss it with every field intact. The
// last tests go the other way, into the board's inbound and back: netmail,
// and the echomail of a conference exchanged with the uplink.
//
// binkd on Linux reads a zone's directory as the outbound's name, a dot and
// the zone in three lower-case hex digits (outb.02e for zone 46) and looks
// for nothing else; Tarsier finds that directory whatever its case.
#ifndef _WIN32
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "msgbase/message_file.h"
#include "msgbase/new_message.h"
#include "msgform/letter_posting.h"
#include "pktformat/packet_reader.h"
#include "support/board.h"
#include "support/binkd.h"
#include "support/checks.h"
#include "support/crashmail.h"
#include "support/inbound_packets.h"
#include "support/process.h"
#include "support/outbound_check.h"
#include "support/tools.h"

namespace fs = std::filesystem;

namespace {

void writeText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// The regular files under a directory, sorted.
std::vector<std::string> filesUnder(const std::string& directory) {
  std::vector<std::string> files;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(directory, error))
    if (entry.is_regular_file()) files.push_back(entry.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

// Waits up to ten seconds for a binkd started with -s to say in its log that
// it listens; true once it does or once it has ended.
bool waitForListening(BackgroundProcess& binkd, const std::string& logFile) {
  return waitUntil([&] { return readWholeFile(logFile).find("listen on 127.0.0.1:") != std::string::npos ||
                                !binkd.running(); },
                   std::chrono::seconds(10));
}

// The netmail packets binkd has stored under directory, once at least count
// are there or ten seconds have passed. binkd stores each under a name of
// its own, eight hex digits and .pkt; a file still being received waits as
// .hr/.dt and does not count.
std::vector<std::string> receivedPackets(const std::string& directory, size_t count) {
  const std::regex packetName(R"(.*/[0-9a-f]{8}\.pkt)");
  std::vector<std::string> received;
  waitUntil([&] {
    received.clear();
    for (const std::string& file : filesUnder(directory))
      if (std::regex_match(file, packetName)) received.push_back(file);
    return received.size() >= count;
  }, std::chrono::seconds(10));
  return received;
}

}  // namespace

// A board at 1:234/5 with AKA 2:280/1 and OUTBOUND outb, as binkd's outbound
// root for the domain's main zone 1. Mail for two messages to one node and a
// point of it (one packet in the root, its name with hex letters), for the
// zone of the AKA (outb.002) and for zone 46, which no AKA serves (outb.02e,
// with INTL). The MSGID serial is 368C1000h plus the seconds of the time of
// day.
TEST(BinkdOutbound, PacketsSentByBinkdTossIntact) {
  REQUIRE_TOOL("crashmail");
  const std::string binkd = binkdProgram();
  REQUIRE_TOOL(binkd);

  const std::vector<Netmail> netmails = {
      {netmail(" ", "JOHN CALLER", "BOB NODE", "1:234/10", "05-07-93", "09:05:00", {"First line.", "Second line."}),
       "", "John Caller", "Bob Node", "07 MAY 93  09:05:00", {1, 234, 5, 0}, {1, 234, 10, 0},
       {"MSGID: 1:234/5 368C8FBC", "CHRS: CP437 2"}},
      {netmail("*", "MARY POINT", "PETE POINT", "1:234/10.7", "01-01-94", "10:00:00", {"Private, to a point."}),
       "", "Mary Point", "Pete Point", "01 JAN 94  10:00:00", {1, 234, 5, 0}, {1, 234, 10, 7},
       {"MSGID: 1:234/5 368C9CA0", "TOPT 7", "CHRS: CP437 2"}},
      {netmail(" ", "ANN ZONE", "TWO ZONE", "2:280/7", "06-15-94", "11:15:00", {"Through the AKA of zone 2."}),
       "", "Ann Zone", "Two Zone", "15 JUN 94  11:15:00", {2, 280, 1, 0}, {2, 280, 7, 0}, {"MSGID: 2:280/1 368CAE34", "CHRS: CP437 2"}},
      {netmail(" ", "CARL COUNT", "KIM LEE", "46:1/120", "07-04-94", "12:00:00", {"Zone 46, no AKA there."}),
       "", "Carl Count", "Kim Lee", "04 JUL 94  12:00:00", {1, 234, 5, 0}, {46, 1, 120, 0},
       {"MSGID: 1:234/5 368CB8C0", "INTL 46:1/120 1:234/5", "CHRS: CP437 2"}},
  };

  ScratchBoard board;
  const std::string root = board.path();
  board.writeConfig({"SYSOP Jane Sysop", "MSGBASE MAINM.DEF", "EXPLETIVE Drat!", "ADDRESS 1:234/5",
                     "AKA1 2:280/1", "FLAVOR OUT", "OUTBOUND outb"});
  for (const char* directory : {"outb", "outb.002", "outb.02e", "inbound-a", "inbound-b", "outb-b"})
    board.makeDirectory(directory);
  MessageBaseBuilder base;
  for (const Netmail& netmail : netmails) base.add(netmail.posted);
  base.writeTo("MAINM.DEF");
  std::string console;
  ASSERT_EQ(runBinary({}, &console), 0) << console;

  // The packets as Tarsier wrote them, each a valid type-2 packet.
  std::vector<std::string> packets = filesUnder("outb");
  for (const char* zone : {"outb.002", "outb.02e"})
    for (const std::string& file : filesUnder(zone)) packets.push_back(file);
  ASSERT_EQ(packets, (std::vector<std::string>{"outb/00EA000A.OUT", "outb.002/01180007.OUT", "outb.02e/00010078.OUT"}))
      << board.readFile("TARSIER.LOG");
  std::vector<std::string> sentBytes;
  for (const std::string& packet : packets) {
    PacketView view = readPacketFile(packet);
    EXPECT_TRUE(view.valid) << packet << ": " << view.damage;
    sentBytes.push_back(board.readFile(packet));
  }

  // The destinations' system: every destination node is one of its
  // addresses; it listens on a port of its own and takes mail from systems
  // without a password into its inbound.
  const int port = freePort();
  ASSERT_GT(port, 0);
  writeText("binkd-b.cfg", binkdConfig({.name = "Destinations", .sysop = "Bob Node", .logFile = root + "/binkd-b.log",
                                        .outbound = root + "/outb-b", .mainZone = 1,
                                        .addresses = {"1:234/10", "2:280/7", "46:1/120"},
                                        .inbound = root + "/inbound-b", .listenPort = port, .nodes = {}}));
  // The board's system: the run's OUTBOUND is the outbound of its domain,
  // zone 1 the main zone; the destinations are at the other system's port.
  writeText("binkd-a.cfg", binkdConfig({.name = "Tarsier board", .sysop = "Jane Sysop", .logFile = root + "/binkd-a.log",
                                        .outbound = root + "/outb", .mainZone = 1,
                                        .addresses = {"1:234/5", "2:280/1"}, .inbound = root + "/inbound-a",
                                        .listenPort = 0,
                                        .nodes = {{"1:234/10", port}, {"2:280/7", port}, {"46:1/120", port}}}));

  BackgroundProcess destinations(binkd, {"-s", "binkd-b.cfg"}, root + "/binkd-b.console");
  ASSERT_TRUE(destinations.started());
  ASSERT_TRUE(waitForListening(destinations, "binkd-b.log"));
  ASSERT_TRUE(destinations.running()) << destinations.console();

  // The poll: binkd calls each destination, sends what the outbound holds
  // for it and quits once its queue is empty.
  BackgroundProcess poll(binkd, {"-p", "-P", "1:234/10", "-P", "2:280/7", "-P", "46:1/120", "binkd-a.cfg"},
                    root + "/binkd-a.console");
  ASSERT_TRUE(poll.started());
  std::optional<int> pollStatus = poll.waitForExit(std::chrono::seconds(30));
  ASSERT_TRUE(pollStatus.has_value()) << "the poll did not end within 30 seconds\n" << poll.console();
  EXPECT_EQ(*pollStatus, 0) << poll.console();

  // binkd sends a netmail packet under a name of its own, which the other
  // side keeps. A file is acknowledged only once it is stored, so all should
  // be there when the poll ends; the wait is margin.
  std::vector<std::string> received = receivedPackets("inbound-b", packets.size());
  const std::string logs = "board's binkd:\n" + readWholeFile("binkd-a.log") + "\ndestinations' binkd:\n" +
                           readWholeFile("binkd-b.log");
  ASSERT_EQ(received.size(), packets.size()) << logs;
  EXPECT_EQ(filesUnder("inbound-b").size(), packets.size()) << logs;
  destinations.stop();

  // Byte for byte what Tarsier wrote; the outbound no longer holds the
  // packets binkd sent.
  std::vector<std::string> receivedBytes;
  for (const std::string& file : received) receivedBytes.push_back(readWholeFile(file));
  std::sort(receivedBytes.begin(), receivedBytes.end());
  std::sort(sentBytes.begin(), sentBytes.end());
  EXPECT_TRUE(receivedBytes == sentBytes) << logs;
  for (const std::string& packet : packets) EXPECT_FALSE(fs::exists(packet)) << packet << " was not sent";

  // The destination tosses what arrived. CrashMail refuses a packet whose
  // header names none of its addresses.
  CrashMail tosser("TOSSER", {"1:234/10", "1:234/10.7", "2:280/7", "46:1/120"}, PacketChecks::kDestination);
  std::map<std::string, StoredMessage> tossed;  // by to-name
  for (const std::string& file : received) {
    TossResult toss = tosser.toss(file);
    ASSERT_EQ(toss.exitStatus, 0) << file << "\n" << toss.output;
    EXPECT_EQ(toss.imported.size(), readPacket(readWholeFile(file)).messages.size()) << file << "\n" << toss.output;
    for (const StoredMessage& message : toss.imported) tossed.emplace(message.toName, message);
  }
  ASSERT_EQ(tossed.size(), netmails.size()) << tosser.log();
  for (const Netmail& want : netmails) {
    SCOPED_TRACE("message to " + want.posted.subject);
    auto found = tossed.find(want.toName);
    ASSERT_NE(found, tossed.end());
    expectArrivedAsMeant(found->second, want);
  }
  EXPECT_TRUE(tosser.badArea().empty()) << tosser.log();
  EXPECT_EQ(tosser.leftovers(), std::vector<std::string>{}) << tosser.log();
}

// A board with one uplink, set up as the README shows it: every netmail
// routed through the hub 1:234/1 with a packet password, and binkd with one
// node line, the hub's, carrying the binkp session password. binkd polls
// the hub alone and the one packet arrives in the hub's secure inbound
// (the session password matched); the hub's CrashMail, which knows the
// board with the packet password, holds every netmail with its final
// destination.
TEST(BinkdOutbound, RoutedMailGoesToTheUplinkInAPasswordedSession) {
  REQUIRE_TOOL("crashmail");
  const std::string binkd = binkdProgram();
  REQUIRE_TOOL(binkd);

  const std::vector<Netmail> netmails = {
      {netmail(" ", "JOHN CALLER", "NET USER", "1:100/200", "05-07-93", "09:05:00", {"Another net."}),
       "", "John Caller", "Net User", "07 MAY 93  09:05:00", {1, 234, 5, 0}, {1, 100, 200, 0},
       {"MSGID: 1:234/5 368C8FBC", "INTL 1:100/200 1:234/5", "CHRS: CP437 2"}},
      {netmail("*", "ANN ZONE", "HANS POINT", "2:280/7.3", "06-15-94", "11:15:00", {"Zone 2, to a point."}),
       "", "Ann Zone", "Hans Point", "15 JUN 94  11:15:00", {2, 280, 1, 0}, {2, 280, 7, 3},
       {"MSGID: 2:280/1 368CAE34", "INTL 2:280/7 2:280/1", "TOPT 3", "CHRS: CP437 2"}},
  };
  ScratchBoard board;
  const std::string root = board.path();
  board.writeConfig({"SYSOP Jane Sysop", "MSGBASE MAINM.DEF", "EXPLETIVE Drat!", "ADDRESS 1:234/5",
                     "AKA1 2:280/1", "FLAVOR OUT", "OUTBOUND outb", "ROUTE1 * 1:234/1", "PKTPWD1 1:234/1 Up1ink"});
  for (const char* directory : {"outb", "inbound-a", "hub-outb", "hub-secure", "hub-insecure"})
    board.makeDirectory(directory);
  MessageBaseBuilder base;
  for (const Netmail& netmail : netmails) base.add(netmail.posted);
  base.writeTo("MAINM.DEF");
  std::string console;
  ASSERT_EQ(runBinary({}, &console), 0) << console;
  ASSERT_EQ(filesUnder("outb"), std::vector<std::string>{"outb/00EA0001.OUT"}) << board.readFile("TARSIER.LOG");
  const std::string sent = board.readFile("outb/00EA0001.OUT");

  const int port = freePort();
  ASSERT_GT(port, 0);
  writeText("binkd-hub.cfg", binkdConfig({.name = "Hub", .sysop = "Hub Sysop", .logFile = root + "/binkd-hub.log",
                                          .outbound = root + "/hub-outb", .mainZone = 1, .addresses = {"1:234/1"},
                                          .inbound = root + "/hub-secure", .listenPort = port,
                                          .nodes = {{"1:234/5", 0}}},
                                         {.password = "SessionPw", .insecureInbound = root + "/hub-insecure"}));
  writeText("binkd-a.cfg", binkdConfig({.name = "Tarsier board", .sysop = "Jane Sysop", .logFile = root + "/binkd-a.log",
                                        .outbound = root + "/outb", .mainZone = 1, .addresses = {"1:234/5", "2:280/1"},
                                        .inbound = root + "/inbound-a", .listenPort = 0,
                                        .nodes = {{"1:234/1", port}}},
                                       {.password = "SessionPw", .insecureInbound = ""}));

  BackgroundProcess hub(binkd, {"-s", "binkd-hub.cfg"}, root + "/binkd-hub.console");
  ASSERT_TRUE(hub.started());
  ASSERT_TRUE(waitForListening(hub, "binkd-hub.log"));
  ASSERT_TRUE(hub.running()) << hub.console();
  BackgroundProcess poll(binkd, {"-p", "-P", "1:234/1", "binkd-a.cfg"}, root + "/binkd-a.console");
  ASSERT_TRUE(poll.started());
  std::optional<int> pollStatus = poll.waitForExit(std::chrono::seconds(30));
  ASSERT_TRUE(pollStatus.has_value()) << "the poll did not end within 30 seconds\n" << poll.console();
  EXPECT_EQ(*pollStatus, 0) << poll.console();

  std::vector<std::string> received = receivedPackets("hub-secure", 1);
  hub.stop();
  const std::string logs = "board's binkd:\n" + readWholeFile("binkd-a.log") + "\nhub's binkd:\n" +
                           readWholeFile("binkd-hub.log");
  ASSERT_EQ(received.size(), 1u) << logs;
  EXPECT_EQ(filesUnder("hub-insecure"), std::vector<std::string>{}) << logs;
  EXPECT_EQ(readWholeFile(received.front()), sent) << logs;
  EXPECT_FALSE(fs::exists("outb/00EA0001.OUT")) << logs;

  CrashMail hubTosser("HUB", {"1:234/1"}, PacketChecks::kDestination, {{"1:234/5", "Up1ink"}},
                      {"1:100/200", "2:280/7.3"});
  TossResult toss = hubTosser.toss(received.front());
  ASSERT_EQ(toss.exitStatus, 0) << toss.output;
  ASSERT_EQ(toss.imported.size(), netmails.size()) << toss.output << hubTosser.log();
  for (size_t i = 0; i < netmails.size(); ++i) {
    SCOPED_TRACE("message to " + netmails[i].posted.subject);
    expectArrivedAsMeant(toss.imported[i], netmails[i]);
  }
  EXPECT_TRUE(hubTosser.badArea().empty()) << hubTosser.log();
  EXPECT_EQ(hubTosser.leftovers(), std::vector<std::string>{}) << hubTosser.log();
}

// The board as a sysop runs it: binkd polls the outbound over and over while
// Tarsier runs again and again and callers keep posting netmail through
// msgform, then everything drains. Tarsier holds each node's busy flag
// while it writes the node's packet, so binkd never sends a packet that
// Tarsier is still continuing, and Tarsier never writes into one that binkd
// is sending or has just deleted: every netmail arrives exactly once, in
// undamaged packets.
TEST(BinkdOutbound, PollingWhileTarsierRunsDeliversEveryNetmailOnce) {
  const std::string binkd = binkdProgram();
  REQUIRE_TOOL(binkd);
  constexpr int kNetmails = 300;
  const std::vector<std::string> nodes = {"1:234/10", "1:234/11", "1:234/12"};

  ScratchBoard board;
  const std::string root = board.path();
  board.writeConfig({"SYSOP Jane Sysop", "MSGBASE MAINM.DEF", "EXPLETIVE Drat!", "ADDRESS 1:234/5", "FLAVOR OUT",
                     "OUTBOUND outb"});
  for (const char* directory : {"outb", "inbound-a", "inbound-b", "outb-b", "tossed"}) board.makeDirectory(directory);
  MessageBaseBuilder().lastRecord(kNetmails * 3 + 16).writeTo("MAINM.DEF");

  const int port = freePort();
  ASSERT_GT(port, 0);
  writeText("binkd-b.cfg", binkdConfig({.name = "Destinations", .sysop = "Bob Node", .logFile = root + "/binkd-b.log",
                                        .outbound = root + "/outb-b", .mainZone = 1, .addresses = nodes,
                                        .inbound = root + "/inbound-b", .listenPort = port, .nodes = {}}));
  std::vector<std::pair<std::string, int>> called;
  for (const std::string& node : nodes) called.emplace_back(node, port);
  writeText("binkd-a.cfg", binkdConfig({.name = "Tarsier board", .sysop = "Jane Sysop", .logFile = root + "/binkd-a.log",
                                        .outbound = root + "/outb", .mainZone = 1, .addresses = {"1:234/5"},
                                        .inbound = root + "/inbound-a", .listenPort = 0, .nodes = called}));
  BackgroundProcess destinations(binkd, {"-s", "binkd-b.cfg"}, root + "/binkd-b.console");
  ASSERT_TRUE(destinations.started());
  ASSERT_TRUE(waitForListening(destinations, "binkd-b.log"));
  ASSERT_TRUE(destinations.running()) << destinations.console();

  // The board's binkd polls every destination, again as soon as it is done.
  // The destinations' tosser keeps taking what arrives out of their inbound:
  // binkd gives a packet it sends again under the same name a name of its
  // own that depends on the packet's name, and the receiving binkd cannot
  // store an arrival whose name is taken.
  std::atomic<bool> polling{true};
  std::atomic<int> polls{0};
  int tossed = 0;
  auto toss = [&] {
    for (const std::string& file : filesUnder("inbound-b"))
      if (file.ends_with(".pkt")) fs::rename(file, "tossed/" + std::to_string(tossed++) + ".pkt");
  };
  std::thread tosser([&] {
    while (polling) {
      toss();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
  std::thread poller([&] {
    std::vector<std::string> arguments = {"-p"};
    for (const std::string& node : nodes) arguments.insert(arguments.end(), {"-P", node});
    arguments.push_back("binkd-a.cfg");
    while (polling) {
      BackgroundProcess poll(binkd, arguments, root + "/binkd-a.console");
      poll.waitForExit(std::chrono::seconds(30));
      ++polls;
    }
  });
  // Callers post their netmail one by one through msgform. msgform and
  // tarsier take the board lock: one that finds the other at work is
  // refused (status 4) and tries again.
  std::vector<std::string> tags;
  for (int i = 0; i < kNetmails; ++i) tags.push_back("B" + std::to_string(i));
  std::atomic<bool> posting{true};
  std::atomic<int> postFailures{0};
  std::thread poster([&] {
    for (int i = 0; i < kNetmails; ++i) {
      writeText("LETTER.TXT", "JOHN CALLER\r\n" + nodes[static_cast<size_t>(i) % nodes.size()] + "\r\nNetmail " +
                                  std::to_string(i) + ".\r\n" + tagLine(tags[static_cast<size_t>(i)]) + "\r\n");
      int status;
      while ((status = runTool({MSGFORM_BINARY, "/LTR:LETTER.TXT", "/MSG:MAINM.DEF", "/TO:BOB", "NODE"})) == 4) {}
      if (status != 0) ++postFailures;
    }
    posting = false;
  });
  // Tarsier from "cron", as often as it can; then until it leaves nothing.
  int runs = 0, runsWithNodesBusy = 0;
  std::vector<int> badStatuses;
  auto runTarsier = [&] {
    int status = runBinary({});
    ++runs;
    if (status == 3) ++runsWithNodesBusy;
    else if (status != 0 && status != 4) badStatuses.push_back(status);
    return status;
  };
  while (posting) runTarsier();
  poster.join();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (runTarsier() != 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // Drained once the outbound holds no packet and a whole poll came after.
  auto packetsWaiting = [&] {
    for (const std::string& file : filesUnder("outb"))
      if (file.ends_with(".OUT")) return true;
    return false;
  };
  waitUntil([&] { return !packetsWaiting(); }, std::chrono::seconds(30));
  int pollsSoFar = polls;
  waitUntil([&] { return polls >= pollsSoFar + 2; }, std::chrono::seconds(30));
  polling = false;
  poller.join();
  tosser.join();
  destinations.stop();

  const std::string logs = "board's binkd:\n" + readWholeFile("binkd-a.log") + "\ndestinations' binkd:\n" +
                           readWholeFile("binkd-b.log");
  EXPECT_EQ(postFailures, 0);
  EXPECT_EQ(badStatuses, std::vector<int>{});
  // No run met a failure: none was skipped and marked.
  EXPECT_EQ(readWholeFile("TARSIER.LOG").find("ERROR!"), std::string::npos) << readWholeFile("TARSIER.LOG");
  EXPECT_FALSE(packetsWaiting()) << logs;
  EXPECT_EQ(readWholeFile("binkd-b.log").find("error renaming"), std::string::npos) << logs;
  // Every packet that arrived reads whole; every netmail is in one of them once.
  std::map<std::string, int> arrived;
  std::vector<std::string> untagged;
  int packetsArrived = 0;
  toss();
  for (const std::string& file : filesUnder("tossed")) {
    ++packetsArrived;
    PacketView view = readPacketFile(file);
    EXPECT_TRUE(view.valid) << file << ": " << view.damage;
    for (const MessageView& message : view.messages) {
      bool tagged = false;
      for (const std::string& line : message.textLines)
        if (line.rfind("Tag ", 0) == 0) {
          ++arrived[line.substr(4)];
          tagged = true;
        }
      if (!tagged) untagged.push_back(message.text);
    }
  }
  EXPECT_EQ(untagged, std::vector<std::string>{});
  std::vector<std::string> notOnce;
  for (const std::string& tag : tags)
    if (arrived[tag] != 1) notOnce.push_back(tag + " x" + std::to_string(arrived[tag]));
  EXPECT_EQ(notOnce, std::vector<std::string>{}) << logs;
  std::cout << "binkd beside tarsier: " << kNetmails << " netmail, " << runs << " tarsier runs (" << runsWithNodesBusy
            << " left netmail of a busy node), " << polls << " polls, " << packetsArrived << " packets arrived\n";
}

// The other way round: netmail that a caller of another system wrote (a
// *.msg netmail area of CrashMail at 1:234/10), packed by CrashMail's SCAN
// into its outbound, as a plain packet or as a ZIP bundle, and sent by
// binkd over a loopback session into the board's inbound. tarsier-toss
// posts it; the caller of the board replies through the board's posting
// path; tarsier exports the reply to the sender's address; and CrashMail
// tosses it back into its netmail area.
TEST(BinkdInbound, NetmailFromCrashMailIsTossedAndTheReplyGoesBack) {
  REQUIRE_TOOL("crashmail");
  REQUIRE_TOOL("zip");
  const std::string binkd = binkdProgram();
  REQUIRE_TOOL(binkd);
  const std::string text = "Hello Jane,\rthis came from CrashMail.\r\xE9t\xE9 \xB0\xB1\r";

  for (bool bundled : {false, true}) {
    SCOPED_TRACE(bundled ? "in a ZIP bundle" : "as a plain packet");
    ScratchBoard board;
    const std::string root = board.path();
    board.writeConfig({"SYSOP Jane Sysop", "MSGBASE MAINM.DEF", "ADDRESS 1:234/5", "AKA1 2:280/1", "FLAVOR OUT",
                       "OUTBOUND outb", "INBOUND inbound"});
    for (const char* directory : {"outb", "inbound", "remote", "remote/netmail", "remote/bad", "remote/inbound",
                                  "remote/outbound", "remote/tmp", "remote/toss"})
      board.makeDirectory(directory);
    BoardMessage welcome;
    welcome.subject = "Welcome";
    MessageBaseBuilder().add(welcome).writeTo("MAINM.DEF");

    // The other system: CrashMail at 1:234/10 routing the board's mail
    // straight to it, and the caller's netmail in its area (1.msg is the
    // area's highwater mark, so messages start at 2.msg).
    const std::string remote = root + "/remote";
    writeText(remote + "/crashmail.prefs",
              crashMailPrefs({"Peter Point", remote, remote + "/inbound", remote + "/outbound", {"1:234/10"},
                              {"PACKER \"ZIP\" \"zip -j %a %f\" \"unzip -j %a\" \"PK\"",
                               "NODE 1:234/5 \"ZIP\" \"\"" + std::string(bundled ? " PACKNETMAIL" : ""),
                               "ROUTE \"1:234/5.*\" \"1:234/5.0\" 1:234/10"},
                              {}}));
    writeText(remote + "/netmail/2.msg", storedMessageBytes("Peter Point", "Jane Sysop", "Meeting on Friday", text, {1, 234, 10, 0}, {1, 234, 5, 0}));
    std::string output;
    ASSERT_EQ(runTool({"crashmail", "SETTINGS", remote + "/crashmail.prefs", "SCAN"}, &output), 0) << output;
    ASSERT_FALSE(filesUnder(remote + "/outbound").empty()) << output << readWholeFile(remote + "/crashmail.log");

    // The board's binkd listens; the other system's binkd polls it.
    const int port = freePort();
    ASSERT_GT(port, 0);
    writeText("binkd-board.cfg", binkdConfig({.name = "Tarsier board", .sysop = "Jane Sysop",
                                              .logFile = root + "/binkd-board.log", .outbound = root + "/outb",
                                              .mainZone = 1, .addresses = {"1:234/5", "2:280/1"},
                                              .inbound = root + "/inbound", .listenPort = port, .nodes = {}}));
    writeText("binkd-remote.cfg", binkdConfig({.name = "Other system", .sysop = "Peter Point",
                                               .logFile = root + "/binkd-remote.log",
                                               .outbound = remote + "/outbound", .mainZone = 1,
                                               .addresses = {"1:234/10"}, .inbound = remote + "/inbound",
                                               .listenPort = 0, .nodes = {{"1:234/5", port}}}));
    BackgroundProcess listener(binkd, {"-s", "binkd-board.cfg"}, root + "/binkd-board.console");
    ASSERT_TRUE(listener.started());
    ASSERT_TRUE(waitForListening(listener, "binkd-board.log"));
    BackgroundProcess poll(binkd, {"-p", "-P", "1:234/5", "binkd-remote.cfg"}, root + "/binkd-remote.console");
    ASSERT_TRUE(poll.started());
    std::optional<int> pollStatus = poll.waitForExit(std::chrono::seconds(30));
    ASSERT_TRUE(pollStatus.has_value()) << poll.console();
    const std::regex arrived(bundled ? R"(.*/[0-9a-f]{8}\.su[0-9])" : R"(.*/[0-9a-f]{8}\.pkt)");
    ASSERT_TRUE(waitUntil([&] {
      std::vector<std::string> files = filesUnder("inbound");
      return files.size() == 1 && std::regex_match(files[0], arrived);
    }, std::chrono::seconds(10))) << readWholeFile("binkd-board.log") << readWholeFile("binkd-remote.log");
    listener.stop();

    // The toss, by the program as a sysop runs it.
    std::string tossOutput;
    ASSERT_EQ(runTool({TARSIER_TOSS_BINARY}, &tossOutput), 0) << tossOutput;
    std::vector<StoredBoardMessage> messages = boardMessages(board.readFile("MAINM.DEF"));
    ASSERT_EQ(messages.size(), 2u) << board.readFile("TARSIER.LOG");
    const StoredBoardMessage& tossed = messages[1];
    EXPECT_EQ(tossed.fromName, "PETER POINT");
    EXPECT_EQ(tossed.toName, "JANE SYSOP");
    EXPECT_EQ(tossed.status, "*");
    EXPECT_EQ(tossed.subject, "1:234/10*");
    EXPECT_EQ(tossed.lines, (std::vector<std::string>{"Subject: Meeting on Friday", "Hello Jane,",
                                                      "this came from CrashMail.", "\xE9t\xE9 \xB0\xB1"}));
    EXPECT_TRUE(filesUnder("inbound").empty()) << board.readFile("TARSIER.LOG");

    // The reply, posted the way the board posts a caller's message (to the
    // writer, the subject kept), exported by tarsier to the sender.
    writeText("REPLY.TXT", "Jane Sysop\r\n" + tossed.subject + "\r\nThanks, Peter.\r\nSee you.\r\n");
    postLetter(parseMsgformArguments({"/LTR:REPLY.TXT", "/MSG:MAINM.DEF", "/PRI", "/TO:" + tossed.fromName}),
               localPostingTime());
    ASSERT_EQ(runBinary({}, &output), 0) << output;
    ASSERT_EQ(filesUnder("outb"), std::vector<std::string>{"outb/00EA000A.OUT"}) << board.readFile("TARSIER.LOG");

    // CrashMail tosses the reply into the netmail area it came from.
    fs::copy_file("outb/00EA000A.OUT", remote + "/toss/00000001.pkt");
    ASSERT_EQ(runTool({"crashmail", "SETTINGS", remote + "/crashmail.prefs", "TOSSDIR", remote + "/toss"}, &output), 0)
        << output;
    std::vector<StoredMessage> area = readMessageArea(remote + "/netmail");
    ASSERT_EQ(area.size(), 2u) << output << readWholeFile(remote + "/crashmail.log");
    const StoredMessage& reply = area[1];
    EXPECT_EQ(reply.fromName, "Jane Sysop");
    EXPECT_EQ(reply.toName, "Peter Point");
    EXPECT_EQ((Address{reply.origZone, reply.origNet, reply.origNode, reply.origPoint}), (Address{1, 234, 5, 0}));
    EXPECT_EQ((Address{reply.destZone, reply.destNet, reply.destNode, reply.destPoint}), (Address{1, 234, 10, 0}));
    std::vector<std::string> lines = reply.lines();
    ASSERT_GE(lines.size(), 2u) << reply.text;
    EXPECT_EQ(lines[0], "Thanks, Peter.");
    EXPECT_EQ(lines[1], "See you.");
    EXPECT_TRUE(readMessageArea(remote + "/bad").empty());
  }
}

namespace {

// The echo TARSIER.CHAT between the board and its uplink: the board's
// conference CHAT (CHATM.DEF) and the uplink's *.msg area.
constexpr char kEchoTag[] = "TARSIER.CHAT";
constexpr char kConferenceFile[] = "CHATM.DEF";
constexpr char kBoardOrigin[] = "The Tarsier Test Board";

// What a caller of the uplink wrote in its area, as the editor left it for
// CrashMail to send: MSGID, text, tear and origin lines.
const std::vector<std::string> kUplinkLines = {"Hello everyone in the echo,", "this was written at the uplink.",
                                               "--- Uplink Editor 1.0", " * Origin: The Uplink Board (1:234/10)"};
const std::string kReplyLine = "Hello Peter, the board's caller answers in the echo.";

std::string lineStarting(const std::vector<std::string>& lines, const std::string& start) {
  for (const std::string& line : lines)
    if (line.rfind(start, 0) == 0) return line;
  return "";
}

}  // namespace

// Echomail both ways between the board at 1:234/5 and its uplink, CrashMail
// at 1:234/10 carrying TARSIER.CHAT in a *.msg area; the uplink's binkd
// answers calls and the board's binkd polls it over 127.0.0.1, as a board
// calls its hub. A message written in the uplink's area, packed by
// CrashMail's SCAN, reaches the board's inbound, and tarsier-toss posts it
// into the conference as the public message to All a caller reads. A
// caller's reply in the conference goes out with tarsier on the next call,
// and CrashMail tosses it into its area with SEEN-BY and PATH. Each message
// is in each area once: the same packet tossed again, another export and
// another SCAN add nothing, and neither side sends back what it tossed.
TEST(BinkdEchomail, EchoFromTheUplinkIsPostedInTheConferenceAndTheCallersReplyGoesBack) {
  REQUIRE_TOOL("crashmail");
  const std::string binkd = binkdProgram();
  REQUIRE_TOOL(binkd);

  ScratchBoard board;
  const std::string root = board.path();
  board.writeConfig({"SYSOP Jane Sysop", "MSGBASE MAINM.DEF", "ADDRESS 1:234/5", "FLAVOR OUT", "OUTBOUND outb",
                     "INBOUND inbound", std::string("AREA1 ") + kEchoTag + " " + kConferenceFile + " 1:234/10",
                     std::string("ORIGIN ") + kBoardOrigin});
  for (const char* directory : {"outb", "inbound", "arrived"}) board.makeDirectory(directory);
  BoardMessage welcome;
  welcome.subject = "Welcome";
  MessageBaseBuilder().add(welcome).writeTo("MAINM.DEF");
  const std::string mainAsWritten = board.readFile("MAINM.DEF");
  MessageBaseBuilder().writeTo(kConferenceFile);
  std::string output;
  ASSERT_EQ(runBinary({}, &output), 0) << output;
  ASSERT_EQ(board.readFile("TARSIER.ECH"), std::string(kEchoTag) + " 1:234/10 0\r\n");

  // The uplink knows the board, without a packet password, as the link of
  // its area, and checks that packets are addressed to it.
  CrashMail uplink("uplink", {"1:234/10"}, PacketChecks::kDestination, {{"1:234/5", ""}}, {},
                   {{kEchoTag, {"1:234/5"}}});
  std::string written = "\x01MSGID: 1:234/10 2f0c1d01\r";
  for (const std::string& line : kUplinkLines) written += line + "\r";
  writeText(uplink.areaDirectory(kEchoTag) + "/2.msg",
            storedMessageBytes("Peter Point", "All", "Echoes over binkd", written, {1, 234, 10, 0}, {1, 234, 10, 0},
                               kStoredLocal));
  ASSERT_EQ(uplink.scan(&output), 0) << output;
  ASSERT_FALSE(filesUnder(uplink.outboundDirectory()).empty()) << output << uplink.log();

  const int port = freePort();
  ASSERT_GT(port, 0);
  writeText("binkd-uplink.cfg", binkdConfig({.name = "Uplink", .sysop = "Hub Sysop",
                                             .logFile = root + "/binkd-uplink.log",
                                             .outbound = uplink.outboundDirectory(), .mainZone = 1,
                                             .addresses = {"1:234/10"}, .inbound = uplink.inboundDirectory(),
                                             .listenPort = port, .nodes = {{"1:234/5", 0}}}));
  writeText("binkd-board.cfg", binkdConfig({.name = "Tarsier board", .sysop = "Jane Sysop",
                                            .logFile = root + "/binkd-board.log", .outbound = root + "/outb",
                                            .mainZone = 1, .addresses = {"1:234/5"}, .inbound = root + "/inbound",
                                            .listenPort = 0, .nodes = {{"1:234/10", port}}}));
  auto logs = [&] {
    return "board's binkd:\n" + readWholeFile("binkd-board.log") + "\nuplink's binkd:\n" +
           readWholeFile("binkd-uplink.log");
  };
  BackgroundProcess hub(binkd, {"-s", "binkd-uplink.cfg"}, root + "/binkd-uplink.console");
  ASSERT_TRUE(hub.started());
  ASSERT_TRUE(waitForListening(hub, "binkd-uplink.log"));
  ASSERT_TRUE(hub.running()) << hub.console();
  // The board calls the uplink once: what each side has for the other goes
  // in the one session.
  auto call = [&] {
    BackgroundProcess poll(binkd, {"-p", "-P", "1:234/10", "binkd-board.cfg"}, root + "/binkd-board.console");
    ASSERT_TRUE(poll.started());
    std::optional<int> status = poll.waitForExit(std::chrono::seconds(30));
    ASSERT_TRUE(status.has_value()) << "the call did not end within 30 seconds\n" << poll.console();
    EXPECT_EQ(*status, 0) << poll.console();
  };

  // The first call brings the uplink's packet into the board's inbound.
  call();
  std::vector<std::string> arrived = receivedPackets("inbound", 1);
  ASSERT_EQ(arrived.size(), 1u) << logs();
  EXPECT_EQ(filesUnder("inbound"), arrived) << logs();
  EXPECT_TRUE(filesUnder(uplink.outboundDirectory()).empty()) << logs();
  fs::copy_file(arrived.front(), "arrived/copy.pkt");

  // tarsier-toss posts the echomail into the conference, as the public
  // message to All a caller reads: from its writer, its subject, its text
  // with the tear and origin lines, without AREA, kludges, SEEN-BY and
  // PATH; the export mark keeps it from going out again. Nothing is posted
  // as netmail, and the packet is gone from the inbound.
  ASSERT_EQ(runTool({TARSIER_TOSS_BINARY}, &output), 0) << output;
  const std::string tossLog = board.readFile("TARSIER.LOG");
  std::vector<StoredBoardMessage> conference = boardMessages(board.readFile(kConferenceFile));
  ASSERT_EQ(conference.size(), 1u) << tossLog;
  const StoredBoardMessage& tossed = conference.front();
  EXPECT_EQ(tossed.status, " ");
  EXPECT_EQ(tossed.number, "1");
  EXPECT_EQ(tossed.fromName, "PETER POINT");
  EXPECT_EQ(tossed.toName, "ALL");
  EXPECT_EQ(tossed.subject, "Echoes over binkd*");
  EXPECT_EQ(tossed.lines, kUplinkLines);
  ASSERT_EQ(tossed.time.size(), 8u);
  EXPECT_EQ(tossed.time[5], '.') << "the export mark";
  // When it was written: the packet's date, as the uplink's message has it.
  EXPECT_EQ(tossed.date, "05-07-93");
  EXPECT_EQ(board.readFile("MAINM.DEF"), mainAsWritten);
  EXPECT_TRUE(filesUnder("inbound").empty()) << tossLog;

  // What came from the uplink does not go back to it.
  ASSERT_EQ(runBinary({}, &output), 0) << output;
  EXPECT_TRUE(filesUnder("outb").empty()) << board.readFile("TARSIER.LOG");

  // A caller reads it and replies in the conference, as the board posts a
  // reply: public, to the writer, the subject replied to after "(R)" as
  // its header holds it. tarsier sends the reply, and it alone.
  NewMessage reply{.fromName = "JOHN CALLER", .toName = tossed.fromName, .subject = "(R)" + tossed.subject,
                   .textLines = {kReplyLine, "Bye."}, .when = localPostingTime(), .privateMessage = false,
                   .exportMark = false};
  std::unique_ptr<MessageFile> file = MessageFile::open(kConferenceFile);
  file->append(reply);
  file->close();
  ASSERT_EQ(runBinary({}, &output), 0) << output;
  ASSERT_EQ(filesUnder("outb"), std::vector<std::string>{"outb/00EA000A.OUT"}) << board.readFile("TARSIER.LOG");
  EXPECT_EQ(board.readFile("TARSIER.ECH"), std::string(kEchoTag) + " 1:234/10 2\r\n");
  const std::string sent = board.readFile("outb/00EA000A.OUT");
  ASSERT_EQ(readPacket(sent).messages.size(), 1u);

  // The next call takes it to the uplink, byte for byte.
  call();
  std::vector<std::string> delivered = receivedPackets(uplink.inboundDirectory(), 1);
  ASSERT_EQ(delivered.size(), 1u) << logs();
  EXPECT_EQ(readWholeFile(delivered.front()), sent) << logs();
  EXPECT_TRUE(filesUnder("outb").empty()) << logs();
  EXPECT_TRUE(filesUnder("inbound").empty()) << logs();
  hub.stop();

  // CrashMail tosses it into its area after the message it answers: from
  // the caller to the writer, the subject in FidoNet's form (Re: and the
  // subject answered, where the board wrote (R) and its own), the text,
  // Tarsier's tear line and the board's origin, SEEN-BY with the board and
  // the uplink, PATH through the board to the uplink, the board's MSGID.
  // SEEN-BY names the board, so the uplink sends it nowhere.
  ASSERT_EQ(uplink.tossInbound(&output), 0) << output;
  std::vector<StoredMessage> area = readMessageArea(uplink.areaDirectory(kEchoTag));
  ASSERT_EQ(area.size(), 2u) << output << uplink.log();
  const StoredMessage& got = area[1];
  EXPECT_EQ(got.fromName, "John Caller");
  EXPECT_EQ(got.toName, "Peter Point");
  EXPECT_EQ(got.subject, "Re: Echoes over binkd");
  const std::vector<std::string> lines = got.lines();
  ASSERT_GE(lines.size(), 2u) << got.text;
  EXPECT_EQ(lines[0], kReplyLine);
  EXPECT_EQ(lines[1], "Bye.");
  EXPECT_NE(lineStarting(lines, "---Tarsier "), "") << got.text;
  EXPECT_EQ(lineStarting(lines, " * Origin: "), std::string(" * Origin: ") + kBoardOrigin + " (1:234/5)") << got.text;
  EXPECT_EQ(lineStarting(lines, "SEEN-BY:"), "SEEN-BY: 234/5 10") << got.text;
  EXPECT_EQ(lineStarting(lines, kUplinkLines.front()), "") << "the message replied to came back";
  const std::vector<std::string> kludges = got.kludges();
  EXPECT_EQ(lineStarting(kludges, "PATH:"), "PATH: 234/5 10") << got.text;
  EXPECT_TRUE(std::regex_match(lineStarting(kludges, "MSGID:"), std::regex("MSGID: 1:234/5 [0-9a-fA-F]{8}")))
      << got.text;
  EXPECT_TRUE(uplink.badArea().empty()) << uplink.log();
  EXPECT_EQ(uplink.leftovers(), std::vector<std::string>{}) << uplink.log();

  // Once only. The same packet arriving again is a dupe, and the
  // conference stays as it was; the next export has nothing for the
  // uplink; the uplink's next SCAN has nothing for the board.
  const std::string conferenceAsWritten = board.readFile(kConferenceFile);
  fs::copy_file("arrived/copy.pkt", "inbound/" + fs::path(arrived.front()).filename().string());
  ASSERT_EQ(runTool({TARSIER_TOSS_BINARY}, &output), 0) << output;
  EXPECT_EQ(board.readFile(kConferenceFile), conferenceAsWritten) << board.readFile("TARSIER.LOG");
  EXPECT_NE(board.readFile("TARSIER.LOG").find("Posted 0, duplicates 1,"), std::string::npos)
      << board.readFile("TARSIER.LOG");
  EXPECT_EQ(board.readFile("MAINM.DEF"), mainAsWritten);
  EXPECT_TRUE(filesUnder("inbound").empty()) << board.readFile("TARSIER.LOG");
  ASSERT_EQ(runBinary({}, &output), 0) << output;
  EXPECT_TRUE(filesUnder("outb").empty()) << board.readFile("TARSIER.LOG");
  ASSERT_EQ(uplink.scan(&output), 0) << output;
  EXPECT_TRUE(filesUnder(uplink.outboundDirectory()).empty()) << output << uplink.log();
  EXPECT_EQ(readMessageArea(uplink.areaDirectory(kEchoTag)).size(), 2u);
}

#else
#include <gtest/gtest.h>

// Two binkd processes talking over sockets, started and stopped by process
// id: a Linux test of Linux programs.
TEST(BinkdOutbound, PacketsSentByBinkdTossIntact) {
  GTEST_SKIP() << "needs Linux: binkd and CrashMail are Linux programs here";
}
TEST(BinkdOutbound, PollingWhileTarsierRunsDeliversEveryNetmailOnce) {
  GTEST_SKIP() << "needs Linux: binkd and msgform's callers run beside tarsier as Linux processes";
}
TEST(BinkdInbound, NetmailFromCrashMailIsTossedAndTheReplyGoesBack) {
  GTEST_SKIP() << "needs Linux: binkd and CrashMail are Linux programs here";
}
TEST(BinkdEchomail, EchoFromTheUplinkIsPostedInTheConferenceAndTheCallersReplyGoesBack) {
  GTEST_SKIP() << "needs Linux: binkd and CrashMail are Linux programs here";
}
#endif
