// The packet file of a message: its name and place in the outbound, its
// header, the create and append paths, and a failed write leaving the
// packet as it was.
#include "config/configuration.h"
#include "scan/header_scan.h"
#include "packet/packet_file.h"
#include "packet/msgid_serials.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <cerrno>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "address/route_choice.h"
#include "board/board_lock.h"
#include "common/child_process.h"
#include "common/error_number.h"
#include "common/failure.h"
#include "common/program_state.h"
#include "common/version.h"
#include "console/activity_log.h"
#include "console/console.h"
#include "packet/batch_recovery.h"
#include "scan/message_base.h"
#include "packet/export_batch.h"
#include "outbound/busy_flags.h"
#include "runner/killed_run_files.h"
#include "packet/message_setup.h"
#include "pktformat/packet_layout.h"
#include "run/exit_status.h"
#include "support/board.h"
#include "support/export_run.h"
#include "support/faulty_file_system.h"

namespace {

using namespace std::string_literals;

TEST(ZoneSuffix, UpperCaseHexPaddedToThreeDigits) {
  const struct {
    int16_t zone;
    const char* suffix;
  } kCases[] = {{1, "001"},    {2, "002"},     {15, "00F"},     {46, "02E"},    {255, "0FF"},
                {300, "12C"},  {4096, "1000"}, {0, "000"},      {-1, "FFFF"},   {-32768, "8000"}};
  for (const auto& c : kCases) EXPECT_EQ(zoneSuffix(c.zone), c.suffix) << c.zone;
}

TEST(PacketFileName, MainZoneInOutboundOtherZonesInZoneDirectories) {
  const struct {
    std::string destination;
    std::string flavor;
    std::string name;
  } kCases[] = {
      {"1:280/1", "OUT", "OUT/01180001.OUT"},
      {"2:280/1", "OUT", "OUT.002/01180001.OUT"},
      {"46:1/32767", "OUT", "OUT.02E/00017FFF.OUT"},
      {"1:234/56.7", "cut", "OUT/00EA0038.cut"},  // the flavor exactly as configured
      {"4096:0/0", "Hld", "OUT.1000/00000000.Hld"},
      {"0:280/1", "OUT", "OUT.000/01180001.OUT"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.destination);
    setUpBoardSettings();
    settings.flavor = c.flavor;
    TestMessage message;
    message.destination = c.destination;
    message.origin = "3:10/1";  // an AKA's zone never decides the directory
    setUpMessage(message);
    EXPECT_EQ(packetFileName(), nativePath(c.name));
  }
}

// 1:234/5 to 1:280/7, 05-07-93 12:34:56: the header, then the packed
// message, then the terminator.
const std::string kPlainHeader = bytes({0x05, 0x00,    // origin node 5
                                        0x07, 0x00,    // destination node 7
                                        0x5D, 0x00,    // year 93
                                        0x05, 0x00,    // month 5
                                        0x07, 0x00,    // day 7
                                        0x0C, 0x00,    // hour 12
                                        0x22, 0x00,    // minute 34
                                        0x38, 0x00,    // second 56
                                        0x00, 0x00,    // baud
                                        0x02, 0x00,    // packet type 2
                                        0xEA, 0x00,    // origin net 234
                                        0x18, 0x01,    // destination net 280
                                        0xD2, 0x00}) + // product code, serial number
                                 zeros(8) +            // password
                                 bytes({0x01, 0x00,    // origin zone 1
                                        0x01, 0x00}) + // destination zone 1
                                 zeros(20);

const std::string kPlainMessage =
    bytes({0x02, 0x00, 0x05, 0x00, 0x07, 0x00, 0xEA, 0x00, 0x18, 0x01, 0x00, 0x00, 0x00, 0x00}) +
    "07 MAY 93  12:34:56"s + zeros(1) + "Jane Sysop"s + zeros(1) + "John Caller"s + zeros(1) + "Netmail"s +
    zeros(1) + "\x01MSGID: 1:234/5 368CC0F0\r"s + "\x01" "CHRS: CP437 2\r"s + "Hello there.\r"s + "---Tarsier "s + TARSIER_SHORT_VERSION + zeros(1);

constexpr const char* kPlainPacket = "OUT/01180007.OUT";

// A board directory with OUT, the settings of a board at 1:234/5, the
// board lock held, an open activity log and a message base for the batch's
// marks, for driving writeNetmailPacket directly.
class PacketFile : public ::testing::Test {
 protected:
  void SetUp() override {
    console.reset();
    activityLog.reset();
    resetExportBatch();
    setUpBoardSettings();
    board.makeDirectory("OUT");
    ASSERT_TRUE(takeBoardLock());
    activityLog.open();
    MessageBaseBuilder().add(BoardMessage{}).writeTo(kBaseName);
    settings.msgBase = kBaseName;
    openMessageBase();
  }
  void TearDown() override {
    setFileSystem(nullptr);
    closeBatchFiles();
    resetExportBatch();
    fileSlots = {};
    releaseAllNodeFlags();
    releaseBoardLock();
  }

