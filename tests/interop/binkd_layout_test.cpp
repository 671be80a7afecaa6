// The layout the README sets up with Debian's binkd, with the permissions it
// documents, and the packaged binkd example (packaging/examples/binkd.cfg)
// as the board's binkd configuration, its paths moved into a scratch tree.
// Debian runs binkd as its own user ftn; the board runs as its user bbs,
// who is also in the group ftn. Both make their files with umask 0002
// (Tarsier's units, and the binkd drop-in binkd-tarsier.conf), in
// directories of the group ftn with the setgid bit:
//
//   spool/out, spool/in   ftn:ftn 2775   (/var/spool/ftn/out, /var/spool/ftn/in)
//   board                 bbs:ftn 2775   (/srv/bbs), its files group-writable
//
// The test runs as root (as CI does) and takes both users' ids for the
// programs; without root it is skipped.
#ifndef _WIN32
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "common/version.h"
#include "support/binkd.h"
#include "support/board.h"
#include "support/checks.h"
#include "support/inbound_packets.h"
#include "support/process.h"
#include "support/tools.h"

namespace fs = std::filesystem;

namespace {

// binkd's user and group (ftn on Debian) and the board's user, ids that no
// other file of the machine is likely to have.
constexpr gid_t kMailerGroup = 64710;
constexpr uid_t kMailerUser = 64710;
constexpr uid_t kBoardUser = 64711;
const ProcessIdentity kMailer{kMailerUser, kMailerGroup, {kMailerGroup}, 02};
const ProcessIdentity kBoard{kBoardUser, kBoardUser, {kBoardUser, kMailerGroup}, 02};

void writeText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// A directory as the README makes it: owner, the group ftn, rwxrwsr-x.
void makeSharedDirectory(const std::string& path, uid_t owner) {
  fs::create_directories(path);
  ASSERT_EQ(chown(path.c_str(), owner, kMailerGroup), 0) << path;
  ASSERT_EQ(chmod(path.c_str(), 02775), 0) << path;
}

// The packaged example with the scratch tree's paths, the board's binkd
// listening on 127.0.0.1 at port, and the one node it talks to, the other
// system at peerPort. Everything else, the hook above all, as shipped.
std::string boardBinkdConfig(const std::string& root, int port, int peerPort) {
  std::string text = readWholeFile(std::string(TARSIER_PACKAGING_EXAMPLES) + "/binkd.cfg");
  auto replaceAll = [&](const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
      text.replace(at, from.size(), to);
  };
  replaceAll("/var/log/binkd/binkd", root + "/log/binkd.log");
  replaceAll("/var/spool/ftn", root + "/spool");
  replaceAll("/srv/bbs", root + "/board");
  replaceAll("exec tarsier-toss ", std::string("exec ") + TARSIER_TOSS_BINARY + " ");
  replaceAll("iport 24554", "iport " + std::to_string(port));
  replaceAll("listen 192.0.2.5", "listen 127.0.0.1");
  text = std::regex_replace(text, std::regex("\nnode [^\n]*"), "");
  return text + "node 1:234/10@fidonet 127.0.0.1:" + std::to_string(peerPort) + " -\nmaxclients 1\ntimeout 20s\n";
}

// The netmail packets binkd stored in a directory (xxxxxxxx.pkt).
std::vector<std::string> packetsIn(const std::string& directory) {
  const std::regex packetName(R"([0-9a-f]{8}\.pkt)");
  std::vector<std::string> packets;
  for (const fs::directory_entry& entry : fs::directory_iterator(directory))
    if (std::regex_match(entry.path().filename().string(), packetName)) packets.push_back(entry.path().string());
  return packets;
}

// True while another process holds the board lock TARSIER.LCK in directory.
bool boardLockTaken(const std::string& directory) {
  const int fd = open((directory + "/TARSIER.LCK").c_str(), O_RDONLY);
  if (fd < 0) return false;
  const bool taken = flock(fd, LOCK_EX | LOCK_NB) != 0;
  close(fd);
  return taken;
}

// Runs a program as the identity in the board directory; its exit status
// (nullopt when it did not end within a minute) and console.
std::optional<int> runAs(const ProcessIdentity& identity, const std::string& program,
                         const std::vector<std::string>& arguments, const std::string& consoleFile) {
  BackgroundProcess process(program, arguments, consoleFile, {}, identity);
  return process.waitForExit(std::chrono::seconds(60));
}

}  // namespace

