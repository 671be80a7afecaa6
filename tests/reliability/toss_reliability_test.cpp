// A toss that fails at any file operation, or is killed (SIGKILL) at any
// operation that changes a file, then run again to the end: every netmail
// of the inbound is in the message base exactly once, whether it carries a
// MSGID or not, and nothing is left in the inbound but the packets holding
// echomail of areas the board does not carry, each kept once and nothing of
// them posted. On a board carrying two areas, each echomail of theirs is in
// its conference exactly once too, posted in the same batches as the
// netmail beside it; on a board whose area has three links, the copies of
// each echomail for the links that have not seen it are in the forwarding
// queue exactly once, all of them before its committed mark. The kill is made in a
// forked child of this process by a file system that kills it just before
// the chosen operation, or half-way through the chosen write. Last, the
// program run as a user that may not change the inbound or the message
// base: the packet stays and a later run posts nothing twice.
#ifndef _WIN32
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <memory>
#include <map>
#include <set>

#include "common/file_system.h"
#include "echo/forwarding_queue.h"
#include "support/board.h"
#include "support/faulty_file_system.h"
#include "support/inbound_packets.h"
#include "support/process.h"

namespace {

namespace fs = std::filesystem;

// Six netmails: two packets and a bundle (on Windows a third packet); the
// third has no MSGID. The to-names of the second and the third hold a TAB
// and a CR, which the board's header and the history keep in one form.
// Beside them a packet with a netmail (7) and an echomail (8), and in the
// bundle a packet of echomail (9).
void fillInbound(const ScratchBoard& board) {
  setUpTossBoard(board);
  board.writeFile("IN/00000004.PKT", packetBytes({1, 234, 10, 1, 234, 5,
                                                  {netmailTo("Jane Sysop", 7), echomailIn("FIDOTEST", 8)}}));
  board.writeFile("IN/00000001.PKT", packetBytes({1, 234, 10, 1, 234, 5,
                                                  {netmailTo("Jane Sysop", 1), netmailTo("Jane\tSysop", 2),
                                                   netmailTo("Jane\rSysop", 3, false)}}));
  board.writeFile("IN/00000002.pkt", packetBytes({1, 234, 10, 1, 234, 5, {netmailTo("Jane Sysop", 4)}}));
  std::string fifth = packetBytes({1, 234, 10, 1, 234, 5, {netmailTo("Jane Sysop", 5), netmailTo("Jane Sysop", 6, false)}});
#ifdef _WIN32
  // The Windows build leaves bundles alone: the bundle's packet comes unpacked.
  board.writeFile("IN/00000003.pkt", fifth);
#else
  board.writeFile("IN/00000003.SU1",
                  zipBytes({{"5.pkt", fifth},
                            {"e.pkt", packetBytes({1, 234, 10, 1, 234, 5, {echomailIn("FIDOTEST", 9)}})}}));
#endif
}

// Every letter's number, counted by how often the message file holds it:
// a netmail's subject line names it, an echomail's subject.
std::map<int, int> lettersPosted(const ScratchBoard& board, const std::string& file = kTossBase) {
  std::map<int, int> letters;
  for (const StoredBoardMessage& message : boardMessages(board.readFile(file))) {
    if (!message.lines.empty() && message.lines[0].rfind("Subject: Letter ", 0) == 0)
      ++letters[std::stoi(message.lines[0].substr(16))];
    else if (message.subject.rfind("Letter ", 0) == 0)
      ++letters[std::stoi(message.subject.substr(7))];
  }
  return letters;
}

// The echo board: netmail (1 to 4) and the echomail of two areas carried
// (FIDOTEST 11, 14; RBBS_PC 11 with FIDOTEST's MSGID, 12, 13 without a
// MSGID, 16) mixed in two packets and a bundle (on Windows a third packet),
// and beside them a packet with an area not carried (ELSEWHERE), kept.
void fillEchoInbound(const ScratchBoard& board) {
  setUpEchoTossBoard(board, {"FIDOTEST", "RBBS_PC"});
  PacketMessage withoutMsgid = echomailIn("RBBS_PC", 13);
  withoutMsgid.text = "AREA:RBBS_PC\rThis is letter 13.\r--- Uplink\r * Origin: Up (1:234/10)\rSEEN-BY: 234/5 10\r";
  board.writeFile("IN/00000001.PKT", packetBytes({1, 234, 10, 1, 234, 5,
                                                  {netmailTo("Jane Sysop", 1), echomailIn("FIDOTEST", 11),
                                                   echomailIn("RBBS_PC", 12), netmailTo("Jane Sysop", 2, false),
                                                   withoutMsgid}}));
  board.writeFile("IN/00000002.pkt", packetBytes({1, 234, 10, 1, 234, 5,
                                                  {echomailIn("FIDOTEST", 14), netmailTo("Jane Sysop", 3),
                                                   echomailIn("RBBS_PC", 11)}}));
  board.writeFile("IN/00000004.PKT", packetBytes({1, 234, 10, 1, 234, 5,
                                                  {echomailIn("FIDOTEST", 15), echomailIn("ELSEWHERE", 20)}}));
  std::string third = packetBytes({1, 234, 10, 1, 234, 5, {echomailIn("RBBS_PC", 16), netmailTo("Jane Sysop", 4)}});
#ifdef _WIN32
  board.writeFile("IN/00000003.pkt", third);
#else
  board.writeFile("IN/00000003.SU1", zipBytes({{"3.pkt", third}}));
#endif
}

void expectEveryEchomailOnceAndOnlyTheUncarriedKept(const ScratchBoard& board) {
  EXPECT_EQ(lettersPosted(board), (std::map<int, int>{{1, 1}, {2, 1}, {3, 1}, {4, 1}}));
  EXPECT_EQ(lettersPosted(board, conferenceFileOf("FIDOTEST")), (std::map<int, int>{{11, 1}, {14, 1}}));
  EXPECT_EQ(lettersPosted(board, conferenceFileOf("RBBS_PC")), (std::map<int, int>{{11, 1}, {12, 1}, {13, 1}, {16, 1}}));
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(board.path() + "/IN")) names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"00000004.PKT.echo"});
}