  // The message written as the export loop would, each as in a run of its
  // own: into the batch, its mark, the batch's end. After a failure the
  // batch's files are closed and the next message starts as a new run
  // does, finishing what the failed batch left. Returns the failure's
  // number, 0 when none; failed tells when it came.
  // Each write gives its MSGID as the first of a board, from its time alone,
  // so that expected packets can be spelled out (serials: message_date_test).
  int write(const TestMessage& message = {}) {
    closeBatchFiles();
    resetExportBatch();
    setUpMessage(message);
    messageHeader.recordCount = "2";
    runState.headerRecord = 3;
    runState.nextHeaderRecord = 5;
    headerAsRead = recordOf(board.readFile(kBaseName), 3);
    std::filesystem::remove(board.path() + "/" + std::string(kMsgidSerialFileName));
    runState.nextSerial = runState.lastReservedSerial = 0;
    try {
      failed = Phase::kAdding;
      writeNetmailPacket();
      markExported();
      failed = Phase::kCommitting;
      commitBatch();
      failed = Phase::kClosing;
      closeBatchFiles();
      return 0;
    } catch (const Failure& failure) {
      setFileSystem(nullptr);
      closeBatchFiles();
      resetExportBatch();
      finishUnfinishedBatch();
      return failure.errorNumber;
    }
  }

  std::vector<std::string> logLines() {
    activityLog.flush();
    return crlfLines(board.readFile("TARSIER.LOG"));
  }

  static constexpr const char* kBaseName = "MAINM.DEF";
  ScratchBoard board;
  enum class Phase { kAdding, kCommitting, kClosing };
  Phase failed = Phase::kAdding;
};

TEST(PacketHeaderBytes, LiteralBytes) {
  setUpBoardSettings();
  setUpMessage(TestMessage{});
  EXPECT_EQ(packetHeaderBytes(), kPlainHeader);
}

TEST(PacketHeaderBytes, OtherZonesDateAndBlankSeconds) {
  setUpBoardSettings();
  TestMessage message;
  message.origin = "2:280/1.5";
  message.destination = "300:32767/0";
  message.date = "12-31-08";
  message.time = "14:22   ";
  setUpMessage(message);
  EXPECT_EQ(packetHeaderBytes(), bytes({0x01, 0x00, 0x00, 0x00, 0x08, 0x00, 0x0C, 0x00, 0x1F, 0x00, 0x0E, 0x00,
                                        0x16, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x18, 0x01, 0xFF, 0x7F,
                                        0xD2, 0x00}) +
                                     zeros(8) + bytes({0x02, 0x00, 0x2C, 0x01}) + zeros(20));
}

TEST_F(PacketFile, NewPacketByteForByte) {
  EXPECT_EQ(write(), 0);
  EXPECT_EQ(board.readFile(kPlainPacket), kPlainHeader + kPlainMessage + zeros(2));
  EXPECT_EQ(runState.exportedCount, 1);
  std::vector<std::string> log = logLines();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0], "  From:  John Caller @ 1:234/5 To:  Jane Sysop @ 1:280/7                  ");
}

