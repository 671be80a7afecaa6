// toss_benchmark: tarsier-toss against the floor of the work it has to do
// and against CrashMail's TOSS of the same packets.
//
// Each workload is an inbound of packets of netmail from 1:234/10 to the
// board, 1:234/5, each netmail with a MSGID, tossed into an empty message
// base of 32767 records (a base holds at most 9 999 messages). Four ways,
// each on fresh copies of the same board, each several times (the median
// counts), each in a child process of its own so that its peak resident
// size is its own:
//   plain floor    a minimal tosser doing only the I/O the formats need:
//                  the history read once; each packet read in pieces of
//                  64 KiB and removed at the end; per netmail one read of
//                  the checkpoint and the node records (the board's caller
//                  check), one write of its records and one of the
//                  checkpoint; the history's and the log's lines written
//                  once per packet;
//   durable floor  the same, with one fdatasync of the message base and one
//                  of the history before the packets are removed;
//   tarsier-toss   the toss as the program runs it, its console going to
//                  /dev/null as from cron or binkd's hook;
//   CrashMail TOSS CrashMail II tossing the same packets into a *.MSG
//                  netmail area (one file per netmail), when crashmail is
//                  installed; its time includes starting the program (about
//                  a millisecond).
// Workloads: 9 000 netmails in 90 packets; 4 500 in 45 (time linear in the
// messages); 9 000 in one packet (memory at any packet's size); 9 000 in
// 90 packets over a history of 10 000 lines (time and memory at the
// history's length).
//
// It runs in /dev/shm and in the working directory (or in each --dir given;
// --disk: the temporary directory instead of the working one), and prints
// a markdown table per place, the times in milliseconds.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "child_run.h"
#include "echo_board.h"
#include "plain_run.h"
#include "common/bytes.h"
#include "support/crashmail_files.h"
#include "toss/dupe_history.h"
#include "toss/toss_run.h"
#include "toss/toss_state.h"

namespace fs = std::filesystem;

namespace {

constexpr int kRecordSize = 128;
constexpr int kLastRecord = 32767;
constexpr int kRounds = 7;
constexpr int kHistoryLines = 10000;

struct Workload {
  const char* name;
  int packets;
  int perPacket;
  bool longHistory;
  int netmails() const { return packets * perPacket; }
};

const Workload kWorkloads[] = {
    {"9000 netmails in 90 packets", 90, 100, false},
    {"4500 netmails in 45 packets", 45, 100, false},
    {"9000 netmails in one packet", 1, 9000, false},
    {"9000 in 90 packets, history of 10000 lines", 90, 100, true},
};

std::string padded(std::string_view text, size_t width) {
  std::string out(text.substr(0, std::min(text.size(), width)));
  out.resize(width, ' ');
  return out;
}

std::string blankAndNumber(int number) { return " " + std::to_string(number); }

void word(std::string& out, int value) { putU16le(out, static_cast<uint16_t>(value)); }

// packet ::= header:58 message* 00 00, written from the packet format.
std::string packetHeader() {
  std::string out;
  for (int value : {10, 5, 2026, 11, 23, 12, 0, 0, 0, 2, 234, 234}) word(out, value);
  out += std::string(10, '\0');
  word(out, 1);
  word(out, 1);
  return out + std::string(20, '\0');
}

std::string packedNetmail(int serial) {
  std::string out;
  for (int value : {2, 10, 5, 234, 234, 1, 0}) word(out, value);
  std::string date = "23 Dec 26  12:00:00";
  date.resize(20, '\0');
  out += date;
  char msgid[24];
  std::snprintf(msgid, sizeof msgid, "1:234/10 %08x", serial);
  out += std::string("Jane Sysop") + '\0' + "Peter Point" + '\0' + "Benchmark letter" + '\0';
  out += std::string("\x01MSGID: ") + msgid + "\rHello Jane, this is netmail " + std::to_string(serial) +
         " of the benchmark.\rIt came in through the inbound.\r\rRegards, Peter\r--- Editor\r"
         " * Origin: The other system (1:234/10)\r\x01PATH: 234/10\r";
  return out + '\0';
}

// An empty message base of kLastRecord records.
void writeEmptyBase(const fs::path& path) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::string checkpoint(kRecordSize, ' ');
  checkpoint.replace(0, 8, padded(" 0", 8));
  checkpoint.replace(67, 6, padded(blankAndNumber(2), 6));
  checkpoint.replace(74, 7, padded(blankAndNumber(2), 7));
  checkpoint.replace(81, 7, padded(blankAndNumber(kLastRecord), 7));
  checkpoint.replace(126, 2, " 1");
  out << checkpoint;
  for (int record = 2; record <= kLastRecord; ++record) out << std::string(kRecordSize, ' ');
}

