// Faults of the file system, one at a time, in every file operation of a
// whole run: each operation that a clean run makes fails in turn with the
// errors a real system gives, packet writes also torn part-way. After every
// faulty run the board must still be sound:
//   - every packet in the outbound reads to its end and ends with three zero
//     bytes, and no message is in it twice;
//   - the message base differs from the original only in the export marks of
//     messages whose packet is complete in the outbound or whose failure is
//     in the activity log;
//   - the run's part of TARSIER.LOG has one start line and, after an orderly
//     end, one end line;
//   - the exit status is 0, or 255 where the failure's own handler cannot
//     report it (a failure in the log once the run is past its log stage, in
//     the return letter, or in the closing sequence after the log is closed);
//   - no file is left open, and no busy flag is left in the outbound but one
//     whose removal was the operation that failed.
// A second run without faults then exports what the faulty run left, so
// that every message is in the outbound exactly once.
//
// The same on a real full file system and in a real read-only outbound.
#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "common/text.h"
#include "common/version.h"
#include "packet/export_journal.h"
#include "packet/name_case.h"
#include "pktformat/packet_reader.h"
#include "support/board.h"
#include "support/export_run.h"
#include "support/faulty_file_system.h"
#include "support/outbound_check.h"
#include "support/process.h"
#include "support/tools.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kLogName = "TARSIER.LOG";
constexpr const char* kLockName = "TARSIER.LCK";
constexpr const char* kConfigName = "TARSIER.CFG";
constexpr const char* kBaseName = "MAINM.DEF";
constexpr const char* kLetterName = "TARSIER.LTR";
constexpr const char* kJournalName = "TARSIER.JNL";
constexpr const char* kOutbound = "OUT";

constexpr std::string_view kStartedEnd = "Tarsier (" TARSIER_VERSION ") Started";
constexpr std::string_view kEndedNormallyEnd = "Tarsier (" TARSIER_VERSION ") Ended Normally";
constexpr std::string_view kEndedAbnormallyEnd = "Tarsier (" TARSIER_VERSION ") Ended ABNORMALLY";
constexpr std::string_view kDestinationReport = "Drat!...The destination address appears to not be proper.";
constexpr std::string_view kLogOpenProblem = "There is a problem opening up TARSIER.LOG...";
constexpr std::string_view kLockOpenProblem = "There is a problem opening up TARSIER.LCK...";

// The board's netmail, each message found again in the packets by its tag.
struct Netmail {
  const char* number;
  const char* subject;
  const char* fromName;
  const char* status;
  const char* tag;
  bool exportable;  // false: its destination is unusable, it is skipped
};

const Netmail kNetmail[] = {
    {"0001", "1:234/6", "JOHN CALLER", " ", "M1", true},     // a new packet
    {"0002", "1:234/6", "SYSOP", " ", "M2", true},           // appended to M1's packet in the same run
    {"0003", "1:40000/1", "MARY CALLER", " ", "M3", false},  // unusable net: skipped, a letter in RTS mode
    {"0004", "2:280/1", "JOHN CALLER", " ", "M4", true},     // another zone, from the AKA, into OUT.002
    {"0005", "1:234/7.3", "JOHN CALLER", "*", "M5", true},   // a point, private
    {"0006", "1:234/8", "JOHN CALLER", " ", "M6", true},     // continues a packet of an earlier run
};
// The message of the earlier run already in 00EA0008.OUT.
const Netmail kEarlierMail = {"0000", "1:234/8", "JOHN CALLER", " ", "M0", true};

BoardMessage boardMessage(const Netmail& mail) {
  BoardMessage message;
  message.number = mail.number;
  message.subject = mail.subject;
  message.fromName = mail.fromName;
  message.status = mail.status;
  message.lines = {"Hello there.", tagLine(mail.tag), "Bye."};
  return message;
}

// The process's open files: its file descriptors, or on Windows its handles.
int openDescriptors() {
#ifdef _WIN32
  DWORD handles = 0;
  return GetProcessHandleCount(GetCurrentProcess(), &handles) ? static_cast<int>(handles) : -1;
#else
  int count = 0;
  DIR* dir = ::opendir("/proc/self/fd");
  if (!dir) return -1;
  while (dirent* entry = ::readdir(dir)) count += entry->d_name[0] != '.' ? 1 : 0;
  ::closedir(dir);
  return count;
#endif
}

// PATH without msgform for a scope: a return letter is written and deleted,
// but nothing posts it into the message base.
class ScopedPathWithoutMsgform {
 public:
  ScopedPathWithoutMsgform() {
    const char* path = std::getenv("PATH");
    if (path) saved_ = path;
    setEnvironment("PATH", "/nonexistent-tarsier-test-path");
  }
  ~ScopedPathWithoutMsgform() {
    if (saved_) setEnvironment("PATH", *saved_);
    else unsetEnvironment("PATH");
  }

 private:
  std::optional<std::string> saved_;
};

// The board as every case starts from it, and as a clean run leaves it.
struct BoardImage {
  std::string directory;
  std::string base;        // MAINM.DEF before the run
  std::string markedBase;  // MAINM.DEF after a clean run: every message marked
  std::string log;         // TARSIER.LOG before the run (an earlier run's lines)
  std::map<std::string, std::string> outbound;
  std::vector<int> headerRecords;  // the header record of each of kNetmail
};