// The forwarding board: FIDOTEST with the links 1:234/10 (A, the sender of
// every packet), 1:234/20 (B) and 1:234/30 (C), RBBS_PC with A alone. B has
// seen 11 and 15; 11 comes twice; 14 goes to B and C.
void fillForwardingInbound(const ScratchBoard& board) {
  setUpTossBoard(board);
  board.writeStandardConfig({"INBOUND IN", "AKA1 2:280/1",
                             "AREA1 FIDOTEST " + conferenceFileOf("FIDOTEST") + " 1:234/10 1:234/20 1:234/30",
                             "AREA2 RBBS_PC " + conferenceFileOf("RBBS_PC") + " 1:234/10"});
  for (const char* tag : {"FIDOTEST", "RBBS_PC"}) MessageBaseBuilder().lastRecord(400).writeTo(conferenceFileOf(tag));
  auto seenByB = [](int serial) {
    PacketMessage message = echomailIn("FIDOTEST", serial);
    message.text.replace(message.text.find("SEEN-BY: 234/5 10"), 17, "SEEN-BY: 234/5 10 20");
    return message;
  };
  board.writeFile("IN/00000001.PKT", packetBytes({1, 234, 10, 1, 234, 5,
                                                  {netmailTo("Jane Sysop", 1), seenByB(11), echomailIn("RBBS_PC", 12)}}));
  board.writeFile("IN/00000002.pkt", packetBytes({1, 234, 10, 1, 234, 5,
                                                  {echomailIn("FIDOTEST", 14), seenByB(11), netmailTo("Jane Sysop", 2)}}));
  std::string third = packetBytes({1, 234, 10, 1, 234, 5, {seenByB(15), netmailTo("Jane Sysop", 3)}});
#ifdef _WIN32
  board.writeFile("IN/00000003.pkt", third);
#else
  board.writeFile("IN/00000003.SU1", zipBytes({{"3.pkt", third}}));
#endif
}

// The queue's committed copies, counted by letter and link node; the file
// ends at the committed mark.
std::map<std::pair<int, int>, int> queuedCopies(const ScratchBoard& board) {
  std::map<std::pair<int, int>, int> copies;
  std::unique_ptr<File> queue = fileSystem().open(std::string(kForwardingQueueName), OpenMode::kReadOnly);
  QueueMarks marks = readQueueMarks(*queue);
  EXPECT_EQ(queue->size(), placeInFile(marks, marks.committed));
  EXPECT_EQ(marks.base, 0u);
  QueuedCopy copy;
  uint64_t at = 0;
  while (readQueuedCopy(*queue, marks, at, marks.committed, copy)) {
    size_t letter = copy.packed.find("Letter ");
    if (letter != std::string::npos) ++copies[{std::stoi(copy.packed.substr(letter + 7)), copy.link.node}];
    at = copy.end;
  }
  EXPECT_EQ(at, marks.committed) << "every committed entry whole";
  queue->close();
  (void)board;
  return copies;
}