TEST_F(PacketFile, ProgressLinesOfBothPaths) {
  auto rowStartingWith = [](const std::string& text) {
    for (int row = 1; row <= 25; ++row)
      if (console.rowText(row).rfind(text, 0) == 0) return row;
    return 0;
  };
  EXPECT_EQ(write(), 0);
  int row = rowStartingWith("Creating FTSC-0001 Netmail Packet for 1:280/7                                  ");
  ASSERT_NE(row, 0);
  EXPECT_EQ(console.rowText(row + 1).substr(0, 38), "From:  John Caller     To:  Jane Sysop");
  EXPECT_EQ(write(), 0);
  row = rowStartingWith("Appending Netmail Packet for 1:280/7                                  ");
  ASSERT_NE(row, 0);
  EXPECT_EQ(console.rowText(row + 1).substr(0, 38), "From:  John Caller     To:  Jane Sysop");
}

TEST_F(PacketFile, AppendWritesTheSameMessageBytesAsCreate) {
  // Any existing file is continued over its last two bytes.
  const std::string existing = "some other packet's bytes"s + zeros(2);
  board.writeFile(kPlainPacket, existing);
  EXPECT_EQ(write(), 0);
  EXPECT_EQ(board.readFile(kPlainPacket), existing.substr(0, existing.size() - 2) + kPlainMessage + zeros(2));
}

TEST_F(PacketFile, TwoMessagesForOneNode) {
  TestMessage second;
  second.origin = "1:234/5.2";
  second.fromName = "ALICE";
  second.date = "06-08-94";  // the header keeps the first message's date
  second.text = "Second.\r";
  EXPECT_EQ(write(), 0);
  EXPECT_EQ(write(second), 0);
  std::string packet = board.readFile(kPlainPacket);
  const std::string first = kPlainHeader + kPlainMessage;
  ASSERT_GT(packet.size(), first.size());
  EXPECT_EQ(packet.substr(0, first.size()), first);
  std::string secondMessage = packet.substr(first.size());
  EXPECT_EQ(secondMessage.substr(0, 2), bytes({0x02, 0x00}));
  EXPECT_EQ(secondMessage.substr(14, 20), "08 JUN 94  12:34:56"s + zeros(1));
  const std::string tail = "\x01MSGID: 1:234/5.2 368CC0F0\r\x01" "FMPT 2\r\x01" "CHRS: CP437 2\rSecond.\r---Tarsier "s + TARSIER_SHORT_VERSION + zeros(3);
  ASSERT_GE(secondMessage.size(), tail.size());
  EXPECT_EQ(secondMessage.substr(secondMessage.size() - tail.size()), tail);
  EXPECT_EQ(runState.exportedCount, 2);
}

TEST_F(PacketFile, ExistingFileTooShortToContinueIs63AndUnchanged) {
  for (const std::string& existing : {""s, zeros(1), "\x1A"s}) {
    SCOPED_TRACE(existing.size());
    board.writeFile(kPlainPacket, existing);
    EXPECT_EQ(write(), ErrorNumber::kBadRecordNumber);
    EXPECT_EQ(board.readFile(kPlainPacket), existing);
  }
  // The next message for another node is not affected.
  TestMessage other;
  other.destination = "1:280/8";
  EXPECT_EQ(write(other), 0);
  EXPECT_TRUE(board.exists("OUT/01180008.OUT"));
}

TEST_F(PacketFile, CtrlZInAnExistingPacketIsData) {
  const std::string existing = kPlainHeader + "\x1A\x1A" + kPlainMessage + "\x1A" + zeros(1) + "\x1A\x1A"s;
  board.writeFile(kPlainPacket, existing);
  EXPECT_EQ(write(), 0);
  EXPECT_EQ(board.readFile(kPlainPacket), existing.substr(0, existing.size() - 2) + kPlainMessage + zeros(2));
}