void copyBoard(const std::string& from, const std::string& to) {
  for (const auto& entry : fs::directory_iterator(from))
    fs::copy(entry.path(), to / entry.path().filename(), fs::copy_options::recursive);
}

// Writes the board into the current directory: the configuration with an
// AKA for zone 2, the outbound and its zone 2 directory, the packet and log
// of an earlier run, and the message base of kNetmail.
void writeBoard(ScratchBoard& board) {
  board.writeStandardConfig({"AKA1 2:280/100"});
  board.makeDirectory("OUT.002");
  board.writeFile(kBaseName, MessageBaseBuilder().add(boardMessage(kEarlierMail)).bytes());
  if (runInProcess() != 0) throw std::runtime_error("the earlier run failed");
  MessageBaseBuilder builder;
  for (const Netmail& mail : kNetmail) builder.add(boardMessage(mail));
  board.writeFile(kBaseName, builder.bytes());
}

std::vector<int> headerRecordsOf(const std::string& base) {
  std::vector<int> records;
  for (const Netmail& mail : kNetmail) {
    int found = 0;
    for (int record = 3; record * 128 <= static_cast<int>(base.size()); ++record) {
      std::string header = recordOf(base, record);
      if (header[115] == '\xE1' && header.substr(1, 4) == mail.number) found = record;
    }
    records.push_back(found);
  }
  return records;
}

std::vector<std::string> lines(const std::string& log) { return crlfLines(log); }

// A finished batch leaves a zero as the journal's first byte.
bool journalHoldsABatch() {
  std::string journal = fs::exists(kJournalName) ? readWholeFile(kJournalName) : "";
  return !journal.empty() && journal[0] != '\0';
}

bool endsWith(const std::string& text, std::string_view end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

int countLinesEnding(const std::vector<std::string>& lines, std::string_view end) {
  return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return endsWith(l, end); }));
}

// End lines of one kind: the stamp, the end text, the run's figures.
int countEndLines(const std::vector<std::string>& lines, std::string_view end) {
  return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
    return l.size() > 20 && l.compare(20, end.size(), end) == 0;
  }));
}

int endLines(const std::vector<std::string>& lines) {
  return countEndLines(lines, kEndedNormallyEnd) + countEndLines(lines, kEndedAbnormallyEnd);
}

// The packet stage's error line for a message: "ERROR!  Error was  61  on message number 0004".
bool logNamesFailureOf(const std::vector<std::string>& lines, const Netmail& mail) {
  std::string end = std::string(" on message number ") + mail.number;
  for (const std::string& line : lines)
    if (line.rfind("ERROR!  Error was ", 0) == 0 && endsWith(line, end)) return true;
  return std::find(lines.begin(), lines.end(), kDestinationReport) != lines.end() && !mail.exportable;
}

std::vector<std::string> allTags() {
  std::vector<std::string> tags;
  for (const Netmail& mail : kNetmail)
    if (mail.exportable) tags.push_back(mail.tag);
  return tags;
}

// The exit status of a failure that the stage in force catches: the run
// ends abnormally (1), or, where the failure costs nothing, it ends with
// the skipped message of the board (3); the log's end line tells which.
constexpr int kCaughtStatus = -1;

// Where a run stands when an operation fails, from the clean run's trace:
// what exit status the failure gives, and whether the log's stage catches it.
struct FaultPlace {
  int status;  // kCaughtStatus: 1 or 3, as the log's end line says
  bool logStage;
  const char* why;
};

FaultPlace placeOf(const std::vector<TracedOperation>& trace, size_t index) {
  const TracedOperation& target = trace[index];
  bool configurationRead = false;
  for (size_t i = 0; i < index; ++i) configurationRead |= trace[i].path == kConfigName;
  bool takingTheLock = target.path == kLockName &&
                      (target.operation == FileOperation::kOpen || target.operation == FileOperation::kLock);
  if (takingTheLock) return {1, true, "the board lock is taken first: the run reports it, touches nothing and ends abnormally"};
  if (target.path == kLogName && !configurationRead)
    return {1, true, "the log stage reports it on the console and ends the run"};
  if (target.path == kLogName) return {255, false, "the handler of the stage in force cannot write its report"};
  if (target.path == kLetterName) return {255, false, "the return letter runs inside the destination handler"};
  if (target.path == kBaseName && target.operation == FileOperation::kClose)
    return {255, false, "the closing sequence has closed the log: the handler cannot write its report"};
  return {kCaughtStatus, false, "caught by the stage in force"};
}

struct FaultCase {
  size_t traceIndex;
  TracedOperation target;
  int platformError;
  size_t tornBytes;
  FaultPlace place;

  std::string describe() const {
    std::string text = std::string(operationName(target.operation)) + " #" + std::to_string(target.ordinal) + " of " +
                       target.path + " with " + std::strerror(platformError);
    if (tornBytes > 0)
      text += ", torn after " + std::to_string(tornBytes) + " of " + std::to_string(target.bytes) + " bytes";
    return text;
  }
};

const int kPlatformErrors[] = {ENOSPC, EIO, EACCES, EMFILE};
const int kTornWriteErrors[] = {ENOSPC, EIO};

bool isPacketPath(const std::string& path) { return path.rfind(std::string(kOutbound), 0) == 0; }