// A history of lines of netmail tossed before, none of them in the inbound.
void writeLongHistory(const fs::path& path) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (int line = 0; line < kHistoryLines; ++line) {
    char text[96];
    std::snprintf(text, sizeof text, "+\t%d\t%d\tJANE SYSOP\tMSGID 2:999/1 %08x 0123456789abcdef\n", line % 9999 + 1,
                  2 + 3 * (line % 9999), line);
    out << text;
  }
}

fs::path newDirectory(const fs::path& parent, const char* what) {
  std::string pattern = (parent / (std::string("tarsier-toss-bench-") + what + "-XXXXXX")).string();
  if (!mkdtemp(pattern.data())) {
    std::perror("mkdtemp");
    std::exit(2);
  }
  return pattern;
}

// The board every round copies: configuration, empty base, the inbound
// (IN) and, for CrashMail, the same packets under the names it takes.
fs::path writeBoard(const fs::path& parent, const Workload& workload) {
  fs::path board = newDirectory(parent, "board");
  for (const char* directory : {"IN", "OUT", "cm-toss"}) fs::create_directory(board / directory);
  std::ofstream(board / "TARSIER.CFG", std::ios::binary)
      << "SYSOP Jane Sysop\r\nMSGBASE MAINM.DEF\r\nADDRESS 1:234/5\r\nFLAVOR OUT\r\nOUTBOUND OUT\r\n"
         "INBOUND IN\r\n";
  writeEmptyBase(board / "MAINM.DEF");
  if (workload.longHistory) writeLongHistory(board / "TARSIER.DUP");
  int serial = 0;
  for (int packet = 0; packet < workload.packets; ++packet) {
    char name[16];
    std::snprintf(name, sizeof name, "%08X.PKT", packet + 1);
    std::ofstream out(board / "IN" / name, std::ios::binary);
    out << packetHeader();
    for (int n = 0; n < workload.perPacket; ++n) out << packedNetmail(serial++);
    out << std::string(2, '\0');
    out.close();
    char crashMailName[16];
    std::snprintf(crashMailName, sizeof crashMailName, "%08x.pkt", packet + 1);
    fs::copy_file(board / "IN" / name, board / "cm-toss" / crashMailName);
  }
  return board;
}

// -- The echomail inbound ---------------------------------------------------
//
// The echomail board of echo_board.h for the toss: its 99 conferences
// empty, each with room for its share; in the inbound one packet from each
// link, holding the echomail of the areas it is the first link of (the
// area's uplink), the areas taking turns message by message. Each
// echomail is as the uplink's tosser sends it: AREA, MSGID, the text, tear
// and origin lines, SEEN-BY with the uplink and the board, PATH with the
// uplink, so that the toss forwards it to the area's other links. Not yet
// a workload: it becomes one when the toss posts echomail into the
// conferences (until then tarsier-toss keeps these packets in the inbound);
// --write-echo-board writes it to toss by hand.

constexpr int kEchomailForToss = 10000;

// packet ::= header:58 message* 00 00, from the link to the board.
std::string packetHeaderFrom(const EchoLink& link) {
  std::string out;
  for (int value : {int{link.node}, 5, 2026, 11, 23, 12, 0, 0, 0, 2, int{link.net}, 234}) word(out, value);
  out += std::string(10, '\0');
  word(out, link.zone);
  word(out, 1);
  return out + std::string(20, '\0');
}

