// The tarsier program killed (SIGKILL) part-way through a run over a board
// with many netmails, then run again to the end. Whatever the point of the
// kill:
//   - no file with a packet's name in the outbound is ever damaged, neither
//     right after the kill (a mailer may send it then) nor after the next run;
//   - after the next run every netmail is in a valid packet exactly once,
//     every message is marked, and nothing else is left in the outbound (no
//     busy flag, no packet under a temporary name).
//
// The kill points are every system call of the run that changes a file
// (found by tracing the program with ptrace, which stops it before the call
// is made), and a sweep of delays across the run's duration.
#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "common/bytes.h"
#include "echo/forwarded_echomail.h"
#include "echo/forwarding_queue.h"
#include "pktformat/packet_reader.h"
#include "support/board.h"
#include "support/outbound_check.h"
#include "support/tools.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kOutbound = "OUT";
constexpr const char* kBaseName = "MAINM.DEF";
constexpr const char* kLogName = "TARSIER.LOG";
constexpr int kMessages = 60;
constexpr int kNodes = 5;  // 1:234/10 to 1:234/14; 1:234/10 has a packet from an earlier run
constexpr int kDelaySteps = 60;

std::string tagOf(int message) { return "C" + std::to_string(message); }

constexpr int kEchomail = 20;  // in the echo area's conference, for 1:234/10 and 1:234/30
std::string echoTagOf(int message) { return "E" + std::to_string(message); }

constexpr int kForwarded = 20;  // copies of tossed echomail in the forwarding queue, half for each link
std::string forwardedTagOf(int copy) { return "EF" + std::to_string(copy); }
FidoAddress forwardedLinkOf(int copy) { return {1, 234, static_cast<uint16_t>(copy % 2 == 0 ? 30 : 10), 0}; }

BoardMessage echoMessage(int message) {
  BoardMessage board;
  board.number = std::to_string(message);
  board.toName = "ALL";
  board.subject = "Crash echo";
  board.lines = {"Echomail " + std::to_string(message) + " of the crash board.", tagLine(echoTagOf(message)), "Bye."};
  return board;
}

BoardMessage crashMessage(int message) {
  BoardMessage board;
  board.subject = "1:234/" + std::to_string(10 + message % kNodes);
  board.lines = {"Message " + std::to_string(message) + " of the crash board.", tagLine(tagOf(message)), "Bye."};
  return board;
}

std::vector<std::string> everyTag() {
  std::vector<std::string> tags;
  for (int message = 0; message <= kMessages; ++message) tags.push_back(tagOf(message));
  return tags;
}

void copyBoard(const std::string& from, const std::string& to) {
  for (const auto& entry : fs::directory_iterator(from))
    fs::copy(entry.path(), to / entry.path().filename(), fs::copy_options::recursive);
}

std::string joined(const std::vector<std::string>& items) {
  std::string text;
  for (const std::string& item : items) text += (text.empty() ? "" : "; ") + item;
  return text;
}

// Standard input from /dev/null, output thrown away, and no leak check at
// exit (LeakSanitizer cannot run in a traced process). In the child only.
void prepareChild() {
  int null = ::open("/dev/null", O_RDWR);
  ::dup2(null, 0);
  ::dup2(null, 1);
  ::dup2(null, 2);
  const char* asan = std::getenv("ASAN_OPTIONS");
  std::string options = asan ? std::string(asan) + ":detect_leaks=0" : "detect_leaks=0";
  ::setenv("ASAN_OPTIONS", options.c_str(), 1);
}