// Torn-write points of a packet write: a byte, two, half, and one, two and
// three bytes short of the whole.
std::vector<size_t> tornPoints(size_t bytes) {
  std::set<size_t> points = {1, 2, bytes / 2, bytes - 3, bytes - 2, bytes - 1};
  std::vector<size_t> inside;
  for (size_t p : points)
    if (p > 0 && p < bytes) inside.push_back(p);
  return inside;
}

std::vector<FaultCase> faultCases(const std::vector<TracedOperation>& trace) {
  std::vector<FaultCase> cases;
  for (FileOperation operation : kEveryFileOperation)
    for (size_t i = 0; i < trace.size(); ++i) {
      if (trace[i].operation != operation) continue;
      for (int error : kPlatformErrors) cases.push_back({i, trace[i], error, 0, placeOf(trace, i)});
      if (operation == FileOperation::kWrite && isPacketPath(trace[i].path))
        for (size_t torn : tornPoints(trace[i].bytes))
          for (int error : kTornWriteErrors) cases.push_back({i, trace[i], error, torn, placeOf(trace, i)});
    }
  return cases;
}

// Collects invariant violations, each with the cases that showed it.
class Violations {
 public:
  void add(const std::string& what, const std::string& caseName) { byKind_[what].push_back(caseName); }
  bool empty() const { return byKind_.empty(); }
  std::string report() const {
    std::string text;
    for (const auto& [what, cases] : byKind_) {
      text += what + " (" + std::to_string(cases.size()) + " cases), e.g.:\n";
      for (size_t i = 0; i < cases.size() && i < 3; ++i) text += "    " + cases[i] + "\n";
    }
    return text;
  }

 private:
  std::map<std::string, std::vector<std::string>> byKind_;
};

std::string joined(const std::vector<std::string>& items) {
  std::string text;
  for (const std::string& item : items) text += (text.empty() ? "" : ", ") + item;
  return text;
}

// The checks after a faulty run (and, with second set, after the run that follows it).
class BoardChecker {
 public:
  BoardChecker(const BoardImage& image, Violations& violations, std::string caseName,
               std::string outbound = kOutbound)
      : image_(image), violations_(violations), case_(std::move(caseName)), outbound_(std::move(outbound)) {}

  void fail(const std::string& what) { violations_.add(what, case_); }

  // The run's own part of the log; the earlier part must stand as it was.
  std::vector<std::string> newLogLines(const std::string& before) {
    std::string log = readWholeFile(kLogName);
    if (log.compare(0, before.size(), before) != 0) {
      fail("the log's earlier lines changed");
      return lines(log);
    }
    return lines(log.substr(before.size()));
  }

  void afterFaultyRun(int status, const FaultPlace& place) {
    bool caught = place.status == kCaughtStatus && (status == 1 || status == 3);
    if (status != place.status && !caught)
      fail("exit status " + std::to_string(status) + " where " + std::to_string(place.status) + " was due: " +
           place.why);
    OutboundFindings outbound = readOutbound(outbound_);
    for (const std::string& damage : outbound.damaged) fail("damaged packet " + damage);
    // A new packet not yet renamed into place may wait for the next run
    // while the journal holds the batch it belongs to.
    bool batchLeft = journalHoldsABatch();
    for (const std::string& stray : outbound.strays)
      if (!batchLeft || !endsWith(stray, ".tarsier-new")) fail("file left in the outbound: " + stray);
    std::vector<std::string> twice = tagsOutside(outbound, allTags(), 0, 1);
    if (!twice.empty()) fail("message in the outbound more than once: " + joined(twice));
    if (!tagsOutside(outbound, {kEarlierMail.tag}, 1, 1).empty()) fail("the earlier run's message was lost");

    std::vector<std::string> log = newLogLines(image_.log);
    if (place.logStage) {
      if (!log.empty()) fail("the log got lines although it could not be opened");
      if (readWholeFile(kBaseName) != image_.base) fail("message base changed although the log could not be opened");
      if (outboundSnapshot(outbound_) != image_.outbound) fail("outbound changed although the log could not be opened");
      return;
    }
    int starts = countLinesEnding(log, kStartedEnd);
    int ends = endLines(log);
    if ((status == 1 || status == 3) && (starts != 1 || ends != 1))
      fail("the log has " + std::to_string(starts) + " start and " + std::to_string(ends) + " end lines after exit " +
           std::to_string(status));
    if (status == 3 && countEndLines(log, kEndedNormallyEnd) != 1) fail("exit 3 without a normal end line");
    if (status == 1 && countEndLines(log, kEndedAbnormallyEnd) != 1) fail("exit 1 without an abnormal end line");
    // A run stopped by an uncaught failure has no end line of its own; one
    // written before a failure in the closing sequence stands.
    if (status == 255 && (starts > 1 || ends > 1))
      fail("the log has " + std::to_string(starts) + " start and " + std::to_string(ends) + " end lines after exit " +
           std::to_string(status));

    std::string base = readWholeFile(kBaseName);
    if (base.size() != image_.base.size()) {
      fail("the message base changed its length");
      return;
    }
    for (int record = 1; record * 128 <= static_cast<int>(base.size()); ++record) {
      std::string now = recordOf(base, record);
      if (now != recordOf(image_.base, record) && now != recordOf(image_.markedBase, record))
        fail("a record of the message base is neither as it was nor as marked");
    }
    unmarked_.clear();
    for (size_t i = 0; i < std::size(kNetmail); ++i) {
      const Netmail& mail = kNetmail[i];
      int header = image_.headerRecords[i];
      bool marked = recordOf(base, header) == recordOf(image_.markedBase, header);
      bool inPacket = outbound.tags.count(mail.tag) > 0;
      // Only a message whose destination is unusable may be marked without a
      // packet; a failure of the disk or the system leaves it for the next run.
      if (marked && !inPacket && mail.exportable)
        fail(std::string("marked without a packet: message ") + mail.number);
      if (marked && !inPacket && !logNamesFailureOf(log, mail))
        fail(std::string("marked without a packet and without a failure in the log: message ") + mail.number);
      if (!marked) unmarked_.push_back(mail.tag);
    }
  }