// A run killed while it continued a packet leaves it with a half-written
// last message, or without its terminator: the next message for the node
// first cuts the packet back to its last complete message.
TEST_F(PacketFile, HalfWrittenLastMessageIsCutBackBeforeContinuing) {
  const std::string complete = kPlainHeader + kPlainMessage;
  std::vector<std::string> leftovers = {""s, zeros(1), "\x02"s};
  for (size_t cut : {2u, 14u, 33u, 40u, 60u}) leftovers.push_back(kPlainMessage.substr(0, cut));
  leftovers.push_back(kPlainMessage.substr(0, kPlainMessage.size() - 1));  // all but the text's NUL
  for (const std::string& leftover : leftovers) {
    SCOPED_TRACE(leftover.size());
    board.writeFile(kPlainPacket, complete + leftover);
    EXPECT_EQ(write(), 0);
    EXPECT_EQ(board.readFile(kPlainPacket), complete + kPlainMessage + zeros(2));
  }
}

// A new packet appears under its name only once it is complete: it is made
// under a temporary name of its run's own, which a failure removes; one
// that a killed run left behind is listed in the board lock and cleared
// away by the next run.
TEST_F(PacketFile, NewPacketAppearsUnderItsNameOnlyWhenComplete) {
  const std::string temporary = std::string(kPlainPacket) + "." + std::to_string(currentProcessId()) + ".tarsier-new";
  const std::string killedRuns = std::string(kPlainPacket) + ".999999999.tarsier-new";
  board.writeFile(killedRuns, "left by a killed run");
  noteRunFile(killedRuns);
  FaultPlan plan;
  plan.failAt = 1;
  plan.platformError = EIO;
  plan.pathContains = nativePath(kPlainPacket);
  plan.counts = [](FileOperation operation) { return operation == FileOperation::kRename; };
  {
    FaultyFileSystem faulty(plan);
    ScopedFileSystem scoped(faulty);
    EXPECT_EQ(write(), ErrorNumber::kDeviceIoError);
  }
  EXPECT_FALSE(board.exists(kPlainPacket));
  EXPECT_FALSE(board.exists(temporary));
  EXPECT_EQ(write(), 0);
  EXPECT_EQ(board.readFile(kPlainPacket), kPlainHeader + kPlainMessage + zeros(2));
  EXPECT_FALSE(board.exists(temporary));
  EXPECT_TRUE(board.exists(killedRuns));
  releaseAllNodeFlags();
  clearAwayNotedRunFiles();
  EXPECT_FALSE(board.exists(killedRuns));
  EXPECT_EQ(notedRunFiles(), std::vector<std::string>{});
}

TEST_F(PacketFile, SysopInAnyCaseBecomesTheSysopSetting) {
  for (const char* writer : {"SYSOP", "sysop", "SySoP"}) {
    SCOPED_TRACE(writer);
    TestMessage message;
    message.fromName = writer;
    message.toName = "ALICE";
    EXPECT_EQ(write(message), 0);
    EXPECT_EQ(messageHeader.fromName, "Grand Operator");
    std::string packet = board.readFile(kPlainPacket);
    EXPECT_NE(packet.find("\0Alice\0Grand Operator\0Netmail\0"s), std::string::npos);
    EXPECT_EQ(logLines().back(), "  From:  Grand Operator @ 1:234/5 To:  Alice @ 1:280/7                  ");
  }
  // The test is on the name in upper case, whatever case it is in.
  setUpMessage(TestMessage{});
  messageHeader.fromName = "sYSOP";
  writeNetmailPacket();
  EXPECT_EQ(messageHeader.fromName, "Grand Operator");
  TestMessage notQuite;
  notQuite.fromName = "SYSOP2";
  EXPECT_EQ(write(notQuite), 0);
  EXPECT_EQ(messageHeader.fromName, "Sysop2");
}

TEST_F(PacketFile, MissingZoneDirectoryIs76) {
  TestMessage message;
  message.destination = "2:280/7";
  message.origin = "1:234/5";
  EXPECT_EQ(write(message), ErrorNumber::kPathNotFound);
  EXPECT_FALSE(board.exists("OUT.002"));
  EXPECT_EQ(runState.exportedCount, 1);  // counted before anything is written
  EXPECT_TRUE(logLines().empty());
  EXPECT_FALSE(board.exists("OUT.002/01180007.bsy"));
}