void expectEveryEchomailOnceAndItsCopiesQueuedOnce(const ScratchBoard& board) {
  EXPECT_EQ(lettersPosted(board), (std::map<int, int>{{1, 1}, {2, 1}, {3, 1}}));
  EXPECT_EQ(lettersPosted(board, conferenceFileOf("FIDOTEST")), (std::map<int, int>{{11, 1}, {14, 1}, {15, 1}}));
  EXPECT_EQ(lettersPosted(board, conferenceFileOf("RBBS_PC")), (std::map<int, int>{{12, 1}}));
  EXPECT_EQ(queuedCopies(board), (std::map<std::pair<int, int>, int>{{{11, 30}, 1}, {{14, 20}, 1}, {{14, 30}, 1},
                                                                     {{15, 30}, 1}}));
  EXPECT_TRUE(fs::is_empty(board.path() + "/IN"));
}

void expectEveryLetterOnceAndOnlyTheEchomailKept(const ScratchBoard& board) {
  const std::map<int, int> once = {{1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}};
  EXPECT_EQ(lettersPosted(board), once);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(board.path() + "/IN")) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
#ifdef _WIN32
  const std::vector<std::string> kept = {"00000004.PKT.echo"};
#else
  const std::vector<std::string> kept = {"00000004.PKT.echo", "e.pkt.echo"};
#endif
  EXPECT_EQ(names, kept);
}

// A toss that keeps the echomail ends with 3 when it kept it itself, with 0
// when an earlier run did.
bool inOrder(int status) { return status == 0 || status == 3; }

// An inbound to toss, and what must hold once a stopped run was run again.
struct Inbound {
  std::function<void(const ScratchBoard&)> fill;
  std::function<void(const ScratchBoard&)> expect;
  int cleanStatus = 3;  // a clean toss's exit status
};
const Inbound kNetmailInbound{fillInbound, expectEveryLetterOnceAndOnlyTheEchomailKept};
const Inbound kEchomailInbound{fillEchoInbound, expectEveryEchomailOnceAndOnlyTheUncarriedKept};
const Inbound kForwardingInbound{fillForwardingInbound, expectEveryEchomailOnceAndItsCopiesQueuedOnce, 0};

// Operations counted in a clean toss of the inbound.
int operationsOfACleanToss(const Inbound& inbound) {
  ScratchBoard board;
  inbound.fill(board);
  FaultyFileSystem counting(FaultPlan{});
  EXPECT_EQ(runTossInProcess(&counting), inbound.cleanStatus);
  inbound.expect(board);
  return counting.counted();
}

void failAtEachOperationThenRerun(const Inbound& inbound) {
  int operations = operationsOfACleanToss(inbound);
  ASSERT_GT(operations, 50);
  for (size_t torn : {size_t{0}, size_t{5}}) {
    for (int failAt = 1; failAt <= operations; ++failAt) {
      SCOPED_TRACE("fail at operation " + std::to_string(failAt) + ", torn " + std::to_string(torn));
      ScratchBoard board;
      inbound.fill(board);
      FaultPlan plan;
      plan.failAt = failAt;
      plan.platformError = ENOSPC;
      plan.tornWriteBytes = torn;
      FaultyFileSystem faulty(plan);
      int status = runTossInProcess(&faulty);
      EXPECT_TRUE(inOrder(status) || status == 1 || status == 255) << status;
      EXPECT_TRUE(inOrder(runTossInProcess()));
      inbound.expect(board);
      if (::testing::Test::HasFailure()) return;
    }
  }
}

TEST(TossReliability, AFailureAtAnyFileOperationThenARerunPostsEverythingOnce) {
  failAtEachOperationThenRerun(kNetmailInbound);
}

TEST(TossReliability, AFailureAtAnyFileOperationThenARerunQueuesEachEchomailsCopiesOnce) {
  failAtEachOperationThenRerun(kForwardingInbound);
}

TEST(TossReliability, AFailureAtAnyFileOperationThenARerunPostsEachEchomailOnceInItsConference) {
  failAtEachOperationThenRerun(kEchomailInbound);
}