std::string netNode(const EchoLink& link) { return std::to_string(link.net) + "/" + std::to_string(link.node); }

std::string packedEchomail(int area, int index, const EchoLink& from, int serial) {
  std::string out;
  for (int value : {2, int{from.node}, 5, int{from.net}, 234, 0, 0}) word(out, value);
  std::string date = "23 Dec 26  12:00:00";
  date.resize(20, '\0');
  out += date;
  out += std::string("All") + '\0' + "Peter Point" + '\0' + subjectOf(area, index) + '\0';
  char msgid[40];
  std::snprintf(msgid, sizeof msgid, "\x01MSGID: %s %08x\r", from.text().c_str(), serial);
  std::string seenBy = from.net == 234 ? "SEEN-BY: 234/5 " + std::to_string(from.node)
                                       : "SEEN-BY: " + netNode(from) + " 234/5";
  out += "AREA:" + benchArea(area).tag + "\r" + msgid + "Hello all, this is echomail " + std::to_string(index + 1) +
         " of the area.\rIt came in through the inbound.\r\rRegards, Peter\r--- Editor\r * Origin: The uplink (" +
         from.text() + ")\r" + seenBy + "\r\x01PATH: " + netNode(from) + "\r";
  return out + '\0';
}

fs::path writeEchomailBoard(const fs::path& parent, int messages) {
  fs::path board = newDirectory(parent, "echo-board");
  for (const char* directory : {"IN", "OUT", "cm-toss"}) fs::create_directory(board / directory);
  std::ofstream(board / "TARSIER.CFG", std::ios::binary)
      << "SYSOP Jane Sysop\r\nMSGBASE MAINM.DEF\r\nADDRESS 1:234/5\r\nFLAVOR OUT\r\nOUTBOUND OUT\r\n"
         "INBOUND IN\r\n" << areaSettings();
  writeEmptyBase(board / "MAINM.DEF");
  for (int area = 0; area < kEchoAreas; ++area)
    writeRoomyConference(board / benchArea(area).file, 16 + 4 * messagesInArea(area, messages));
  int serial = 0;
  for (int link = 0; link < kEchoLinks; ++link) {
    std::vector<int> areas;
    for (int area = 0; area < kEchoAreas; ++area)
      if (benchArea(area).links.front() == link) areas.push_back(area);
    char name[16];
    std::snprintf(name, sizeof name, "%08X.PKT", link + 1);
    std::ofstream out(board / "IN" / name, std::ios::binary);
    out << packetHeaderFrom(linkOf(link));
    for (int index = 0; index < messages; ++index) {
      bool any = false;
      for (int area : areas)
        if (index < messagesInArea(area, messages)) out << packedEchomail(area, index, linkOf(link), ++serial), any = true;
      if (!any) break;
    }
    out << std::string(2, '\0');
    out.close();
    char crashMailName[16];
    std::snprintf(crashMailName, sizeof crashMailName, "%08x.pkt", link + 1);
    fs::copy_file(board / "IN" / name, board / "cm-toss" / crashMailName);
  }
  return board;
}

// -- The floor --------------------------------------------------------------

struct FloorBase {
  int fd = -1;
  int number = 0;
  int next = 0;
};

std::string headerRecordOf(int number, std::string_view from, std::string_view to, std::string_view subject,
                           int records) {
  std::string record;
  record.reserve(kRecordSize);
  record += '*';
  record += padded(std::to_string(number), 4);
  record += padded(from, 31);
  record += padded(to, 22);
  record += "12:00:00 12-31-26";
  record += padded(subject, 25);
  record += padded("^READ^", 15);
  record += '\xE1';
  record += padded(std::to_string(records), 4);
  record += padded("", 8);
  return record;
}

// The board's text of a packed text: lines behind CR, kludges left out,
// each line ended with E3h, the last record filled with blanks.
void boardTextOf(std::string_view text, std::string& out) {
  out.clear();
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\r', start);
    if (end == std::string_view::npos) end = text.size();
    if (text[start] != '\x01') {
      out.append(text.substr(start, end - start));
      out += '\xE3';
    }
    start = end + 1;
  }
}