TEST_F(PacketFile, ZoneDirectoryAndPacketLookedUpInAnyCase) {
  TestMessage toZone46;
  toZone46.destination = "46:280/7";
  // A zone directory in lower case, as mailers on Linux read them.
  board.makeDirectory("OUT.02e");
  EXPECT_EQ(write(toZone46), 0);
  EXPECT_TRUE(board.exists("OUT.02e/01180007.OUT"));
  if (kCaseSensitiveNames) {
    EXPECT_FALSE(board.exists("OUT.02E"));
  }

  // An existing packet in lower case is continued, not created anew.
  const std::string existing = "lower"s + zeros(2);
  board.writeFile("OUT/01180007.out", existing);
  EXPECT_EQ(write(), 0);
  if (kCaseSensitiveNames) {
    EXPECT_FALSE(board.exists(kPlainPacket));
  }
  EXPECT_EQ(board.readFile("OUT/01180007.out"), "lower"s + kPlainMessage + zeros(2));
}

TEST_F(PacketFile, ExactNameWinsOverOtherCases) {
  if (!kCaseSensitiveNames) GTEST_SKIP() << "Windows keeps no two names that differ only in case";
  board.makeDirectory("OUT.02e");
  board.makeDirectory("OUT.02E");
  board.makeDirectory("out.02E");
  board.writeFile("OUT/01180007.out", "lower"s + zeros(2));
  board.writeFile("OUT/01180007.OUT", "exact"s + zeros(2));
  board.writeFile("OUT/01180007.Out", "mixed"s + zeros(2));
  EXPECT_EQ(write(), 0);
  EXPECT_EQ(board.readFile("OUT/01180007.OUT"), "exact"s + kPlainMessage + zeros(2));
  EXPECT_EQ(board.readFile("OUT/01180007.out"), "lower"s + zeros(2));
  EXPECT_EQ(board.readFile("OUT/01180007.Out"), "mixed"s + zeros(2));
  TestMessage toZone46;
  toZone46.destination = "46:280/7";
  EXPECT_EQ(write(toZone46), 0);
  EXPECT_TRUE(board.exists("OUT.02E/01180007.OUT"));
  EXPECT_FALSE(board.exists("OUT.02e/01180007.OUT"));
  EXPECT_FALSE(board.exists("out.02E/01180007.OUT"));
}

TEST_F(PacketFile, NewPacketGetsTheBuiltNameBesideOtherCases) {
  board.writeFile("OUT/01180008.out", "another node"s + zeros(2));
  board.makeDirectory("OUT/01180007.OUT.d");  // a near name is no match
  EXPECT_EQ(write(), 0);
  EXPECT_EQ(board.readFile(kPlainPacket), kPlainHeader + kPlainMessage + zeros(2));
}

// A run that creates many packets lists the outbound once, not once per new
// packet (that would make a full message base quadratic); a packet in
// another case that was there before the run is still found.
TEST_F(PacketFile, OutboundListedOncePerRun) {
  board.writeFile("OUT/011800ff.out", "lower"s + zeros(2));
  FaultyFileSystem counting(FaultPlan{});
  ScopedFileSystem scoped(counting);
  TestMessage message;
  for (int node = 1; node <= 255; ++node) {
    message.destination = "1:280/" + std::to_string(node);
    ASSERT_EQ(write(message), 0) << node;
  }
  EXPECT_EQ(counting.countedOf(FileOperation::kList), 1);
  EXPECT_TRUE(board.exists("OUT/01180001.OUT"));
  if (kCaseSensitiveNames) {
    EXPECT_FALSE(board.exists("OUT/011800FF.OUT"));
  }
  EXPECT_EQ(board.readFile("OUT/011800ff.out").substr(0, 5), "lower");
}

TEST_F(PacketFile, DirectoryInThePacketsPlaceIsNoPacket) {
  board.makeDirectory("OUT/01180007.out");
  EXPECT_EQ(write(), ErrorNumber::kPathFileAccessError);
  EXPECT_FALSE(std::filesystem::is_regular_file(kPlainPacket));
}