  // The run that follows, without faults, exports what is left.
  void afterSecondRun(int status) {
    if (status != 0 && status != 3) fail("the second run ended with exit status " + std::to_string(status));
    if (readWholeFile(kBaseName) != image_.markedBase) fail("the second run did not leave every message marked");
    OutboundFindings outbound = readOutbound(outbound_);
    for (const std::string& damage : outbound.damaged) fail("after the second run, damaged packet " + damage);
    for (const std::string& stray : outbound.strays)
      fail("after the second run, file left in the outbound: " + stray);
    for (const std::string& flag : outbound.flags) fail("after the second run, busy flag left: " + flag);
    // Every netmail that can go out is in the outbound: none was lost.
    std::vector<std::string> missing = tagsOutside(outbound, allTags(), 1, 1000);
    if (!missing.empty()) fail("after the second run, netmail missing from the outbound: " + joined(missing));
    for (const auto& [tag, count] : outbound.tags)
      if (count > 1) fail("after the second run, message " + tag + " in the outbound " + std::to_string(count) + " times");
  }

 private:
  const BoardImage& image_;
  Violations& violations_;
  std::string case_;
  std::string outbound_;
  std::vector<std::string> unmarked_;
};

class FaultInjectionTest : public ::testing::Test {
 protected:
  // The board written once into image.directory, and a clean run over a
  // copy of it, whose trace and result every case is measured against.
  void SetUp() override {
    BoardImage& image = image_;
    image.directory = imageBoard_.path();
    writeBoard(imageBoard_);
    image.base = imageBoard_.readFile(kBaseName);
    image.log = imageBoard_.readFile(kLogName);
    image.outbound = outboundSnapshot(kOutbound);
    image.headerRecords = headerRecordsOf(image.base);
    ScratchBoard clean;
    copyBoard(image.directory, clean.path());
    FaultyFileSystem counting(FaultPlan{});
    ASSERT_EQ(runInProcess({"RTS"}, &counting), 3);  // message 0003 skipped
    trace_ = counting.trace();
    image.markedBase = clean.readFile(kBaseName);
    OutboundFindings outbound = readOutbound(kOutbound);
    ASSERT_TRUE(outbound.damaged.empty()) << joined(outbound.damaged);
    ASSERT_TRUE(tagsOutside(outbound, allTags(), 1, 1).empty());
    ASSERT_EQ(countEndLines(lines(clean.readFile(kLogName)), kEndedNormallyEnd), 2);
    for (int record : image.headerRecords) {
      ASSERT_GT(record, 0);
      ASSERT_NE(recordOf(image.markedBase, record), recordOf(image.base, record));
    }
  }

  ScopedPathWithoutMsgform noMsgform_;
  ScratchBoard imageBoard_;
  BoardImage image_;
  std::vector<TracedOperation> trace_;
};

TEST_F(FaultInjectionTest, EveryFileOperationOfARunFailsInTurnAndTheBoardStaysSound) {
  std::map<FileOperation, int> operations;
  for (const TracedOperation& traced : trace_) ++operations[traced.operation];
  std::vector<FaultCase> cases = faultCases(trace_);
  Violations violations;
  int injected = 0, torn = 0, uncaught = 0;
  for (const FaultCase& c : cases) {
    std::string name = c.describe();
    BoardChecker check(image_, violations, name);
    ScratchBoard board;
    copyBoard(image_.directory, board.path());
    FaultPlan plan;
    plan.failAt = c.target.ordinal;
    plan.platformError = c.platformError;
    plan.tornWriteBytes = c.tornBytes;
    FileOperation operation = c.target.operation;
    plan.counts = [operation](FileOperation seen) { return seen == operation; };
    FaultyFileSystem faulty(plan);
    int descriptors = openDescriptors();
    int status = runInProcess({"RTS"}, &faulty);
    if (openDescriptors() != descriptors) check.fail("a file was left open");
    if (!faulty.injected()) {
      check.fail("the fault was never reached");
      continue;
    }
    // The run went the clean run's way up to the fault.
    const std::vector<TracedOperation>& seen = faulty.trace();
    if (seen.size() < static_cast<size_t>(c.target.ordinal) || seen[c.target.ordinal - 1].path != c.target.path)
      check.fail("the faulty run met another file at the fault");
    ++injected;
    torn += c.tornBytes > 0 ? 1 : 0;
    uncaught += status == 255 ? 1 : 0;
    check.afterFaultyRun(status, c.place);
    std::string_view openReport = c.target.path == kLockName ? kLockOpenProblem : kLogOpenProblem;
    if (c.place.logStage && !pauseSnapshots.empty() && pauseSnapshots.front().screen.rowText(5).rfind(openReport, 0) != 0)
      check.fail("no report on the console of the file that could not be opened");
    // A busy flag stays only where its removal was the operation that failed.
    for (const std::string& flag : readOutbound(kOutbound).flags)
      if (c.target.operation != FileOperation::kRemove || c.target.path != flag)
        check.fail("busy flag left in the outbound: " + flag);
    check.afterSecondRun(runInProcess({"RTS"}));
  }

  std::vector<std::string> perKind;
  for (const auto& [operation, count] : operations)
    perKind.push_back(std::string(operationName(operation)) + " " + std::to_string(count));
  std::string figures = "fault injection: " + std::to_string(trace_.size()) + " file operations in a clean run (" +
                        joined(perKind) + "), " + std::to_string(cases.size()) + " cases run, " + std::to_string(injected) + " faults injected (" +
             std::to_string(torn) + " torn packet writes), " + std::to_string(uncaught) + " ended with 255";
  std::cout << figures << "\n";
  RecordProperty("figures", figures);
  EXPECT_TRUE(violations.empty()) << violations.report();
}