// A system call that changes a file: one that creates, empties, writes,
// cuts, renames or deletes. The console's writes to standard output and
// error are none.
bool changesAFile(const __ptrace_syscall_info& call) {
  const auto& a = call.entry.args;
  switch (call.entry.nr) {
    case SYS_openat: return (a[2] & (O_CREAT | O_TRUNC)) != 0;
    case SYS_write: return a[0] > 2;
    case SYS_pwrite64:
    case SYS_ftruncate:
    case SYS_renameat2:
    case SYS_renameat:
    case SYS_unlinkat: return true;
#ifdef SYS_open
    case SYS_open: return (a[1] & (O_CREAT | O_TRUNC)) != 0;
#endif
#ifdef SYS_creat
    case SYS_creat: return true;
#endif
#ifdef SYS_rename
    case SYS_rename: return true;
#endif
#ifdef SYS_unlink
    case SYS_unlink: return true;
#endif
    default: return false;
  }
}

struct TracedRun {
  bool started = false;  // false: the program could not be traced
  bool killed = false;
  int changes = 0;  // file-changing calls reached (the killed one included)
  int status = -1;  // exit status of a run that was not killed
};

// Runs tarsier in the current directory, traced, and kills it at the entry
// of its killAt-th file-changing system call, before the call is made
// (killAt 0: never).
TracedRun runKilledAtChange(int killAt) {
  TracedRun run;
  pid_t child = ::fork();
  if (child == 0) {
    prepareChild();
    if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(125);
    ::raise(SIGSTOP);
    ::execl(TARSIER_BINARY, TARSIER_BINARY, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFSTOPPED(status)) return run;
  run.started = true;
  ::ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL | PTRACE_O_TRACEEXEC);
  int deliver = 0;
  for (;;) {
    ::ptrace(PTRACE_SYSCALL, child, nullptr, deliver);
    deliver = 0;
    if (::waitpid(child, &status, 0) < 0) break;
    if (WIFEXITED(status)) {
      run.status = WEXITSTATUS(status);
      break;
    }
    if (WIFSIGNALED(status)) break;
    if (WSTOPSIG(status) == (SIGTRAP | 0x80)) {
      __ptrace_syscall_info call{};
      ::ptrace(PTRACE_GET_SYSCALL_INFO, child, sizeof call, &call);
      if (call.op == PTRACE_SYSCALL_INFO_ENTRY && changesAFile(call) && ++run.changes == killAt) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        run.killed = true;
        break;
      }
    } else if (WSTOPSIG(status) != SIGTRAP) {
      deliver = WSTOPSIG(status);  // a signal of the program's own
    }
  }
  return run;
}

// Runs tarsier in the current directory and kills it after delay (or lets it end).
// Returns true when it was still running at the kill.
bool runKilledAfter(std::chrono::microseconds delay) {
  pid_t child = ::fork();
  if (child == 0) {
    prepareChild();
    ::execl(TARSIER_BINARY, TARSIER_BINARY, static_cast<char*>(nullptr));
    ::_exit(127);
  }
  std::this_thread::sleep_for(delay);
  int status = 0;
  bool running = ::waitpid(child, &status, WNOHANG) == 0;
  ::kill(child, SIGKILL);
  if (running) ::waitpid(child, &status, 0);
  return running && WIFSIGNALED(status);
}

class CrashConsistencyTest : public ::testing::Test {
 protected:
  // The board: an earlier run's packet for 1:234/10, then kMessages netmail
  // for five nodes. A clean run over a copy gives the marked message base.
  void SetUp() override {
    board_.writeStandardConfig();
    board_.writeFile(kBaseName, MessageBaseBuilder().add(crashMessage(0)).bytes());
    ASSERT_EQ(runBinary({}), 0);
    MessageBaseBuilder builder;
    for (int message = 1; message <= kMessages; ++message) builder.add(crashMessage(message));
    builder.lastRecord(2 * kMessages + 10);
    board_.writeFile(kBaseName, builder.bytes());

    ScratchBoard clean;
    copyBoard(board_.path(), clean.path());
    auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(runBinary({}), 0);
    duration_ = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    markedBase_ = clean.readFile(kBaseName);
    OutboundFindings outbound = readOutbound(kOutbound);
    ASSERT_TRUE(outbound.damaged.empty()) << joined(outbound.damaged);
    ASSERT_TRUE(tagsOutside(outbound, everyTag(), 1, 1).empty()) << joined(tagsOutside(outbound, everyTag(), 1, 1));
  }