// A failure at any operation on the packet file, plain or with a torn write,
// on the create and on the append path: afterwards the message is either
// not in the packet and unmarked, or in it once and marked, and the next
// message for the node writes a valid packet.
TEST_F(PacketFile, FailedWriteLeavesThePacketAsItWas) {
  const std::string existing = kPlainHeader + kPlainMessage + zeros(2);
  struct Path {
    const char* name;
    bool existing;
  };
  struct Fault {
    const char* name;
    int platformError;
    size_t tornWriteBytes;
  };
  const Fault kFaults[] = {{"disk full", ENOSPC, 0}, {"torn write", ENOSPC, 7}, {"device error", EIO, 60}};
  for (const Path& path : {Path{"create", false}, Path{"append", true}}) {
    for (const Fault& fault : kFaults) {
      int injectedCases = 0;
      for (int failAt = 1;; ++failAt) {
        SCOPED_TRACE(std::string(path.name) + ", " + fault.name + ", packet operation " + std::to_string(failAt));
        std::remove(kPlainPacket);
        if (path.existing) board.writeFile(kPlainPacket, existing);
        board.writeFile(kBaseName, MessageBaseBuilder().add(BoardMessage{}).bytes());
        FaultPlan plan;
        plan.failAt = failAt;
        plan.platformError = fault.platformError;
        plan.tornWriteBytes = fault.tornWriteBytes;
        plan.pathContains = "01180007.OUT";  // the packet, not the node's busy flag
        size_t logSize = logLines().size();
        FaultyFileSystem faulty(plan);
        setFileSystem(&faulty);
        int failure = write();
        setFileSystem(nullptr);
        if (!faulty.injected()) {
          EXPECT_EQ(failure, 0);
          break;
        }
        ++injectedCases;
        EXPECT_NE(failure, 0);
        // Either the packet is as it was and the message unmarked, or (the
        // failure came once its bytes were written: the next run's check
        // of the journal found them whole) it holds the message once and
        // the message is marked.
        std::string before = path.existing ? existing : "";
        std::string with = path.existing ? existing.substr(0, existing.size() - 2) + kPlainMessage + zeros(2)
                                         : kPlainHeader + kPlainMessage + zeros(2);
        std::string now = board.exists(kPlainPacket) ? board.readFile(kPlainPacket) : "";
        bool marked = recordOf(board.readFile(kBaseName), 3)[63] == '.';
        EXPECT_TRUE((now == before && !marked) || (now == with && marked)) << "marked " << marked;
        EXPECT_FALSE(board.exists(std::string(kPlainPacket) + ".tarsier-new"));
        // A message that fails as it is added has no "From:" line.
        if (failed == Phase::kAdding) {
          EXPECT_EQ(logLines().size(), logSize);
        }
        board.writeFile(kBaseName, MessageBaseBuilder().add(BoardMessage{}).bytes());
        EXPECT_EQ(write(), 0);
        std::string base = now.empty() ? kPlainHeader : now.substr(0, now.size() - 2);
        EXPECT_EQ(board.readFile(kPlainPacket), base + kPlainMessage + zeros(2));
      }
      // Create: open, the write of header and message, sync, rename, close.
      // Append: open, size, read, the message, sync, close.
      EXPECT_GE(injectedCases, 5) << path.name << ", " << fault.name;
    }
  }
}

// Routes and packet passwords as the settings give them.
void setUpRoutes(const std::vector<std::string>& routeLines, const std::vector<std::string>& passwordLines) {
  settings.routes = routeLines;
  settings.packetPasswords = passwordLines;
  checkRouteSettings();
}

std::string passwordOf(const std::string& packet) {
  return packet.substr(PacketLayout::kPasswordOffset, PacketLayout::kPasswordSize);
}