// The real file system: a disk that is full, and an outbound that the user
// running tarsier may not write. The first message stops the run with the
// platform's error named; nothing is marked and nothing in the outbound
// changes, and once the sysop has mended the cause the next run sends all.

#ifndef _WIN32
// Mounts a small tmpfs on a directory for a scope.
class TmpfsMount {
 public:
  TmpfsMount(std::string directory, const std::string& options) : directory_(std::move(directory)) {
    mounted_ = ::mount("tmpfs", directory_.c_str(), "tmpfs", 0, options.c_str()) == 0;
    error_ = mounted_ ? 0 : errno;
  }
  ~TmpfsMount() {
    if (mounted_) ::umount2(directory_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }
  std::string failure() const { return "cannot mount a tmpfs: " + std::string(std::strerror(error_)); }

 private:
  std::string directory_;
  bool mounted_ = false;
  int error_ = 0;
};

// Writes until the file system holding path is full.
void fillUp(const std::string& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  std::string block(4096, 'F');
  while (::write(fd, block.data(), block.size()) > 0) {
  }
  int error = errno;
  ::close(fd);
  ASSERT_EQ(error, ENOSPC);
  // Whatever room was left under a page is taken byte by byte.
  fd = ::open(path.c_str(), O_WRONLY | O_APPEND);
  while (::write(fd, "F", 1) == 1) {
  }
  ::close(fd);
}

// The packet stage's report of a failure that is not the message's, after
// its first two lines (the stage's text, the file and the system's words):
// the cause named, the message left unmarked, the abnormal end.
std::vector<std::string> packetFailureLines(int errorNumber, std::string_view meaning, const Netmail& mail) {
  return {"The cause: error " + std::to_string(errorNumber) + ", " + std::string(meaning) + ".",
          "The message is left unmarked; the next run will send it.",
          "ERROR!  Error was  " + std::to_string(errorNumber) + "  on message " + mail.number};
}

// After a run whose first packet failed with errorNumber: the report, the
// abnormal end with its reason on standard error, no message marked, the
// outbound as it was, and the invariants of every faulty run.
void expectFirstPacketLeft(const BoardImage& image, int status, const std::string& output, int errorNumber,
                           std::string_view meaning, const std::string& outbound,
                           const std::map<std::string, std::string>& before) {
  Violations violations;
  BoardChecker check(image, violations, "the real file system", outbound);
  check.afterFaultyRun(status, {1, false, "a packet that cannot be written ends the run"});
  EXPECT_TRUE(violations.empty()) << violations.report();
  std::vector<std::string> log = crlfLines(readWholeFile(kLogName).substr(image.log.size()));
  std::vector<std::string> report = packetFailureLines(errorNumber, meaning, kNetmail[0]);
  auto block = std::search(log.begin(), log.end(), report.begin(), report.end());
  ASSERT_TRUE(block != log.end() && block - log.begin() >= 2) << output;
  // The outbound is there: no question whether it exists; the file and the
  // system's words are in the log, not only on standard error.
  EXPECT_EQ(block[-2], "Drat!...Tarsier choked while trying to write netmail packet.");
  EXPECT_NE(block[-1].find(": "), std::string::npos) << block[-1];
  EXPECT_NE(output.find(block[-1]), std::string::npos) << output;
  EXPECT_EQ(log.back().substr(20, kEndedAbnormallyEnd.size()), kEndedAbnormallyEnd);
  EXPECT_NE(output.find("tarsier: ended abnormally: error " + std::to_string(errorNumber) + " on message 0001"),
            std::string::npos)
      << output;
  EXPECT_EQ(readWholeFile(kBaseName), image.base);  // nothing marked
  EXPECT_EQ(outboundSnapshot(outbound), before);
}

#endif

TEST_F(FaultInjectionTest, AFullDiskUnderTheOutboundLeavesTheMailFor61) {
#ifdef _WIN32
  GTEST_SKIP() << "needs Linux: a small tmpfs mounted as the full disk";
#else
  ScratchBoard board;
  copyBoard(image_.directory, board.path());
  board.makeDirectory("DISK");
  TmpfsMount disk(board.path() + "/DISK", "size=64k");
  if (!disk.mounted()) {
    if (toolsRequired()) FAIL() << disk.failure();
    GTEST_SKIP() << disk.failure();
  }
  // The outbound and its zone directory on the small disk, with the earlier
  // run's packet grown by a long line to end 10 bytes short of a page: the
  // next message must cross into a page that the full disk cannot give, so
  // that the write is torn for real and the packet must be cut back.
  std::string configuration = board.readFile(kConfigName);
  ASSERT_NE(configuration.find("OUTBOUND OUT\r"), std::string::npos);
  configuration.replace(configuration.find("OUTBOUND OUT\r"), 12, "OUTBOUND DISK/OUT");
  board.writeFile(kConfigName, configuration);
  board.makeDirectory("DISK/OUT");
  board.makeDirectory("DISK/OUT.002");
  std::string packet = board.readFile("OUT/00EA0008.OUT");
  ASSERT_NE(packet.find("Bye.\r"), std::string::npos);
  size_t lineEnd = packet.find("Bye.\r") + 5;
  size_t longLine = 4096 - 10 - packet.size() - 1;
  packet.insert(lineEnd, std::string(longLine, 'x') + "\r");
  ASSERT_EQ(packet.size(), 4086u);
  board.writeFile("DISK/OUT/00EA0008.OUT", packet);
  ASSERT_TRUE(readPacket(packet).valid);
  fillUp(board.path() + "/DISK/FILLER");
  std::map<std::string, std::string> before = outboundSnapshot("DISK/OUT");

  std::string output;
  int status = runBinary({}, &output);
  expectFirstPacketLeft(image_, status, output, 61, "the disk is full", "DISK/OUT", before);

  // Room made on the disk: the next run sends everything.
  fs::remove(board.path() + "/DISK/FILLER");
  Violations violations;
  BoardChecker(image_, violations, "after the disk was cleared", "DISK/OUT").afterSecondRun(runBinary({}, &output));
  EXPECT_TRUE(violations.empty()) << violations.report() << output;
#endif
}

TEST_F(FaultInjectionTest, AReadOnlyOutboundLeavesTheMailFor75) {
#ifdef _WIN32
  GTEST_SKIP() << "needs Linux: the run as the user nobody (fork, setuid) in an outbound of mode 0555";
#else
  ScratchBoard board;
  copyBoard(image_.directory, board.path());
  // The program copied where any user may run it; the board open to that
  // user but for the outbound and its zone directory (and the packet in it,
  // owned by root).
  board.makeDirectory("bin");
  fs::copy_file(TARSIER_BINARY, board.path() + "/bin/tarsier");
  fs::permissions(board.path() + "/bin", fs::perms(0755));
  fs::permissions(board.path() + "/bin/tarsier", fs::perms(0755));
  fs::permissions(board.path(), fs::perms(0755));
  fs::permissions(board.path() + "/" + kBaseName, fs::perms(0666));
  fs::permissions(board.path() + "/" + kLogName, fs::perms(0666));
  board.writeFile("TARSIER.JNL", "");
  fs::permissions(board.path() + "/TARSIER.JNL", fs::perms(0666));
  fs::permissions(board.path() + "/TARSIER.MID", fs::perms(0666));
  fs::permissions(board.path() + "/TARSIER.LCK", fs::perms(0666));
  fs::permissions(board.path() + "/OUT/00EA0008.OUT", fs::perms(0444));
  fs::permissions(board.path() + "/OUT", fs::perms(0555));
  fs::permissions(board.path() + "/OUT.002", fs::perms(0555));
  std::map<std::string, std::string> before = outboundSnapshot(kOutbound);

  std::string output;
  int status = runAsNobody(board.path() + "/bin/tarsier", &output);
  expectFirstPacketLeft(image_, status, output, 75, "the file or directory may not be written", kOutbound, before);

  // The permissions mended: the next run, as the same user, sends everything.
  fs::permissions(board.path() + "/OUT", fs::perms(0777));
  fs::permissions(board.path() + "/OUT.002", fs::perms(0777));
  fs::permissions(board.path() + "/OUT/00EA0008.OUT", fs::perms(0666));
  Violations violations;
  BoardChecker(image_, violations, "after the permissions were mended")
      .afterSecondRun(runAsNobody(board.path() + "/bin/tarsier", &output));
  EXPECT_TRUE(violations.empty()) << violations.report() << output;
#endif
}

}  // namespace