// The files a toss writes that must be on disk before a packet leaves the
// inbound or is kept under another name: all but the log, the lock, the
// journal (ended after the rest is on disk, read only while it is not) and
// the inbound's own files.
bool mustBeOnDiskFirst(const std::string& path) {
  for (const char* apart : {"TARSIER.LOG", "TARSIER.LCK", "TARSIER.TJN"})
    if (path.find(apart) != std::string::npos) return false;
  return path.find("IN/") == std::string::npos && path.find("IN\\") == std::string::npos;
}

// A power loss must never take mail whose packet is gone: whenever a toss
// removes a packet or bundle or keeps it under another name, every file
// written before is synced since.
TEST(TossReliability, EveryFileMailWentIntoIsOnDiskBeforeItsPacketLeavesTheInbound) {
  for (const Inbound* inbound : {&kNetmailInbound, &kEchomailInbound, &kForwardingInbound}) {
    ScratchBoard board;
    inbound->fill(board);
    std::vector<std::string> items;  // what the mailer left; a bundle's packets come and go inside it
    for (const auto& entry : fs::directory_iterator(board.path() + "/IN")) items.push_back(entry.path().filename().string());
    auto itemLeaving = [&](const TracedOperation& traced) {
      if (traced.operation != FileOperation::kRemove && traced.operation != FileOperation::kRename) return false;
      std::string name = fs::path(traced.path).filename().string();
      return std::any_of(items.begin(), items.end(), [&](const std::string& item) {
        return traced.operation == FileOperation::kRemove ? name == item : name.rfind(item + ".", 0) == 0;
      });
    };
    FaultyFileSystem tracing(FaultPlan{});
    ASSERT_EQ(runTossInProcess(&tracing), inbound->cleanStatus);
    std::set<std::string> unsynced;
    int packetsGone = 0;
    for (const TracedOperation& traced : tracing.trace()) {
      if ((traced.operation == FileOperation::kWrite || traced.operation == FileOperation::kTruncate) &&
          mustBeOnDiskFirst(traced.path))
        unsynced.insert(traced.path);
      if (traced.operation == FileOperation::kSync) unsynced.erase(traced.path);
      if (!itemLeaving(traced)) continue;
      ++packetsGone;
      for (const std::string& path : unsynced) ADD_FAILURE() << path << " not on disk when " << traced.path << " went";
    }
    EXPECT_GE(packetsGone, 3);
  }
}

#ifndef _WIN32
// Passes every operation to the real file system, and kills the process at
// the chosen operation that changes a file.
class KillingFileSystem : public FileSystem {
 public:
  // Kills at the killAt-th change, or at the first sync of the file named
  // syncedPath.
  explicit KillingFileSystem(int killAt, std::string syncedPath = "")
      : killAt_(killAt), syncedPath_(std::move(syncedPath)) {}

  // Counts a changing operation; true when it is the one to die at.
  bool dueNow() { return ++changes_ == killAt_; }
  int changes() const { return changes_; }
  [[noreturn]] static void die() {
    ::raise(SIGKILL);
    ::_exit(99);
  }

  std::unique_ptr<File> open(const std::string& path, OpenMode mode) override {
    if (mode != OpenMode::kReadOnly && dueNow()) die();
    return std::make_unique<KillingFile>(posixFileSystem().open(path, mode), *this, path == syncedPath_);
  }
  bool isRegularFile(const std::string& path) override { return posixFileSystem().isRegularFile(path); }
  bool isDirectory(const std::string& path) override { return posixFileSystem().isDirectory(path); }
  EntryKind entryKindOf(const std::string& path) override { return posixFileSystem().entryKindOf(path); }
  std::optional<FileIdentity> identityOf(const std::string& path) override { return posixFileSystem().identityOf(path); }
  std::vector<std::string> listDirectory(const std::string& path) override {
    return posixFileSystem().listDirectory(path);
  }
  void remove(const std::string& path) override {
    if (dueNow()) die();
    posixFileSystem().remove(path);
  }
  void rename(const std::string& from, const std::string& to) override {
    if (dueNow()) die();
    posixFileSystem().rename(from, to);
  }
  void syncDirectory(const std::string& path) override {
    if (dueNow()) die();
    posixFileSystem().syncDirectory(path);
  }