// Mail for 2:280/7.3 routed through the uplink 1:234/1: the uplink's packet
// in the main zone, a header from the board's address in that zone to the
// uplink with its password; the message keeps its net and node, INTL
// (although both ends are in zone 2) and TOPT. Then a message for the
// uplink itself goes into the same packet as it always has.
TEST_F(PacketFile, RoutedMailGoesIntoTheTargetsPacket) {
  settings.aka[0] = "2:280/1";
  setUpRoutes({"* 1:234/1"}, {"1:234/1 Secret1"});
  TestMessage routed;
  routed.origin = "2:280/1";
  routed.destination = "2:280/7.3";
  EXPECT_EQ(write(routed), 0);
  const std::string header =
      bytes({0x05, 0x00, 0x01, 0x00, 0x5D, 0x00, 0x05, 0x00, 0x07, 0x00, 0x0C, 0x00, 0x22, 0x00, 0x38, 0x00,
             0x00, 0x00, 0x02, 0x00, 0xEA, 0x00, 0xEA, 0x00, 0xD2, 0x00}) +
      "Secret1"s + zeros(1) + bytes({0x01, 0x00, 0x01, 0x00}) + zeros(20);
  const std::string message =
      bytes({0x02, 0x00, 0x01, 0x00, 0x07, 0x00, 0x18, 0x01, 0x18, 0x01, 0x00, 0x00, 0x00, 0x00}) +
      "07 MAY 93  12:34:56"s + zeros(1) + "Jane Sysop"s + zeros(1) + "John Caller"s + zeros(1) + "Netmail"s +
      zeros(1) + "\x01MSGID: 2:280/1 368CC0F0\r\x01INTL 2:280/7 2:280/1\r\x01TOPT 3\r"s + "\x01" "CHRS: CP437 2\r"s + "Hello there.\r"s +
      "---Tarsier "s + TARSIER_SHORT_VERSION + zeros(1);
  EXPECT_EQ(board.readFile("OUT/00EA0001.OUT"), header + message + zeros(2));
  EXPECT_FALSE(board.exists("OUT.002"));
  bool shown = false;
  for (int row = 1; row <= 25; ++row)
    shown = shown || console.rowText(row).rfind("Creating FTSC-0001 Netmail Packet for 2:280/7.3 via 1:234/1 ", 0) == 0;
  EXPECT_TRUE(shown);

  TestMessage forTheUplink;
  forTheUplink.destination = "1:234/1";
  EXPECT_EQ(write(forTheUplink), 0);
  std::string packet = board.readFile("OUT/00EA0001.OUT");
  EXPECT_EQ(packet.substr(0, header.size() + message.size()), header + message);
  EXPECT_EQ(packet.find("INTL 1:234/1"), std::string::npos);
  EXPECT_NE(packet.find("\x01MSGID: 1:234/5 368CC0F0\r\x01" "CHRS: CP437 2\rHello there.\r---Tarsier "s + TARSIER_SHORT_VERSION + zeros(3)), std::string::npos);
  std::vector<std::string> log = logLines();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0], "  From:  John Caller @ 2:280/1 To:  Jane Sysop @ 2:280/7.3 via 1:234/1");
  EXPECT_EQ(log[1], "  From:  John Caller @ 1:234/5 To:  Jane Sysop @ 1:234/1                  ");
}

// An uplink in another zone: its zone directory, and the board's AKA of that
// zone in the header; INTL names the message's own ends.
TEST_F(PacketFile, TargetInAnotherZoneGetsTheAkaOfItsZoneInTheHeader) {
  board.makeDirectory("OUT.002");
  settings.aka[0] = "2:280/5";
  setUpRoutes({"1:99/* 2:280/1"}, {});
  TestMessage routed;
  routed.destination = "1:99/9";
  EXPECT_EQ(write(routed), 0);
  std::string packet = board.readFile("OUT.002/01180001.OUT");
  ASSERT_GT(packet.size(), PacketLayout::kHeaderSize);
  EXPECT_EQ(packet.substr(0, 4), bytes({0x05, 0x00, 0x01, 0x00}));                                 // nodes 5 and 1
  EXPECT_EQ(packet.substr(PacketLayout::kOrigNetOffset, 4), bytes({0x18, 0x01, 0x18, 0x01}));      // nets 280
  EXPECT_EQ(passwordOf(packet), zeros(8));
  EXPECT_EQ(packet.substr(PacketLayout::kOrigZoneOffset, 4), bytes({0x02, 0x00, 0x02, 0x00}));     // zones 2
  EXPECT_EQ(packet.substr(PacketLayout::kHeaderSize, 10), bytes({0x02, 0x00, 0x05, 0x00, 0x09, 0x00, 0xEA, 0x00, 0x63, 0x00}));
  EXPECT_NE(packet.find("\x01INTL 1:99/9 1:234/5\r"), std::string::npos);
}