namespace {

// A run over the board in the current directory whose batch stops after
// its packets are complete but before its marks: the first write into the
// message base fails. It ends abnormally, the journal holding the batch.
void runStoppedBeforeItsMarks() {
  FaultPlan plan;
  plan.failAt = 1;
  plan.platformError = EIO;
  plan.pathContains = kBaseName;
  plan.counts = [](FileOperation seen) { return seen == FileOperation::kWrite; };
  FaultyFileSystem faulty(plan);
  ASSERT_EQ(runInProcess({}, &faulty), 1);  // ended abnormally
  ASSERT_TRUE(faulty.injected());
  ASSERT_TRUE(journalHoldsABatch());
}

// A run whose batch stops after its packets are complete but before its
// marks (the first mark's write fails); then the mailer sends two packets
// before the next run: one is gone, the other replaced by a new file of
// the same name. The next run marks what those packets carried without
// sending it again and leaves the new file alone; all else goes out once.
TEST_F(FaultInjectionTest, PacketsTheMailerSentBeforeTheNextRunAreNeitherSentAgainNorCut) {
  ScratchBoard board;
  copyBoard(image_.directory, board.path());
  ASSERT_NO_FATAL_FAILURE(runStoppedBeforeItsMarks());
  ASSERT_EQ(readWholeFile(kBaseName), image_.base);

  board.makeDirectory("SENT");
  fs::rename("OUT/00EA0006.OUT", "SENT/00EA0006.OUT");
  fs::rename("OUT/00EA0008.OUT", "SENT/00EA0008.OUT");
  std::string replacement = image_.outbound.at("OUT/00EA0008.OUT");
  board.writeFile("OUT/00EA0008.OUT", replacement);

  ASSERT_EQ(runInProcess({}), 0);
  EXPECT_EQ(readWholeFile(kBaseName), image_.markedBase);
  EXPECT_EQ(readWholeFile("OUT/00EA0008.OUT"), replacement);
  EXPECT_FALSE(journalHoldsABatch());
  OutboundFindings outbound = readOutbound(kOutbound);
  OutboundFindings sent = readOutbound("SENT");
  EXPECT_TRUE(outbound.damaged.empty() && outbound.strays.empty()) << joined(outbound.damaged) << joined(outbound.strays);
  for (const std::string& tag : allTags()) {
    int copies = (outbound.tags.count(tag) ? outbound.tags.at(tag) : 0) + (sent.tags.count(tag) ? sent.tags.at(tag) : 0);
    EXPECT_EQ(copies, 1) << tag;
  }
}

}  // namespace