  // The checks after the killed run and after the run that follows it. Each
  // violation is kept with the kill point that showed it.
  void checkAfterKill(const std::string& point) {
    for (const std::string& damage : readOutbound(kOutbound).damaged) violation(point, "after the kill: " + damage);
    std::string output;
    int status = runBinary({}, &output);
    if (status != 0) violation(point, "the next run ended with exit status " + std::to_string(status));
    OutboundFindings outbound = readOutbound(kOutbound);
    for (const std::string& damage : outbound.damaged) violation(point, "after the next run: " + damage);
    for (const std::string& stray : outbound.strays) violation(point, "after the next run, left in the outbound: " + stray);
    for (const std::string& flag : outbound.flags) violation(point, "after the next run, busy flag left: " + flag);
    std::vector<std::string> notOnce = tagsOutside(outbound, everyTag(), 1, 1);
    if (!notOnce.empty()) violation(point, "after the next run, netmail not exactly once: " + joined(notOnce));
    std::string base = board().readFile(kBaseName);
    if (base != markedBase_) violation(point, "after the next run, the message base is not marked as by a clean run");
    std::vector<std::string> log = crlfLines(board().readFile(kLogName));
    if (log.empty() || log.back().find("Ended Normally") == std::string::npos)
      violation(point, "after the next run, the log does not end with its end line");
    // An echomail is in one packet for each link: counted link by link below.
    for (const auto& [tag, count] : outbound.tags)
      if (tag.rfind("E", 0) != 0) duplicates_ += count - 1;
    for (const std::string& packet : echoPackets_) checkEchomailOnce(point, packet);
    if (forwarding_) checkForwardedOnce(point);
  }

  // The board gets an echo area too: its conference holds kEchomail new
  // messages for two links, one of which (1:234/10) also gets netmail.
  void addEchoArea() {
    board_.writeStandardConfig({"AREA1 TARSIER.CHAT ECHOM.DEF 1:234/10 1:234/30"});
    MessageBaseBuilder conference;
    for (int message = 1; message <= kEchomail; ++message) conference.add(echoMessage(message));
    conference.lastRecord(2 * kEchomail + 10);
    board_.writeFile("ECHOM.DEF", conference.bytes());
    board_.writeFile("TARSIER.ECH", "TARSIER.CHAT 1:234/10 0\r\nTARSIER.CHAT 1:234/30 0\r\n");
    echoPackets_ = {"OUT/00EA000A.OUT", "OUT/00EA001E.OUT"};
  }

  // The board's echo area gets a forwarding queue too: kForwarded committed
  // copies of tossed echomail, none sent yet, for its two links by turns.
  void addForwardingQueue() {
    addEchoArea();
    std::string entries;
    for (int copy = 1; copy <= kForwarded; ++copy) {
      std::string text = "AREA:TARSIER.CHAT\rTossed echomail " + std::to_string(copy) + ".\r" +
                         tagLine(forwardedTagOf(copy)) + "\r * Origin: Far (1:234/40)\rSEEN-BY: 5 10 30 40\r" +
                         "\x01PATH: 234/40 5\r";
      ReceivedHeader received{"All", "Far Caller", "Forwarded", "31 Dec 26  12:00:00"};
      entries += queuedCopyEntry(forwardedLinkOf(copy),
                                 forwardedMessageBytes(received, forwardedLinkOf(copy), {1, 234, 5, 0}, text));
    }
    std::string marks;
    for (uint64_t mark : {uint64_t{0}, static_cast<uint64_t>(entries.size())}) putU64le(marks, mark);
    board_.writeFile(std::string(kForwardingQueueName), marks + entries);
    forwarding_ = true;
  }