// A packet waiting in the outbound with another password than its node's
// now has gets the new one when it is continued, and the log says so
// without the password; with no password set for the node, a packet's own
// stays as it is. A packet password applies to direct mail as well.
TEST_F(PacketFile, WaitingPacketGetsItsNodesCurrentPassword) {
  const std::string path = kPlainPacket;
  setUpRoutes({}, {"1:280/7 OLDPW"});
  EXPECT_EQ(write(), 0);
  std::string before = board.readFile(path);
  EXPECT_EQ(passwordOf(before), "OLDPW"s + zeros(3));

  setUpRoutes({}, {"1:280/7 NEWPW"});
  EXPECT_EQ(write(), 0);
  std::string renewed = board.readFile(path);
  EXPECT_EQ(passwordOf(renewed), "NEWPW"s + zeros(3));
  EXPECT_EQ(renewed.substr(0, PacketLayout::kPasswordOffset), before.substr(0, PacketLayout::kPasswordOffset));
  EXPECT_EQ(renewed.substr(PacketLayout::kOrigZoneOffset, before.size() - 2 - PacketLayout::kOrigZoneOffset),
            before.substr(PacketLayout::kOrigZoneOffset, before.size() - 2 - PacketLayout::kOrigZoneOffset));
  EXPECT_EQ(renewed.size(), 2 * before.size() - PacketLayout::kHeaderSize - 2);

  EXPECT_EQ(write(), 0);  // already the node's password: nothing to renew
  setUpRoutes({}, {});
  EXPECT_EQ(write(), 0);
  EXPECT_EQ(passwordOf(board.readFile(path)), "NEWPW"s + zeros(3));

  std::vector<std::string> log = logLines();
  ASSERT_EQ(log.size(), 5u);
  EXPECT_EQ(log[1], "  Packet password renewed in " + nativePath("OUT/01180007.OUT"));
  for (const std::string& line : log) {
    EXPECT_EQ(line.find("PW"), std::string::npos) << line;
    EXPECT_EQ(line.find(" via "), std::string::npos) << line;
  }
}

// The same through a whole run: the failed message is reported, marked and
// skipped; the next one goes into the packet as if nothing had happened.
TEST(PacketWriteRun, MissingZoneDirectoryIsReportedAndTheMessageMarked) {
  ScratchBoard board;
  board.writeStandardConfig({"AKA1 2:280/1"});
  BoardMessage toZone2, toZone1;
  toZone2.subject = "2:280/7";
  toZone1.subject = "1:280/7";
  MessageBaseBuilder().add(toZone2).add(toZone1).writeTo("MAINM.DEF");
  EXPECT_EQ(runInProcess(), statusNumber(ExitStatus::kMailLeft));
  std::vector<std::string> log = crlfLines(board.readFile("TARSIER.LOG"));
  std::string text;
  for (const std::string& line : log) text += line + "\n";
  EXPECT_NE(text.find("Drat!...Tarsier choked while trying to write netmail packet.\n"
                      "Does the outbound directory exist for this message???\n"
                      "open OUT.002/01180007.bsy: " + missingDirectoryCause() + "\n"
                      "The cause: error 76, the directory does not exist.\n"
                      "Tarsier attempted to mark message as sent and to continue.\n"
                      "ERROR!  Error was  76  on message number 1"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("@ 2:280/7"), std::string::npos);
  EXPECT_NE(text.find("  From:  John Caller @ 1:234/5 To:  Jane Sysop @ 1:280/7"), std::string::npos);
  EXPECT_NE(text.find("Ended Normally"), std::string::npos);
  std::string packet = board.readFile(kPlainPacket);
  ASSERT_GE(packet.size(), 61u);
  EXPECT_EQ(packet.substr(packet.size() - 3), zeros(3));

  // Both messages were marked: a second run exports nothing.
  EXPECT_EQ(runInProcess(), 0);
  std::string again = board.readFile("TARSIER.LOG").substr(text.size() + log.size());
  EXPECT_EQ(again.find("From:"), std::string::npos) << again;
  EXPECT_EQ(again.find("Drat!"), std::string::npos) << again;
  EXPECT_EQ(board.readFile(kPlainPacket), packet);
}

}  // namespace