namespace {

// The same stopped batch, with a node of it busy when the next run starts
// (binkd in a session with it): that run exports nothing and leaves the
// batch, with exit status 3; the run after it, the node free again,
// finishes the batch and sends everything once.
TEST_F(FaultInjectionTest, AnUnfinishedBatchWaitsWhileANodeOfItIsBusy) {
  ScratchBoard board;
  copyBoard(image_.directory, board.path());
  ASSERT_NO_FATAL_FAILURE(runStoppedBeforeItsMarks());
  std::map<std::string, std::string> outbound = outboundSnapshot(kOutbound);

  board.writeFile("OUT/00ea0006.bsy", "1\nbinkd\n");  // PID 1 runs: never stale
  EXPECT_EQ(runInProcess({}), 3);
  EXPECT_EQ(readWholeFile(kBaseName), image_.base);
  EXPECT_TRUE(journalHoldsABatch());
  std::map<std::string, std::string> after = outboundSnapshot(kOutbound);
  after.erase("OUT/00ea0006.bsy");
  EXPECT_EQ(after, outbound);
  std::vector<std::string> log = crlfLines(readWholeFile(kLogName));
  EXPECT_NE(std::find_if(log.begin(), log.end(),
                         [](const std::string& line) { return line.rfind("Left for the next run: the last run's", 0) == 0; }),
            log.end());

  fs::remove("OUT/00ea0006.bsy");
  EXPECT_EQ(runInProcess({}), 0);
  EXPECT_EQ(readWholeFile(kBaseName), image_.markedBase);
  EXPECT_FALSE(journalHoldsABatch());
  EXPECT_TRUE(tagsOutside(readOutbound(kOutbound), allTags(), 1, 1).empty());
}

}  // namespace

namespace {

// The journal as an earlier version wrote it: each message entry (placing,
// header as read) in one of that version's forms, which also carried the
// marked record with the names re-cased: by the names (kind 'N') and whole
// (kind 'M'), in turn. Returns the marked records the whole ones gave, by
// header record.
std::map<int, std::string> rewriteJournalAsAnEarlierVersion(ScratchBoard& board) {
  constexpr size_t kFrame = 9, kPlacing = 22;
  const std::string journal = readWholeFile(kJournalName);
  std::string earlier;
  std::map<int, std::string> markedRecords;
  bool byNames = true;
  for (size_t at = 0; at + kFrame + 4 <= journal.size() && journal[at] != '\0';) {
    size_t length = getU32le(journal, at + 1);
    std::string frameStart = journal.substr(at, 5 + 4);
    std::string body = journal.substr(at + kFrame, length);
    at += kFrame + length + 4;
    if (frameStart[0] == 'H') {
      std::string asRead = body.substr(kPlacing, kRecordSize);
      std::string fromName = capitaliseName(trimTrailingBlanks(asRead.substr(5, 31)));
      std::string toName = capitaliseName(trimTrailingBlanks(asRead.substr(36, 22)));
      if (byNames) {
        frameStart[0] = 'N';
        body += static_cast<char>(fromName.size()) + fromName + static_cast<char>(toName.size()) + toName;
      } else {
        std::string marked = asRead;
        marked.replace(5, 31, fitToWidth(fromName, 31));
        marked.replace(36, 22, fitToWidth(toName, 22));
        marked[63] = '.';
        size_t subjectEnd = marked.find_last_not_of(' ', 99);
        if (subjectEnd < 99) marked[subjectEnd + 1] = '*';
        frameStart[0] = 'M';
        body += marked;
        markedRecords[getU16le(body, 4)] = marked;
      }
      byNames = !byNames;
    }
    std::string entry = frameStart + body;
    for (size_t i = 0; i < 4; ++i) entry[1 + i] = static_cast<char>(body.size() >> (8 * i));
    putU32le(entry, checkOf(entry));
    earlier += entry;
  }
  board.writeFile(kJournalName, earlier);
  return markedRecords;
}

// A batch an earlier version left unfinished, after an upgrade: its marked
// records re-cased the names, which this version never writes into the
// board. The mark goes into each header as the board wrote it; a header
// whose earlier mark reached the board before that run stopped keeps it as
// it is (it is marked: never marked again, never sent again). Every message
// goes out once.
TEST_F(FaultInjectionTest, AJournalAnEarlierVersionLeftIsFinishedAfterAnUpgrade) {
  ScratchBoard board;
  copyBoard(image_.directory, board.path());
  ASSERT_NO_FATAL_FAILURE(runStoppedBeforeItsMarks());
  std::map<int, std::string> markedRecords = rewriteJournalAsAnEarlierVersion(board);
  ASSERT_FALSE(markedRecords.empty());
  // The earlier run wrote its first whole entry's mark before it stopped.
  const auto& [writtenRecord, writtenMark] = *markedRecords.begin();
  std::string base = readWholeFile(kBaseName);
  base.replace(static_cast<size_t>(writtenRecord - 1) * kRecordSize, kRecordSize, writtenMark);
  board.writeFile(kBaseName, base);
  std::map<std::string, std::string> outbound = outboundSnapshot(kOutbound);

  ASSERT_EQ(runInProcess({}), 0);
  std::string expected = image_.markedBase;
  expected.replace(static_cast<size_t>(writtenRecord - 1) * kRecordSize, kRecordSize, writtenMark);
  EXPECT_EQ(readWholeFile(kBaseName), expected);
  EXPECT_FALSE(journalHoldsABatch());
  EXPECT_EQ(outboundSnapshot(kOutbound), outbound) << "the batch's packets were whole: nothing cut, nothing added";
  EXPECT_TRUE(tagsOutside(readOutbound(kOutbound), allTags(), 1, 1).empty());
}

}  // namespace