// Tosses one packet's bytes (the piece reader feeds it) into the base.
class FloorToss {
 public:
  FloorToss(FloorBase& base, std::unordered_set<std::string>& keys, std::string& history, std::string& log)
      : base_(base), keys_(keys), history_(history), log_(log) {}

  // Takes one packed message; false when the base cannot take it.
  bool message(std::string_view packed) {
    // type:2 origNode destNode origNet destNet attribute cost date:20, then
    // to, from, subject and text, each ended by NUL.
    std::string_view rest = packed.substr(34);
    std::string_view to = rest.substr(0, rest.find('\0'));
    rest.remove_prefix(to.size() + 1);
    std::string_view from = rest.substr(0, rest.find('\0'));
    rest.remove_prefix(from.size() + 1);
    std::string_view subject = rest.substr(0, rest.find('\0'));
    rest.remove_prefix(subject.size() + 1);
    std::string_view text = rest;
    std::string_view msgid;
    if (size_t at = text.find("\x01MSGID: "); at != std::string_view::npos) {
      msgid = text.substr(at + 8);
      msgid = msgid.substr(0, msgid.find('\r'));
    }
    std::string key = "MSGID " + std::string(msgid);
    if (!keys_.insert(key).second) return true;

    char start[2 * kRecordSize];
    if (::pread(base_.fd, start, sizeof start, 0) != static_cast<ssize_t>(sizeof start)) return false;
    if (start[kRecordSize] == 'A') return false;  // a caller on node 1
    boardTextOf(text, text_);
    size_t textRecords = (text_.size() + kRecordSize - 1) / kRecordSize;
    text_.resize(textRecords * kRecordSize, ' ');
    int number = ++base_.number;
    int records = static_cast<int>(1 + textRecords);
    std::string all = headerRecordOf(number, from, to, subject, records) + text_;
    off_t at = static_cast<off_t>(base_.next - 1) * kRecordSize;
    if (::pwrite(base_.fd, all.data(), all.size(), at) != static_cast<ssize_t>(all.size())) return false;
    std::string checkpoint(start, kRecordSize);
    checkpoint.replace(0, 8, padded(blankAndNumber(number), 8));
    checkpoint.replace(74, 7, padded(blankAndNumber(base_.next + records), 7));
    if (::pwrite(base_.fd, checkpoint.data(), kRecordSize, 0) != kRecordSize) return false;
    history_ += "+\t" + std::to_string(number) + "\t" + std::to_string(base_.next) + "\t" + std::string(to) + "\t" +
                key + "\n";
    log_ += "  Tossed:  From:  " + std::string(from) + " @ 1:234/10 To:  " + std::string(to) + " @ 1:234/5 (message " +
            std::to_string(number) + ")\n";
    base_.next += records;
    return true;
  }

 private:
  FloorBase& base_;
  std::unordered_set<std::string>& keys_;
  std::string& history_;
  std::string& log_;
  std::string text_;
};

// Where the packed message at at ends (after the NUL of its text), or npos
// when held does not hold all of it: a fixed part of 34 bytes, then to,
// from, subject and text, each ended by NUL.
size_t messageEnd(const std::string& held, size_t at) {
  size_t nuls = 0;
  for (size_t i = at + 34; i < held.size(); ++i)
    if (held[i] == '\0' && ++nuls == 4) return i + 1;
  return std::string::npos;
}