 private:
  class KillingFile : public File {
   public:
    KillingFile(std::unique_ptr<File> real, KillingFileSystem& owner, bool dieAtSync)
        : real_(std::move(real)), owner_(owner), dieAtSync_(dieAtSync) {}
    std::string readAt(int64_t offset, size_t size) override { return real_->readAt(offset, size); }
    void writeAt(int64_t offset, std::string_view bytes) override {
      if (owner_.dueNow()) {
        real_->writeAt(offset, bytes.substr(0, bytes.size() / 2));  // torn
        die();
      }
      real_->writeAt(offset, bytes);
    }
    void append(std::string_view bytes) override {
      if (owner_.dueNow()) {
        real_->append(bytes.substr(0, bytes.size() / 2));  // torn
        die();
      }
      real_->append(bytes);
    }
    int64_t size() override { return real_->size(); }
    int64_t modifiedAt() override { return real_->modifiedAt(); }
    bool tryLockExclusive() override { return real_->tryLockExclusive(); }
    FileIdentity identity() override { return real_->identity(); }
    void truncate(int64_t length) override {
      if (owner_.dueNow()) die();
      real_->truncate(length);
    }
    void sync() override {
      if (owner_.dueNow() || dieAtSync_) die();
      real_->sync();
    }
    void close() override { real_->close(); }

   private:
    std::unique_ptr<File> real_;
    KillingFileSystem& owner_;
    bool dieAtSync_;
  };

  int killAt_;
  std::string syncedPath_;
  int changes_ = 0;
};

// Runs the toss in a forked child on the file system, which kills it.
void tossKilledBy(const std::function<std::unique_ptr<KillingFileSystem>()>& killing) {
  std::fflush(nullptr);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::unique_ptr<KillingFileSystem> fileSystem = killing();
    runTossInProcess(fileSystem.get());
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
}

void killAtEachChangeThenRerun(const Inbound& inbound) {
  int changes = 0;
  {
    ScratchBoard board;
    inbound.fill(board);
    KillingFileSystem counting(0);
    ASSERT_EQ(runTossInProcess(&counting), inbound.cleanStatus);
    changes = counting.changes();
  }
  ASSERT_GT(changes, 20);
  for (int killAt = 1; killAt <= changes; ++killAt) {
    SCOPED_TRACE("killed at change " + std::to_string(killAt));
    ScratchBoard board;
    inbound.fill(board);
    tossKilledBy([&] { return std::make_unique<KillingFileSystem>(killAt); });
    EXPECT_TRUE(inOrder(runTossInProcess()));
    inbound.expect(board);
    if (::testing::Test::HasFailure()) return;
  }
}

TEST(TossReliability, AKillAtAnyChangeThenARerunPostsEverythingOnce) { killAtEachChangeThenRerun(kNetmailInbound); }

TEST(TossReliability, AKillAtAnyChangeThenARerunPostsEachEchomailOnceInItsConference) {
  killAtEachChangeThenRerun(kEchomailInbound);
}

TEST(TossReliability, AKillAtAnyChangeThenARerunQueuesEachEchomailsCopiesOnce) {
  killAtEachChangeThenRerun(kForwardingInbound);
}

// The first batch has written its netmail and echomail into MAINM.DEF and
// both conferences and put only the history and MAINM.DEF on disk: killed
// at the first conference's sync. A power loss then may also have lost the
// text of that conference's last message while its checkpoint lists it:
// the rerun takes it and everything the batch posted after it, in every
// file, back out and posts it again.
TEST(TossReliability, AKillBeforeTheConferencesAreOnDiskThenARerunPostsEachOnce) {
  for (bool textLost : {false, true}) {
    SCOPED_TRACE(textLost ? "the last message's text lost" : "killed only");
    ScratchBoard board;
    fillEchoInbound(board);
    const std::string fidotest = conferenceFileOf("FIDOTEST");
    tossKilledBy([&] { return std::make_unique<KillingFileSystem>(0, fidotest); });
    EXPECT_EQ(lettersPosted(board, fidotest), (std::map<int, int>{{11, 1}, {14, 1}}));
    EXPECT_TRUE(board.exists("IN/00000001.PKT") && board.exists("IN/00000002.pkt"));
    if (textLost) {
      std::string file = board.readFile(fidotest);
      size_t next = static_cast<size_t>(std::stoi(file.substr(74, 7)));
      file.replace((next - 2) * 128, 128, std::string(128, ' '));
      board.writeFile(fidotest, file);
      EXPECT_TRUE(boardMessages(file).back().lines.empty()) << "its header listed, its text gone";
    }
    EXPECT_TRUE(inOrder(runTossInProcess()));
    expectEveryEchomailOnceAndOnlyTheUncarriedKept(board);
  }
}