namespace {

// A batch that fails at its end, after every message's log line: what the
// failure took back out of the outbound is said in the log, and the end
// line's figures are what the outbound and the marks hold. A batch whose
// journal or packets could not be written holds nothing: its five packet
// messages are taken back (and go out with the next run), the skipped one
// stays skipped. A batch stopped at its marks is in its packets: nothing is
// taken back, and the next run only marks. Either way the rerun leaves every
// message marked and in the outbound once.
TEST_F(FaultInjectionTest, ABatchThatFailsAtItsEndSaysWhatItTookBack) {
  const std::string kMarkFailed = "Drat!...Tarsier crashed while trying to mark message as sent.";
  const std::string takenBack =
      "Taken back: 5 netmail logged above are not in the outbound and not marked; the next run sends them.";
  const struct {
    const char* what;
    const char* path;
    int error;
    bool takesBack;  // the report, after the export lines and the failure's own, says so
    const char* figures;
  } cases[] = {
      {"the journal cannot be written (disk full)", kJournalName, ENOSPC, true,
       "0 exported, 5 left for the next run, 1 skipped"},
      {"a packet cannot be written (disk full)", "00EA0006.OUT", ENOSPC, true,
       "0 exported, 5 left for the next run, 1 skipped"},
      {"the first mark cannot be written", kBaseName, EIO, false, "5 exported, 0 left for the next run, 1 skipped"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchBoard board;
    copyBoard(image_.directory, board.path());
    FaultPlan plan;
    plan.failAt = 1;
    plan.platformError = c.error;
    plan.pathContains = c.path;
    plan.counts = [](FileOperation seen) { return seen == FileOperation::kWrite; };
    FaultyFileSystem faulty(plan);
    ASSERT_EQ(runInProcess({}, &faulty), 1);
    ASSERT_TRUE(faulty.injected());
    std::vector<std::string> log = lines(readWholeFile(kLogName).substr(image_.log.size()));
    auto exportLine = std::find_if(log.rbegin(), log.rend(), [](const std::string& line) { return line.rfind("  From:  ", 0) == 0; });
    ASSERT_NE(exportLine, log.rend());
    auto afterExports = exportLine.base();
    auto errorLine = std::find_if(afterExports, log.end(), [](const std::string& line) { return line.rfind("ERROR!  Error was ", 0) == 0; });
    ASSERT_NE(errorLine, log.end()) << joined(log);
    std::vector<std::string> report(afterExports, errorLine);
    ASSERT_FALSE(report.empty());
    EXPECT_EQ(report.front(), kMarkFailed) << joined(log);
    EXPECT_EQ(report.back() == takenBack, c.takesBack) << joined(log);
    EXPECT_EQ(std::count(report.begin(), report.end(), takenBack), c.takesBack ? 1 : 0) << joined(log);
    EXPECT_EQ(log.back().substr(20), std::string(kEndedAbnormallyEnd) + ": " + c.figures);
    EXPECT_EQ(readWholeFile(kBaseName), image_.base);
    if (c.takesBack) {
      EXPECT_EQ(outboundSnapshot(kOutbound), image_.outbound);
    }

    runInProcess({});
    EXPECT_EQ(readWholeFile(kBaseName), image_.markedBase);
    EXPECT_FALSE(journalHoldsABatch());
    EXPECT_TRUE(tagsOutside(readOutbound(kOutbound), allTags(), 1, 1).empty());
  }
}

}  // namespace