  // Each queued copy once in its link's packet.
  void checkForwardedOnce(const std::string& point) {
    std::map<std::string, int> copies;
    for (const std::string& packet : echoPackets_)
      if (fs::exists(packet))
        for (const MessageView& message : readPacketFile(packet).messages)
          for (const std::string& line : message.textLines) ++copies[packet + " " + line];
    for (int copy = 1; copy <= kForwarded; ++copy) {
      std::string packet = forwardedLinkOf(copy).node == 30 ? "OUT/00EA001E.OUT" : "OUT/00EA000A.OUT";
      int count = copies[packet + " " + tagLine(forwardedTagOf(copy))];
      if (count != 1)
        violation(point, "after the next run, forwarded copy not exactly once in " + packet + ": " +
                             forwardedTagOf(copy) + " x" + std::to_string(count));
      duplicates_ += std::max(0, count - 1);
    }
  }

  // Each echomail once in the link's packet.
  void checkEchomailOnce(const std::string& point, const std::string& packet) {
    std::map<std::string, int> copies;
    if (fs::exists(packet))
      for (const MessageView& message : readPacketFile(packet).messages)
        for (const std::string& line : message.textLines) ++copies[line];
    for (int message = 1; message <= kEchomail; ++message) {
      int count = copies[tagLine(echoTagOf(message))];
      if (count != 1)
        violation(point, "after the next run, echomail not exactly once in " + packet + ": " + echoTagOf(message) +
                             " x" + std::to_string(count));
      duplicates_ += std::max(0, count - 1);
    }
  }

  // A kill before each file change that a whole run makes, each on a fresh
  // copy of the board, then the next run; the figures name what the board held.
  void killBeforeEachFileChange(const std::string& held) {
    freshBoard();
    TracedRun whole = runKilledAtChange(0);
    if (!whole.started) {
      if (toolsRequired()) FAIL() << "the program cannot be traced";
      GTEST_SKIP() << "the program cannot be traced";
    }
    ASSERT_EQ(whole.status, 0);
    ASSERT_GT(whole.changes, kMessages);
    for (int killAt = 1; killAt <= whole.changes; ++killAt) {
      freshBoard();
      TracedRun run = runKilledAtChange(killAt);
      std::string point = "killed before file change " + std::to_string(killAt) + " of " + std::to_string(whole.changes);
      if (!run.killed) violation(point, "the run did not reach the same file change again");
      checkAfterKill(point);
    }
    std::string figures = "crash consistency: " + held + ", " + std::to_string(whole.changes) +
                          " kill points (one before each file change), " + std::to_string(duplicates_) +
                          " messages sent twice after a kill, " + std::to_string(violationCount_) + " violations";
    std::cout << figures << "\n";
    RecordProperty("figures", figures);
    EXPECT_TRUE(violations_.empty()) << report();
  }

  void violation(const std::string& point, const std::string& what) {
    std::vector<std::string>& points = violations_[what];
    if (points.size() < 3) points.push_back(point);
    ++violationCount_;
  }

  std::string report() const {
    std::string text;
    for (const auto& [what, points] : violations_) text += what + " (e.g. " + joined(points) + ")\n";
    return text;
  }

  const ScratchBoard& board() const { return *current_; }

  // A fresh copy of the board, current until the next.
  void freshBoard() {
    current_.reset();
    current_ = std::make_unique<ScratchBoard>();
    copyBoard(board_.path(), current_->path());
  }

  void TearDown() override { current_.reset(); }

  ScratchBoard board_;
  std::unique_ptr<ScratchBoard> current_;
  std::string markedBase_;
  std::chrono::microseconds duration_{0};
  std::map<std::string, std::vector<std::string>> violations_;
  int violationCount_ = 0;
  int duplicates_ = 0;
  std::vector<std::string> echoPackets_;  // the echo links' packets, when the board has an echo area
  bool forwarding_ = false;               // the board has a forwarding queue
};