// The first batch (the two packets before the bundle) has written its
// messages into the message base and the history and put neither on disk:
// killed there, the base lists its netmail while its packets are still in
// the inbound. A power loss at that moment may also have lost the text of
// the last message while the checkpoint lists it (its records written over
// with blanks here): the rerun takes that message back out and posts it
// again.
TEST(TossReliability, AKillBeforeTheBatchIsOnDiskThenARerunPostsEachOnce) {
  const std::map<int, int> firstBatch = {{1, 1}, {2, 1}, {3, 1}, {4, 1}};
  for (bool textLost : {false, true}) {
    SCOPED_TRACE(textLost ? "the last message's text lost" : "killed only");
    ScratchBoard board;
    fillInbound(board);
    tossKilledBy([] { return std::make_unique<KillingFileSystem>(0, kTossBase); });
    EXPECT_EQ(lettersPosted(board), firstBatch);
    EXPECT_TRUE(board.exists("IN/00000001.PKT") && board.exists("IN/00000002.pkt"));
    if (textLost) {
      std::string base = board.readFile(kTossBase);
      size_t next = static_cast<size_t>(std::stoi(base.substr(74, 7)));
      base.replace((next - 2) * 128, 128, std::string(128, ' '));
      board.writeFile(kTossBase, base);
      EXPECT_EQ(lettersPosted(board).count(4), 0u);
    }
    EXPECT_TRUE(inOrder(runTossInProcess()));
    expectEveryLetterOnceAndOnlyTheEchomailKept(board);
  }
}

TEST(TossReliability, WithoutPermissionThePacketStaysAndARerunPostsNothingTwice) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the program as nobody";
  struct Case {
    const char* what;
    const char* lockedPath;  // made read-only for nobody
    size_t postedByThefirstRun;
    const char* report;
  };
  const Case cases[] = {
      {"an inbound it may not change", "IN", 6, "could not remove or rename 00000001.PKT."},
      {"a message base it may not write", kTossBase, 0, "could not open the message base MAINM.DEF."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchBoard board;
    fillInbound(board);
    for (const auto& entry : fs::recursive_directory_iterator(board.path()))
      fs::permissions(entry.path(), entry.is_directory() ? fs::perms::all : fs::perms(0666));
    fs::permissions(board.path(), fs::perms::all);
    fs::permissions(board.path() + "/" + c.lockedPath, fs::perms::owner_all | fs::perms::group_read |
                                                           fs::perms::group_exec | fs::perms::others_read |
                                                           fs::perms::others_exec);
    std::string output;
    EXPECT_EQ(runAsNobody(TARSIER_TOSS_BINARY, &output), 1) << output;
    size_t posted = 0;
    for (const auto& [letter, times] : lettersPosted(board)) posted += static_cast<size_t>(times);
    EXPECT_LE(posted, c.postedByThefirstRun);
    EXPECT_TRUE(board.exists("IN/00000001.PKT"));
    std::string log = board.readFile("TARSIER.LOG");
    EXPECT_NE(log.find(c.report), std::string::npos) << log;
    EXPECT_NE(log.find("Ended ABNORMALLY"), std::string::npos);
    EXPECT_TRUE(inOrder(runTossInProcess()));
    expectEveryLetterOnceAndOnlyTheEchomailKept(board);
  }
}

#else
TEST(TossReliability, AKillAtAnyChangeThenARerunPostsEverythingOnce) {
  GTEST_SKIP() << "needs Linux: each toss runs in a child made by fork and killed with SIGKILL";
}
TEST(TossReliability, AKillAtAnyChangeThenARerunPostsEachEchomailOnceInItsConference) {
  GTEST_SKIP() << "needs Linux: each toss runs in a child made by fork and killed with SIGKILL";
}
TEST(TossReliability, AKillAtAnyChangeThenARerunQueuesEachEchomailsCopiesOnce) {
  GTEST_SKIP() << "needs Linux: each toss runs in a child made by fork and killed with SIGKILL";
}
TEST(TossReliability, AKillBeforeTheConferencesAreOnDiskThenARerunPostsEachOnce) {
  GTEST_SKIP() << "needs Linux: the toss runs in a child made by fork and killed with SIGKILL";
}
TEST(TossReliability, WithoutPermissionThePacketStaysAndARerunPostsNothingTwice) {
  GTEST_SKIP() << "needs Linux: the toss run as the user nobody (fork, setuid)";
}
TEST(TossReliability, AKillBeforeTheBatchIsOnDiskThenARerunPostsEachOnce) {
  GTEST_SKIP() << "needs Linux: the toss runs in a child made by fork and killed with SIGKILL";
}
#endif

}  // namespace