// Netmail both ways through binkd run as its own user: the board's export
// (as the board's user) goes out in a call binkd makes, and what the other
// system sends comes in; then the other system calls the board at the
// address it listens on, and binkd's hook tosses the arrival into the
// message base, as binkd's user. A first arrival that the hook's toss must
// leave (an export holds the board's run lock) is tossed by the board's
// user afterwards, as tarsier-toss@BOARD.timer does.
TEST(BinkdLayout, BinkdAsItsOwnUserSendsTheBoardsPacketsAndItsHookTossesWhatArrives) {
  const std::string binkd = binkdProgram();
  REQUIRE_TOOL(binkd);
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to run binkd and the board as two other users";

  ScratchBoard scratch;
  const std::string root = scratch.path();
  ASSERT_EQ(chmod(root.c_str(), 0755), 0);
  makeSharedDirectory(root + "/board", kBoardUser);
  makeSharedDirectory(root + "/spool", kMailerUser);
  makeSharedDirectory(root + "/spool/out", kMailerUser);
  makeSharedDirectory(root + "/spool/in", kMailerUser);
  makeSharedDirectory(root + "/log", kMailerUser);
  for (const char* directory : {"peer", "peer/out", "peer/in"}) fs::create_directories(root + "/" + directory);

  // The board: its netmail to the other system, 1:234/10, and the files
  // the sysop had before, group-writable.
  const std::string board = root + "/board";
  fs::current_path(board);  // the board's programs run in the board directory
  writeText(board + "/TARSIER.CFG", "SYSOP Jane Sysop\r\nMSGBASE MAINM.DEF\r\nADDRESS 1:234/5\r\nAKA1 2:280/1\r\n"
                                    "FLAVOR OUT\r\nOUTBOUND " + root + "/spool/out\r\nINBOUND " + root + "/spool/in\r\n");
  MessageBaseBuilder()
      .add(netmail(" ", "JOHN CALLER", "BOB NODE", "1:234/10", "05-07-93", "09:05:00", {"Out through binkd."}))
      .writeTo(board + "/MAINM.DEF");
  for (const char* file : {"TARSIER.CFG", "MAINM.DEF"}) {
    const std::string path = board + "/" + file;
    ASSERT_EQ(chown(path.c_str(), kBoardUser, kMailerGroup), 0);
    ASSERT_EQ(chmod(path.c_str(), 0664), 0);
  }
  ASSERT_EQ(runAs(kBoard, TARSIER_BINARY, {}, root + "/export.console").value_or(-2), 0)
      << readWholeFile(root + "/export.console");
  ASSERT_TRUE(fs::exists(root + "/spool/out/00EA000A.OUT")) << readWholeFile(board + "/TARSIER.LOG");
  const std::string sent = readWholeFile(root + "/spool/out/00EA000A.OUT");

  // The other system at 1:234/10, as root, with a netmail for the board for
  // each of the two sessions.
  const int port = freePort();
  int peerPort = freePort();
  while (peerPort == port) peerPort = freePort();
  ASSERT_GT(port, 0);
  ASSERT_GT(peerPort, 0);
  writeText(root + "/peer.cfg", binkdConfig({.name = "Other system", .sysop = "Peter Point",
                                             .logFile = root + "/peer.log", .outbound = root + "/peer/out",
                                             .mainZone = 1, .addresses = {"1:234/10"}, .inbound = root + "/peer/in",
                                             .listenPort = peerPort, .nodes = {{"1:234/5", port}}}));
  auto queueForBoard = [&](int serial) {
    writeText(root + "/peer/out/00ea0005.out", packetBytes({.messages = {netmailTo("Jane Sysop", serial)}}));
  };
  writeText(root + "/binkd.cfg", boardBinkdConfig(root, port, peerPort));
  auto logs = [&] {
    return "board's binkd:\n" + readWholeFile(root + "/log/binkd.log") + "\nother system's binkd:\n" +
           readWholeFile(root + "/peer.log") + "\nboard's log:\n" + readWholeFile(board + "/TARSIER.LOG");
  };

  // Session 1: the board's binkd calls the other system while an export
  // holds the board's run lock. binkd makes its flags in the outbound,
  // sends the board's packet and deletes it, and stores the arrival in the
  // inbound; its hook's toss finds the board busy and leaves it.
  queueForBoard(1);
  BackgroundProcess holder(BOARD_LOCK_HOLDER, {}, root + "/holder.console", {}, kBoard);
  {
    BackgroundProcess peer(binkd, {"-s", root + "/peer.cfg"}, root + "/peer.console");
    ASSERT_TRUE(waitUntil([&] { return readWholeFile(root + "/peer.log").find("listen on 127.0.0.1:") !=
                                       std::string::npos; }, std::chrono::seconds(10))) << peer.console();
    ASSERT_TRUE(waitUntil([&] { return boardLockTaken(board); }, std::chrono::seconds(10))) << holder.console();
    BackgroundProcess poll(binkd, {"-p", "-P", "1:234/10", root + "/binkd.cfg"}, root + "/poll.console", {},
                           kMailer);
    ASSERT_EQ(poll.waitForExit(std::chrono::seconds(60)).value_or(-2), 0) << poll.console() << logs();
  }
  holder.stop();
  EXPECT_EQ(readWholeFile(root + "/log/binkd.log").find("Permission denied"), std::string::npos) << logs();
  ASSERT_EQ(packetsIn(root + "/peer/in").size(), 1u) << logs();
  EXPECT_EQ(readWholeFile(packetsIn(root + "/peer/in")[0]), sent);
  EXPECT_FALSE(fs::exists(root + "/spool/out/00EA000A.OUT")) << logs();
  EXPECT_NE(readWholeFile(board + "/TARSIER.LOG").find("Tarsier-toss (" TARSIER_VERSION ") Not run"), std::string::npos) << logs();
  ASSERT_EQ(packetsIn(root + "/spool/in").size(), 1u) << logs();

  // The board's user tosses what binkd's user stored, and deletes it.
  ASSERT_EQ(runAs(kBoard, TARSIER_TOSS_BINARY, {}, root + "/toss.console").value_or(-2), 0)
      << readWholeFile(root + "/toss.console") << logs();
  EXPECT_TRUE(packetsIn(root + "/spool/in").empty()) << logs();
  ASSERT_EQ(boardMessages(readWholeFile(board + "/MAINM.DEF")).size(), 2u) << logs();

  // Session 2: the other system calls the board at the address and port
  // its binkd listens on; the hook tosses the arrival, as binkd's user.
  queueForBoard(2);
  BackgroundProcess listener(binkd, {"-s", root + "/binkd.cfg"}, root + "/listener.console", {}, kMailer);
  ASSERT_TRUE(waitUntil([&] { return readWholeFile(root + "/log/binkd.log").find(
                                         "listen on 127.0.0.1:" + std::to_string(port)) != std::string::npos; },
                        std::chrono::seconds(10))) << listener.console() << logs();
  BackgroundProcess call(binkd, {"-p", "-P", "1:234/5", root + "/peer.cfg"}, root + "/call.console");
  ASSERT_EQ(call.waitForExit(std::chrono::seconds(60)).value_or(-2), 0) << call.console() << logs();
  std::vector<StoredBoardMessage> messages;
  EXPECT_TRUE(waitUntil([&] {
    messages = boardMessages(readWholeFile(board + "/MAINM.DEF"));
    return messages.size() == 3 && packetsIn(root + "/spool/in").empty();
  }, std::chrono::seconds(60))) << logs();
  listener.stop();
  ASSERT_EQ(messages.size(), 3u) << logs();
  for (size_t i = 1; i < messages.size(); ++i) {
    EXPECT_EQ(messages[i].toName, "JANE SYSOP");
    EXPECT_EQ(messages[i].subject, "1:234/10*");
  }
  EXPECT_EQ(readWholeFile(root + "/log/binkd.log").find("Permission denied"), std::string::npos) << logs();

  // The board's user goes on with the files binkd's toss made or wrote.
  ASSERT_EQ(runAs(kBoard, TARSIER_BINARY, {}, root + "/export2.console").value_or(-2), 0)
      << readWholeFile(root + "/export2.console") << logs();
}

#else
#include <gtest/gtest.h>

TEST(BinkdLayout, BinkdAsItsOwnUserSendsTheBoardsPacketsAndItsHookTossesWhatArrives) {
  GTEST_SKIP() << "needs Linux: binkd and the board run as two Linux users";
}
#endif