TEST_F(CrashConsistencyTest, KilledBeforeEachFileChangeOfTheRunThenRunAgain) {
  killBeforeEachFileChange(std::to_string(kMessages) + " netmail to " + std::to_string(kNodes) + " nodes");
}

// The same with an echo area: each echomail once in each link's packet.
TEST_F(CrashConsistencyTest, WithEchomailKilledBeforeEachFileChangeThenRunAgain) {
  addEchoArea();
  killBeforeEachFileChange(std::to_string(kMessages) + " netmail to " + std::to_string(kNodes) + " nodes and " +
                           std::to_string(kEchomail) + " echomail to 2 links");
}

// The same with tossed echomail's copies in the forwarding queue: each once
// in its link's packet.
TEST_F(CrashConsistencyTest, WithForwardedEchomailKilledBeforeEachFileChangeThenRunAgain) {
  addForwardingQueue();
  killBeforeEachFileChange(std::to_string(kMessages) + " netmail to " + std::to_string(kNodes) + " nodes, " +
                           std::to_string(kEchomail) + " echomail to 2 links and " + std::to_string(kForwarded) +
                           " forwarded copies");
}

TEST_F(CrashConsistencyTest, KilledAfterDelaysSteppedAcrossTheRunThenRunAgain) {
  int killed = 0;
  for (int step = 0; step < kDelaySteps; ++step) {
    freshBoard();
    auto delay = duration_ * step / kDelaySteps;
    killed += runKilledAfter(delay) ? 1 : 0;
    checkAfterKill("killed after " + std::to_string(delay.count()) + " us");
  }
  std::string figures = "crash consistency: " + std::to_string(kDelaySteps) + " kill delays from 0 to " +
                        std::to_string(duration_.count()) + " us, " + std::to_string(killed) +
                        " runs killed before their end, " + std::to_string(duplicates_) +
                        " messages sent twice after a kill, " + std::to_string(violationCount_) + " violations";
  std::cout << figures << "\n";
  RecordProperty("figures", figures);
  EXPECT_TRUE(violations_.empty()) << report();
}

// One board, killed again and again at random moments, each run taking up
// what the killed one left; then a run to the end. Each kill must leave the
// packets whole, and the end every netmail exactly once.
TEST_F(CrashConsistencyTest, KilledManyTimesAtRandomOnOneBoardThenRunToTheEnd) {
  constexpr int kKills = 40;
  freshBoard();
  std::mt19937 random(12);
  std::uniform_int_distribution<int64_t> moment(0, duration_.count());
  int killed = 0;
  for (int kill = 0; kill < kKills; ++kill) {
    std::chrono::microseconds delay(moment(random));
    killed += runKilledAfter(delay) ? 1 : 0;
    for (const std::string& damage : readOutbound(kOutbound).damaged)
      violation("kill " + std::to_string(kill) + " after " + std::to_string(delay.count()) + " us", damage);
  }
  checkAfterKill("after " + std::to_string(kKills) + " random kills");
  std::string figures = "crash consistency: " + std::to_string(kKills) + " random kills on one board, " +
                        std::to_string(killed) + " before the run's end, " + std::to_string(duplicates_) +
                        " messages sent twice, " + std::to_string(violationCount_) + " violations";
  std::cout << figures << "\n";
  RecordProperty("figures", figures);
  EXPECT_TRUE(violations_.empty()) << report();
}

}  // namespace

#else
#include <gtest/gtest.h>

// The runs are traced with ptrace and killed with SIGKILL: Linux only.
TEST(CrashConsistencyTest, KilledBeforeEachFileChangeOfTheRunThenRunAgain) {
  GTEST_SKIP() << "needs Linux: the run traced with ptrace and killed before each system call";
}
TEST(CrashConsistencyTest, KilledAfterDelaysSteppedAcrossTheRunThenRunAgain) {
  GTEST_SKIP() << "needs Linux: the run killed with SIGKILL after each delay";
}
#endif