// Reads the packet at path in pieces and tosses each whole message.
bool floorPacket(const std::string& path, FloorToss& toss) {
  int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return false;
  std::string held;
  size_t at = 58;  // behind the packet header
  off_t readTo = 0;
  bool ok = true;
  char piece[64 * 1024];
  for (;;) {
    bool terminator = held.size() >= at + 2 && held[at] == '\0' && held[at + 1] == '\0';
    if (terminator) break;
    size_t end = held.size() > at + 34 ? messageEnd(held, at) : std::string::npos;
    if (end == std::string::npos) {
      ssize_t got = ::pread(fd, piece, sizeof piece, readTo);
      if (got <= 0) break;
      readTo += got;
      if (at <= held.size()) {
        held.erase(0, at);
        at = 0;
      }
      held.append(piece, static_cast<size_t>(got));
      continue;
    }
    if (!toss.message(std::string_view(held).substr(at, end - at))) {
      ok = false;
      break;
    }
    at = end;
  }
  ::close(fd);
  return ok;
}

bool floorToss(bool durable) {
  FloorBase base;
  base.fd = ::open("MAINM.DEF", O_RDWR);
  if (base.fd < 0) return false;
  char checkpoint[kRecordSize];
  if (::pread(base.fd, checkpoint, kRecordSize, 0) != kRecordSize) return false;
  base.number = std::atoi(std::string(checkpoint, 8).c_str());
  base.next = std::atoi(std::string(checkpoint + 74, 7).c_str());

  std::unordered_set<std::string> keys;
  int history = ::open("TARSIER.DUP", O_RDWR | O_CREAT, 0644);
  if (history < 0) return false;
  std::string lines;
  char piece[64 * 1024];
  for (ssize_t got; (got = ::read(history, piece, sizeof piece)) > 0;) lines.append(piece, static_cast<size_t>(got));
  for (size_t start = 0; start < lines.size();) {
    size_t end = lines.find('\n', start);
    std::string_view line = std::string_view(lines).substr(start, end - start);
    keys.insert(std::string(line.substr(line.rfind('\t') + 1)));
    start = end + 1;
  }
  off_t historyEnd = static_cast<off_t>(lines.size());
  std::string().swap(lines);
  int log = ::open("TARSIER.LOG", O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (log < 0) return false;

  std::vector<std::string> packets;
  DIR* inbound = ::opendir("IN");
  if (!inbound) return false;
  while (dirent* entry = ::readdir(inbound))
    if (entry->d_name[0] != '.') packets.push_back(std::string("IN/") + entry->d_name);
  ::closedir(inbound);
  std::sort(packets.begin(), packets.end());

  std::string historyLines, logLines;
  FloorToss toss(base, keys, historyLines, logLines);
  for (const std::string& packet : packets) {
    logLines += "  " + packet.substr(3) + "\n";
    if (!floorPacket(packet, toss)) return false;
    if (::pwrite(history, historyLines.data(), historyLines.size(), historyEnd) !=
        static_cast<ssize_t>(historyLines.size()))
      return false;
    historyEnd += static_cast<off_t>(historyLines.size());
    if (::write(log, logLines.data(), logLines.size()) != static_cast<ssize_t>(logLines.size())) return false;
    historyLines.clear();
    logLines.clear();
  }
  if (durable && (::fdatasync(base.fd) != 0 || ::fdatasync(history) != 0)) return false;
  for (const std::string& packet : packets)
    if (::unlink(packet.c_str()) != 0) return false;
  ::close(log);
  ::close(history);
  ::close(base.fd);
  return true;
}

// -- tarsier-toss and CrashMail ---------------------------------------------

// The toss as binkd's hook or cron runs it: the console as plain text into
// /dev/null.
bool tarsierToss() {
  return runPlainly(
      [] {
        resetTossState();
        resetHistory();
      },
      [] { return runToss({}); });
}

bool crashMailInstalled() { return std::system("command -v crashmail >/dev/null 2>&1") == 0; }

void writeCrashMailSystem(const fs::path& run) {
  for (const char* sub : {"netmail", "bad", "inbound", "outbound", "tmp"}) fs::create_directory(run / sub);
  std::string home = fs::absolute(run).string();
  std::ofstream prefs(run / "crashmail.prefs", std::ios::binary);
  prefs << crashMailPrefs({"Jane Sysop", home, home + "/inbound", home + "/outbound", {"1:234/5"}, {}, {}});
}

// CrashMail's TOSS of cm-toss in the working directory, its output into
// /dev/null.
bool crashMailToss() {
  pid_t child = fork();
  if (child == 0) {
    int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, STDIN_FILENO);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    std::string prefs = fs::absolute("crashmail.prefs").string();
    std::string toss = fs::absolute("cm-toss").string();
    execlp("crashmail", "crashmail", "SETTINGS", prefs.c_str(), "TOSSDIR", toss.c_str(), "NOSECURITY",
           static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

size_t filesIn(const fs::path& directory) {
  size_t count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(directory)) ++count;
  return count;
}

// -- Measuring --------------------------------------------------------------

enum Contestant { kPlainFloor, kDurableFloor, kTarsier, kCrashMail, kContestants };

struct Measured {
  double seconds = 0;
  double peakMiB = 0;
  bool ok = false;
};

// The message base holds every netmail once.
bool baseHoldsAll(const fs::path& run, int netmails) {
  std::ifstream in(run / "MAINM.DEF", std::ios::binary);
  char checkpoint[kRecordSize];
  in.read(checkpoint, kRecordSize);
  return std::atoi(std::string(checkpoint, 8).c_str()) == netmails;
}

Measured measure(Contestant contestant, const fs::path& board, const fs::path& parent, const Workload& workload) {
  fs::path run = newDirectory(parent, "run");
  fs::copy(board, run, fs::copy_options::recursive);
  if (contestant == kCrashMail) writeCrashMailSystem(run);
  ChildRun<double> timed = runInChild<double>(run, [contestant] {
    auto start = std::chrono::steady_clock::now();
    bool ok = contestant == kTarsier ? tarsierToss() : contestant == kCrashMail ? crashMailToss()
                                                                                : floorToss(contestant == kDurableFloor);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return ok ? seconds : -1.0;
  });
  Measured measured;
  measured.seconds = timed.result;
  measured.peakMiB = static_cast<double>(timed.peakKiB) / 1024.0;
  measured.ok = timed.exitedCleanly && timed.result >= 0;
  if (contestant == kCrashMail)
    measured.ok = measured.ok && filesIn(run / "netmail") >= static_cast<size_t>(workload.netmails());
  else
    measured.ok = measured.ok && baseHoldsAll(run, workload.netmails()) && fs::is_empty(run / "IN");
  std::error_code ignored;
  fs::remove_all(run, ignored);
  return measured;
}

struct Row {
  double medianMs[kContestants] = {};
  double peakMiB[kContestants] = {};
  bool ok = true;
};

// The contestants take turns round by round, so that a change in the
// machine's load falls on all of them alike.
Row measureWorkload(const fs::path& parent, const Workload& workload, bool withCrashMail) {
  fs::path board = writeBoard(parent, workload);
  Row row;
  std::vector<double> times[kContestants];
  for (int round = 0; round < kRounds; ++round) {
    for (int contestant = 0; contestant < kContestants; ++contestant) {
      if (contestant == kCrashMail && !withCrashMail) continue;
      Measured m = measure(static_cast<Contestant>(contestant), board, parent, workload);
      if (!m.ok) std::fprintf(stderr, "%s: contestant %d FAILED\n", workload.name, contestant);
      row.ok = row.ok && m.ok;
      times[contestant].push_back(m.seconds * 1000);
      row.peakMiB[contestant] = std::max(row.peakMiB[contestant], m.peakMiB);
    }
  }
  for (int contestant = 0; contestant < kContestants; ++contestant) {
    if (times[contestant].empty()) continue;
    std::sort(times[contestant].begin(), times[contestant].end());
    row.medianMs[contestant] = times[contestant][times[contestant].size() / 2];
  }
  std::error_code ignored;
  fs::remove_all(board, ignored);
  return row;
}

std::string fileSystemName(const fs::path& directory) {
  struct statfs about {};
  if (::statfs(directory.c_str(), &about) != 0) return "?";
  switch (static_cast<unsigned long>(about.f_type)) {
    case 0x01021994UL: return "tmpfs";
    case 0xEF53UL: return "ext4";
    case 0x58465342UL: return "xfs";
    case 0x9123683EUL: return "btrfs";
  }
  return "other";
}

bool measurePlace(const fs::path& parent, bool withCrashMail) {
  std::printf("\n%s (%s), medians of %d runs, ms; peak resident MiB\n\n", parent.c_str(),
              fileSystemName(parent).c_str(), kRounds);
  std::printf("| %s | plain floor | durable floor | tarsier-toss | CrashMail TOSS | toss / plain floor | "
              "toss / durable floor | CrashMail / toss | peak MiB: floor, toss, CrashMail |\n",
              fileSystemName(parent).c_str());
  std::printf("|---|---:|---:|---:|---:|---:|---:|---:|---:|\n");
  bool ok = true;
  for (const Workload& workload : kWorkloads) {
    Row row = measureWorkload(parent, workload, withCrashMail);
    ok = ok && row.ok;
    const double* ms = row.medianMs;
    std::printf("| %s | %.1f | %.1f | %.1f | ", workload.name, ms[kPlainFloor], ms[kDurableFloor], ms[kTarsier]);
    if (withCrashMail) std::printf("%.1f | ", ms[kCrashMail]);
    else std::printf("- | ");
    std::printf("%.2f | %.2f | ", ms[kTarsier] / ms[kPlainFloor], ms[kTarsier] / ms[kDurableFloor]);
    if (withCrashMail) std::printf("%.2f | ", ms[kCrashMail] / ms[kTarsier]);
    else std::printf("- | ");
    std::printf("%.1f, %.1f, %.1f |%s\n", row.peakMiB[kDurableFloor], row.peakMiB[kTarsier], row.peakMiB[kCrashMail],
                row.ok ? "" : " FAILED");
    std::fflush(stdout);
  }
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<fs::path> places;
  bool disk = false;
  for (int i = 1; i < argc; ++i) {
    std::string argument = argv[i];
    if (argument == "--disk") {
      disk = true;
    } else if (argument == "--dir" && i + 1 < argc) {
      places.push_back(argv[++i]);
    } else if (argument == "--write-echo-board" && i + 1 < argc) {
      fs::path board = writeEchomailBoard(argv[++i], kEchomailForToss);
      std::printf("%s\n", board.c_str());
      return 0;
    } else if (argument == "--write-board" && i + 1 < argc) {
      fs::path board = writeBoard(argv[++i], kWorkloads[0]);
      std::printf("%s\n", board.c_str());
      return 0;
    } else {
      std::fputs("Usage: toss_benchmark [--disk] [--dir DIRECTORY]...\n"
                 "       toss_benchmark --write-board DIRECTORY\n"
                 "       toss_benchmark --write-echo-board DIRECTORY\n"
                 "Tosses the workloads in /dev/shm and in the working directory (--disk: the\n"
                 "temporary directory; --dir: each DIRECTORY instead of both) four ways: the\n"
                 "plain floor, the durable floor, tarsier-toss and CrashMail's TOSS; prints a\n"
                 "markdown table of the median times, their ratios and peak memory per place.\n"
                 "With --write-board: only writes the board of 9000 netmails in 90 packets into a\n"
                 "new directory in DIRECTORY, to run or profile tarsier-toss there by hand.\n"
                 "With --write-echo-board: only writes a board of 99 echo areas and an inbound\n"
                 "of 10000 echomails from their links into a new directory in DIRECTORY.\n",
                 stderr);
      return 2;
    }
  }
  if (places.empty()) {
    if (fs::is_directory("/dev/shm")) places.push_back("/dev/shm");
    places.push_back(disk ? fs::temp_directory_path() : fs::current_path());
  }
  for (fs::path& place : places) place = fs::absolute(place).lexically_normal();
  bool withCrashMail = crashMailInstalled();
  if (!withCrashMail) std::printf("(crashmail is not installed: its TOSS is left out)\n");
  bool ok = true;
  for (const fs::path& place : places) ok = measurePlace(place, withCrashMail) && ok;
  return ok ? 0 : 1;
}
