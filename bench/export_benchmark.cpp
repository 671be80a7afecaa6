// export_benchmark: Tarsier against the floor of the work it has to do.
//
// By default it builds boards of 4000 and 16000 netmails to 100 nodes in the
// working directory (so on its file system) and exports each, on fresh
// copies of the same board, three ways, each three times (the median
// counts), each in a child process of its own:
//   floor          a minimal exporter doing only the I/O the formats need:
//                  per message one read of the header, one of the text,
//                  one write into the packet (kept open) and one write of
//                  the marked header;
//   durable floor  the same, and one fdatasync per packet touched and one
//                  for the message base at the end;
//   tarsier        the export as the program runs it, its console going to
//                  /dev/null as from cron;
//   crashmail SCAN CrashMail II exporting the same netmail from a *.MSG
//                  netmail area, when crashmail is installed.
// It prints the times, their ratios, and the peak resident size of each.
//
// Then it builds echomail boards of 1000 and 10000 messages in the 100 echo
// areas of echo_board.h (each area's conference holding its share, each
// area with one to three links, about two copies per message) and exports
// each the same ways, the contestants taking turns, five times:
//   floor          a minimal exporter of the same bytes: per area one open
//                  and one read of the checkpoint, per message one read of
//                  the header and one of the text, per copy one write into
//                  the link's packet (kept open), TARSIER.ECH written once;
//   durable floor  the same, and one fdatasync per packet and one for
//                  TARSIER.ECH;
//   tarsier        as above;
//   crashmail SCAN CrashMail II exporting the same messages from its *.MSG
//                  echo areas, one per conference, to the same links.
// It prints a markdown table: the times, their ratios, the packets' sizes
// and the peak resident sizes.
//
// With --variant it runs the older throughput variants instead: the largest
// message base that 16-bit record numbers allow, all netmail, exported
// in-process, with messages per second and peak memory.
//
// The base fills records 1 to 32767: the checkpoint record, then netmail
// messages up to record 32766 or just below, then blank records. The
// checkpoint record's end record is 32767, the last record a 16-bit record
// number reaches. Most variants use 16382 messages of one header and one
// text record each (the last one with two text records, so that the
// messages end at record 32766); long-text mixes the longest messages
// there are (255 text records, 32640 bytes) with short ones. Each run is made in a fresh directory, on
// /dev/shm when it exists so that the per-message sync of the packet does
// not hide the program's own work (--disk runs on the temporary directory
// instead), in a child process so that each variant's peak resident size is
// its own.
//
// Variants (all by default, or those named with --variant):
//   spread    500 destination nodes over 20 nets, one in ten in zone 2
//             through AKA1, one in eight private, one in sixteen to a point
//   one-node  every message to 1:234/6 (one packet that grows to the end)
//   own-node  every message to a node of its own (16382 packets in OUTBOUND)
//   long-text 127 messages of 255 text records and 126 of one, each to
//             a node of its own as in spread
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <map>
#include <fstream>
#include <string>
#include <optional>
#include <vector>

#include "board_fields.h"
#include "child_run.h"
#include "echo_board.h"
#include "plain_run.h"
#include "common/program_state.h"
#include "console/activity_log.h"
#include "console/console.h"
#include "console/terminal_output.h"
#include "pktformat/packet_layout.h"
#include "run/program_reset.h"
#include "run/run_sequence.h"
#include "support/crashmail_files.h"

namespace fs = std::filesystem;

namespace {

constexpr int kRecordSize = 128;
constexpr int kLastRecord = 32767;
constexpr int kFirstMessageRecord = 2;
constexpr int kLongestText = 255;  // text records: 32640 bytes, the most a message text holds

struct Variant {
  std::string name;
  std::string description;
  int messages;
  // The number of text records of message index.
  int (*textRecordCount)(int index, int messages);
};

int shortMessages(int index, int messages) { return index == messages - 1 ? 2 : 1; }
int longAndShortMessages(int index, int) { return index < 127 ? kLongestText : 1; }

const std::vector<Variant> kVariants = {
    {"spread", "500 nodes in 20 nets, 10% to zone 2 via AKA1", 16382, shortMessages},
    {"one-node", "all to 1:234/6", 16382, shortMessages},
    {"own-node", "each message to a node of its own", 16382, shortMessages},
    {"long-text", "127 of 32640 bytes + 126 short, 253 nodes", 253, longAndShortMessages},
};

std::string destinationOf(const std::string& variant, int index) {
  char address[32];
  if (variant == "one-node") {
    std::snprintf(address, sizeof address, "1:234/6");
  } else if (variant == "own-node") {
    std::snprintf(address, sizeof address, "1:%d/%d", 100 + index / 1000, index % 1000 + 1);
  } else if (int node = index % 500; index % 16 == 5) {
    std::snprintf(address, sizeof address, "%d:%d/%d.%d", index % 10 == 9 ? 2 : 1, 200 + node / 25, node % 25 + 1,
                  index % 7 + 1);
  } else {
    std::snprintf(address, sizeof address, "%d:%d/%d", index % 10 == 9 ? 2 : 1, 200 + node / 25, node % 25 + 1);
  }
  return address;
}

// A header record as the board writes it.
std::string headerRecord(const std::string& variant, int index, int recordCount) {
  static const char* const kWriters[] = {"JOHN CALLER", "mary q. public", "SYSOP", "Fred Bloggs"};
  std::string destination = destinationOf(variant, index);
  std::string records = std::to_string(recordCount);
  return boardHeaderRecord({index % 8 == 3 ? '*' : ' ', index + 1, kWriters[index % 4], "JANE SYSOP", "12:34:56",
                            "05-07-93", destination, "", records});
}

std::string textRecords(int index, int records) {
  std::string text = "Hello, this is netmail message " + std::to_string(index + 1) + ".\xE3" +
                     "It goes out through the benchmark board.\xE3\xE3";
  size_t size = static_cast<size_t>(records) * kRecordSize;
  while (text.size() + 64 < size) text += "A line of text that fills a long message up to its end.\xE3";
  text += "Regards\xE3";
  text.resize(size, ' ');
  return text;
}

std::string checkpointRecord(int messages) {
  std::string record(kRecordSize, ' ');
  record.replace(0, 8, padded(blankAndNumber(messages), 8));
  record.replace(67, 6, padded(blankAndNumber(kFirstMessageRecord), 6));
  record.replace(74, 7, padded(blankAndNumber(kLastRecord), 7));
  record.replace(81, 7, padded(blankAndNumber(kLastRecord), 7));
  record.replace(126, 2, " 1");
  return record;
}

// Writes the base record by record, so that the benchmark itself never
// holds the 4 MB file in memory.
void writeMessageBase(const std::string& path, const Variant& variant) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << checkpointRecord(variant.messages);
  int record = kFirstMessageRecord;
  for (int index = 0; index < variant.messages; ++index) {
    int textCount = variant.textRecordCount(index, variant.messages);
    std::string destinations = variant.name == "long-text" ? "spread" : variant.name;
    out << headerRecord(destinations, index, 1 + textCount) << textRecords(index, textCount);
    record += 1 + textCount;
  }
  if (record > kLastRecord) {
    std::fprintf(stderr, "message base layout is off: next record %d\n", record);
    std::exit(2);
  }
  for (; record <= kLastRecord; ++record) out << std::string(kRecordSize, ' ');
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    std::exit(2);
  }
}

void writeConfig(const std::string& path) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << "SYSOP Jane Sysop\r\nMSGBASE MAINM.DEF\r\nEXPLETIVE Drat!\r\nADDRESS 1:234/5\r\n"
         "FLAVOR OUT\r\nOUTBOUND OUT\r\nAKA1 2:345/6\r\n";
}

struct Outcome {
  int status = -1;
  int exported = 0;
  double seconds = 0;
};

// The export in this process, as the real program runs it but with the
// console's pauses instant and nothing drawn.
Outcome exportInProcess() {
  resetProgramState();
  console.reset();
  activityLog.reset();
  console.setPauseHandler([](int) {});
  auto start = std::chrono::steady_clock::now();
  Outcome outcome;
  outcome.status = runTarsier({});
  outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  outcome.exported = runState.exportedCount;
  return outcome;
}

struct Tally {
  int packets = 0;
  uintmax_t bytes = 0;
};

Tally tallyPackets(const fs::path& board) {
  Tally tally;
  for (const char* directory : {"OUT", "OUT.002"})
    for (const auto& entry : fs::directory_iterator(board / directory)) {
      ++tally.packets;
      tally.bytes += entry.file_size();
    }
  return tally;
}

bool runVariant(const Variant& variant, const fs::path& parent) {
  std::string pattern = (parent / "tarsier-bench-XXXXXX").string();
  if (!mkdtemp(pattern.data())) {
    std::perror("mkdtemp");
    return false;
  }
  fs::path board = pattern;
  fs::create_directory(board / "OUT");
  fs::create_directory(board / "OUT.002");
  writeConfig((board / "TARSIER.CFG").string());
  writeMessageBase((board / "MAINM.DEF").string(), variant);

  ChildRun<Outcome> run = runInChild<Outcome>(board, exportInProcess);
  const Outcome& outcome = run.result;
  bool ok = run.exitedCleanly && outcome.status == 0 && outcome.exported == variant.messages;

  Tally tally = tallyPackets(board);
  std::printf("%-9s %-46s %6d msgs %6d packets %9.1f KiB  %7.3f s  %9.0f msgs/s  peak %6.1f MiB%s\n",
              variant.name.c_str(), variant.description.c_str(), outcome.exported, tally.packets,
              static_cast<double>(tally.bytes) / 1024.0, outcome.seconds,
              outcome.seconds > 0 ? outcome.exported / outcome.seconds : 0.0,
              static_cast<double>(run.peakKiB) / 1024.0, ok ? "" : "  FAILED");
  std::error_code ignored;
  fs::remove_all(board, ignored);
  return ok;
}


// -- Tarsier against the floor ---------------------------------------------

constexpr int kComparedNodes = 100;
constexpr int kRounds = 3;

// A board of messages netmails of one text record each, to 100 nodes.
void writeComparisonBase(const std::string& path, int messages) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  int last = 1 + 2 * messages + 1;
  std::string checkpoint = checkpointRecord(messages);
  checkpoint.replace(81, 7, padded(blankAndNumber(last), 7));
  out << checkpoint;
  for (int index = 0; index < messages; ++index) {
    std::string record = headerRecord("spread", index, 2);
    char address[32];
    std::snprintf(address, sizeof address, "1:%d/%d", 200 + index % kComparedNodes / 25, index % 25 + 1);
    record.replace(75, 25, padded(address, 25));
    out << record << textRecords(index, 1);
  }
  out << std::string(kRecordSize, ' ');
}

void put16(std::string& out, int value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>((value >> 8) & 0xFF);
}

// The floor: the reads and writes the formats need, nothing else. Returns
// false on any failed call.
bool floorExport(bool durable) {
  int base = ::open("MAINM.DEF", O_RDWR);
  if (base < 0) return false;
  char record[kRecordSize];
  if (::pread(base, record, kRecordSize, 0) != kRecordSize) return false;
  int current = std::atoi(std::string(record + 67, 6).c_str());
  int end = std::atoi(std::string(record + 81, 7).c_str());
  struct Packet {
    int fd;
    off_t length;
  };
  std::map<std::string, Packet> packets;
  std::string text, message;
  while (current < end) {
    off_t at = static_cast<off_t>(current - 1) * kRecordSize;
    if (::pread(base, record, kRecordSize, at) != kRecordSize) return false;
    if (record[115] != '\xE1') break;
    int count = std::atoi(std::string(record + 116, 4).c_str());
    text.resize(static_cast<size_t>(count - 1) * kRecordSize);
    if (::pread(base, text.data(), text.size(), at + kRecordSize) != static_cast<ssize_t>(text.size())) return false;
    std::replace(text.begin(), text.end(), '\xE3', '\r');
    std::string subject(record + 75, 25);
    int net = std::atoi(subject.c_str() + subject.find(':') + 1);
    int node = std::atoi(subject.c_str() + subject.find('/') + 1);
    char name[32];
    std::snprintf(name, sizeof name, "OUT/%04X%04X.OUT", net, node);
    auto found = packets.find(name);
    if (found == packets.end()) {
      int fd = ::open(name, O_RDWR | O_CREAT | O_TRUNC, 0644);
      if (fd < 0) return false;
      std::string header(58, '\0');
      header[0] = 5, header[2] = static_cast<char>(node), header[18] = 2, header[20] = static_cast<char>(234);
      header[22] = static_cast<char>(net & 0xFF), header[23] = static_cast<char>(net >> 8);
      header[34] = 1, header[36] = 1;
      if (::pwrite(fd, header.data(), header.size(), 0) != 58) return false;
      found = packets.emplace(name, Packet{fd, 58}).first;
    }
    message.clear();
    put16(message, 2), put16(message, 5), put16(message, node), put16(message, 234), put16(message, net);
    put16(message, 0), put16(message, 0);
    message += "07 MAY 93  12:34:56";
    message += '\0';
    message.append(record + 36, 22) += '\0';
    message.append(record + 5, 31) += '\0';
    message += "Netmail";
    message += '\0';
    message += text;
    message.append(3, '\0');
    Packet& packet = found->second;
    off_t write = packet.length == 58 ? 58 : packet.length - 2;
    if (::pwrite(packet.fd, message.data(), message.size(), write) != static_cast<ssize_t>(message.size())) return false;
    packet.length = write + static_cast<off_t>(message.size());
    record[63] = '.';
    if (::pwrite(base, record, kRecordSize, at) != kRecordSize) return false;
    current += count;
  }
  for (auto& [name, packet] : packets) {
    if (durable && ::fdatasync(packet.fd) != 0) return false;
    ::close(packet.fd);
  }
  if (durable && ::fdatasync(base) != 0) return false;
  ::close(base);
  return true;
}

// Tarsier as it runs from cron: the console as plain text into /dev/null.
bool tarsierExport() {
  return runPlainly([] { resetProgramState(); }, [] { return runTarsier({}); });
}

// -- CrashMail's SCAN of the same netmail -----------------------------------
//
// The same netmails as FTS-0001 stored messages (*.MSG, 2.msg on: CrashMail
// keeps 1.msg as its high-water mark) in a netmail area, each routed to its
// node, scanned into packets by CrashMail II when it is installed. Its time
// includes starting the program (about a millisecond), Tarsier's does not.

// The netmail of the compared board's message index as CrashMail's area
// stores it, private where the board's is.
std::string storedNetmail(int index) {
  static const char* const kWriters[] = {"John Caller", "Mary Q. Public", "Jane Sysop", "Fred Bloggs"};
  uint16_t node = static_cast<uint16_t>(index % 25 + 1);
  uint16_t net = static_cast<uint16_t>(200 + index % kComparedNodes / 25);
  char kludges[96];
  std::snprintf(kludges, sizeof kludges, "\x01INTL 1:%d/%d 1:234/5\r\x01MSGID: 1:234/5 %08x\r", net, node, index + 1);
  std::string text = textRecords(index, 1);
  text.erase(text.find_last_not_of(' ') + 1);
  std::replace(text.begin(), text.end(), '\xE3', '\r');
  uint16_t attribute = index % 8 == 3 ? kStoredPrivate | kStoredLocal : kStoredLocal;
  return storedMessageBytes(kWriters[index % 4], "Jane Sysop", "Netmail", kludges + text, {1, 234, 5, 0},
                            {1, net, node, 0}, attribute);
}

void writeCrashMailArea(const fs::path& run, int messages) {
  for (const char* sub : {"netmail", "bad", "inbound", "outbound", "tmp"}) fs::create_directory(run / sub);
  for (int index = 0; index < messages; ++index) {
    std::ofstream out(run / "netmail" / (std::to_string(index + 2) + ".msg"), std::ios::binary);
    out << storedNetmail(index);
  }
  std::string home = fs::absolute(run).string();
  std::ofstream prefs(run / "crashmail.prefs", std::ios::binary);
  prefs << crashMailPrefs({"Jane Sysop", home, home + "/inbound", home + "/outbound", {"1:234/5"},
                           {"ROUTE \"*:*/*.*\" \"*:*/*.0\" 1:234/5"}, {}});
}

bool crashMailInstalled() { return std::system("command -v crashmail >/dev/null 2>&1") == 0; }

// CrashMail's SCAN in the working directory, its output into /dev/null.
bool crashMailScan() {
  pid_t child = fork();
  if (child == 0) {
    int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, STDIN_FILENO);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    std::string prefs = fs::absolute("crashmail.prefs").string();
    execlp("crashmail", "crashmail", "SETTINGS", prefs.c_str(), "SCAN", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The packets CrashMail wrote hold every netmail: their sizes add up to
// more than the texts alone (a cheap check that the scan did its work).
bool crashMailSentAll(const fs::path& run, int messages) {
  uintmax_t bytes = 0;
  for (const auto& entry : fs::directory_iterator(run / "outbound")) bytes += entry.file_size();
  return bytes > static_cast<uintmax_t>(messages) * 100;
}

enum class Contestant { kFloor, kDurableFloor, kTarsier, kCrashMail };
const char* const kContestantNames[] = {"floor", "durable floor", "tarsier", "crashmail SCAN"};

struct Measured {
  double seconds = 0;
  double peakMiB = 0;
  bool ok = false;
};

// One export by the contestant in a fresh copy of the board, in a child.
Measured measure(Contestant contestant, const fs::path& board, const fs::path& parent, int messages) {
  std::string pattern = (parent / "tarsier-bench-run-XXXXXX").string();
  if (!mkdtemp(pattern.data())) return {};
  fs::path run = pattern;
  for (const char* name : {"TARSIER.CFG", "MAINM.DEF"}) fs::copy_file(board / name, run / name);
  fs::create_directory(run / "OUT");
  fs::create_directory(run / "OUT.002");
  if (contestant == Contestant::kCrashMail) writeCrashMailArea(run, messages);
  ChildRun<double> timed = runInChild<double>(run, [contestant] {
    auto start = std::chrono::steady_clock::now();
    bool ok = contestant == Contestant::kTarsier     ? tarsierExport()
              : contestant == Contestant::kCrashMail ? crashMailScan()
                                                     : floorExport(contestant == Contestant::kDurableFloor);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return ok ? seconds : -1.0;
  });
  Measured measured;
  measured.ok = timed.exitedCleanly && timed.result >= 0 &&
                (contestant != Contestant::kCrashMail || crashMailSentAll(run, messages));
  measured.seconds = timed.result;
  measured.peakMiB = static_cast<double>(timed.peakKiB) / 1024.0;
  std::error_code ignored;
  fs::remove_all(run, ignored);
  return measured;
}

bool compare(int messages, const fs::path& parent, bool withCrashMail) {
  std::string pattern = (parent / "tarsier-bench-board-XXXXXX").string();
  if (!mkdtemp(pattern.data())) return false;
  fs::path board = pattern;
  writeConfig((board / "TARSIER.CFG").string());
  writeComparisonBase((board / "MAINM.DEF").string(), messages);
  double medians[4] = {};
  double peaks[4] = {};
  bool ok = true;
  int contestants = withCrashMail ? 4 : 3;
  for (int contestant = 0; contestant < contestants; ++contestant) {
    std::vector<double> times;
    for (int round = 0; round < kRounds; ++round) {
      Measured m = measure(static_cast<Contestant>(contestant), board, parent, messages);
      ok = ok && m.ok;
      times.push_back(m.seconds);
      peaks[contestant] = std::max(peaks[contestant], m.peakMiB);
    }
    std::sort(times.begin(), times.end());
    medians[contestant] = times[kRounds / 2];
  }
  std::printf("%6d netmails to %d nodes:", messages, kComparedNodes);
  for (int contestant = 0; contestant < contestants; ++contestant)
    std::printf("  %s %.1f ms (peak %.1f MiB)", kContestantNames[contestant], medians[contestant] * 1000,
                peaks[contestant]);
  std::printf("\n    tarsier / floor %.2f   tarsier / durable floor %.2f   durable floor / floor %.2f",
              medians[2] / medians[0], medians[2] / medians[1], medians[1] / medians[0]);
  if (withCrashMail) std::printf("   crashmail SCAN / tarsier %.2f", medians[3] / medians[2]);
  std::printf("%s\n", ok ? "" : "  FAILED");
  std::error_code ignored;
  fs::remove_all(board, ignored);
  return ok;
}

// -- The echomail board ------------------------------------------------------
//
// The board of echo_board.h without netmail: its 100 conferences hold the
// messages between them (as evenly as they go), every one a public
// message that a caller wrote, and TARSIER.ECH has every link at 0, so
// that the export sends every message once to each link of its area.

constexpr int kEchoRounds = 5;

// The echomail's copies: each message once per link of its area.
int echomailCopies(int messages) {
  int copies = 0;
  for (int area = 0; area < kEchoAreas; ++area)
    copies += messagesInArea(area, messages) * static_cast<int>(benchArea(area).links.size());
  return copies;
}

void writeEchoBoard(const fs::path& board, int messages) {
  std::ofstream config(board / "TARSIER.CFG", std::ios::binary | std::ios::trunc);
  config << "SYSOP Jane Sysop\r\nMSGBASE MAINM.DEF\r\nEXPLETIVE Drat!\r\nADDRESS " << kBoardAddress
         << "\r\nFLAVOR OUT\r\nOUTBOUND OUT\r\nAKA1 2:345/6\r\n"
         << areaSettings();
  config.close();
  std::ofstream(board / "TARSIER.ECH", std::ios::binary | std::ios::trunc) << marksFromTheStart();
  writeEmptyMessageBase(board / "MAINM.DEF");
  for (int area = 0; area < kEchoAreas; ++area)
    writeConference(board / benchArea(area).file, area, messagesInArea(area, messages));
  fs::create_directory(board / "OUT");
  fs::create_directory(board / "OUT.002");
}

// A name as the export writes it: each word's first letter in upper case,
// the rest in lower case.
void recase(std::string& name) {
  bool wordStart = true;
  for (char& c : name) {
    c = static_cast<char>(wordStart ? std::toupper(static_cast<unsigned char>(c)) : std::tolower(static_cast<unsigned char>(c)));
    wordStart = c == ' ';
  }
}

std::string trimmed(const char* field, size_t width) {
  std::string text(field, width);
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// An area's lines behind the text, the same for each of its messages and
// links: the origin line, SEEN-BY with the board and the links (all in the
// board's zone, few enough for one line) and PATH.
std::string echomailTrailer(const BenchArea& area) {
  std::vector<std::pair<int, int>> seenBy = {{234, 5}};
  for (int link : area.links) seenBy.emplace_back(linkOf(link).net, linkOf(link).node);
  std::sort(seenBy.begin(), seenBy.end());
  std::string trailer = std::string(" * Origin: ") + kOriginText + " (" + kBoardAddress + ")\rSEEN-BY:";
  int net = -1;
  for (auto [seenNet, seenNode] : seenBy) {
    trailer += ' ';
    if (seenNet != net) trailer += std::to_string(seenNet) + "/";
    trailer += std::to_string(seenNode);
    net = seenNet;
  }
  return trailer + "\r\x01PATH: 234/5\r";
}

// The echomail floor: per area one open of its conference and one read of
// its checkpoint, per message one read of the header and one of the text,
// per copy one write into the link's packet (kept open from its first
// message to the end); TARSIER.ECH written once at the end. The floor
// writes no more into a conference than Tarsier does: nothing.
bool floorEchomail(bool durable) {
  struct Packet {
    int fd;
    off_t length;
  };
  std::map<int, Packet> packets;  // by link
  std::string marks, text, message;
  char record[kRecordSize];
  unsigned serial = 0;
  for (int index = 0; index < kEchoAreas; ++index) {
    BenchArea area = benchArea(index);
    std::string trailer = echomailTrailer(area);
    int file = ::open(area.file.c_str(), O_RDONLY);
    if (file < 0 || ::pread(file, record, kRecordSize, 0) != kRecordSize) return false;
    int highest = std::atoi(std::string(record, 8).c_str());
    int current = std::atoi(std::string(record + 67, 6).c_str());
    int end = std::atoi(std::string(record + 74, 7).c_str());
    while (current < end) {
      off_t at = static_cast<off_t>(current - 1) * kRecordSize;
      if (::pread(file, record, kRecordSize, at) != kRecordSize) return false;
      if (record[115] != '\xE1') break;
      int count = std::atoi(std::string(record + 116, 4).c_str());
      text.resize(static_cast<size_t>(count - 1) * kRecordSize);
      if (::pread(file, text.data(), text.size(), at + kRecordSize) != static_cast<ssize_t>(text.size())) return false;
      std::replace(text.begin(), text.end(), '\xE3', '\r');
      text += '\r';
      std::string to = trimmed(record + 36, 22), from = trimmed(record + 5, 31);
      recase(to), recase(from);
      char msgid[64];  // with the CHRS line after it, as Tarsier writes both
      std::snprintf(msgid, sizeof msgid, "\x01MSGID: %s %08X\r\x01CHRS: CP437 2\r", kBoardAddress, ++serial);
      for (int link : area.links) {
        EchoLink address = linkOf(link);
        auto found = packets.find(link);
        if (found == packets.end()) {
          char name[32];
          std::snprintf(name, sizeof name, "OUT/%04X%04X.OUT", address.net, address.node);
          int fd = ::open(name, O_RDWR | O_CREAT | O_TRUNC, 0644);
          if (fd < 0) return false;
          std::string header(PacketLayout::kHeaderSize, '\0');
          header[0] = 5, header[2] = static_cast<char>(address.node), header[18] = 2, header[20] = static_cast<char>(234);
          header[22] = static_cast<char>(address.net & 0xFF), header[23] = static_cast<char>(address.net >> 8);
          header[34] = 1, header[36] = 1;
          if (::pwrite(fd, header.data(), header.size(), 0) != static_cast<ssize_t>(header.size())) return false;
          found = packets.emplace(link, Packet{fd, static_cast<off_t>(header.size())}).first;
        }
        message.clear();
        put16(message, 2), put16(message, 5), put16(message, address.node), put16(message, 234);
        put16(message, address.net), put16(message, 0), put16(message, 0);
        message += "07 MAY 93  12:34:56";
        message += '\0';
        message += to;
        message += '\0';
        message += from;
        message += '\0';
        message += trimmed(record + 75, 25);
        message += '\0';
        message += "AREA:" + area.tag + "\r";
        message += msgid;
        message += text;
        message += PacketLayout::kTearLine;
        message += '\r';
        message += trailer;
        message.append(3, '\0');
        Packet& packet = found->second;
        off_t write = packet.length == static_cast<off_t>(PacketLayout::kHeaderSize) ? packet.length : packet.length - 2;
        if (::pwrite(packet.fd, message.data(), message.size(), write) != static_cast<ssize_t>(message.size()))
          return false;
        packet.length = write + static_cast<off_t>(message.size());
      }
      current += count;
    }
    ::close(file);
    for (int link : area.links) marks += area.tag + " " + linkOf(link).text() + " " + std::to_string(highest) + "\r\n";
  }
  for (auto& [link, packet] : packets) {
    if (durable && ::fdatasync(packet.fd) != 0) return false;
    ::close(packet.fd);
  }
  int file = ::open("TARSIER.ECH", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (file < 0 || ::write(file, marks.data(), marks.size()) != static_cast<ssize_t>(marks.size())) return false;
  if (durable && ::fdatasync(file) != 0) return false;
  ::close(file);
  return true;
}

// -- CrashMail's SCAN of the same echomail ----------------------------------
//
// The same conferences as CrashMail's *.MSG echo areas (one directory per
// area, 2.msg on), each message as an editor leaves it for the tosser to
// send: local, not yet sent, its MSGID, text, tear line and origin line
// written; CrashMail's SCAN adds AREA, SEEN-BY and PATH, packs a copy for
// each node on the area's EXPORT line and marks each message sent.

std::string storedEchomail(int area, int index) {
  std::string from = writerOf(index);
  recase(from);
  char msgid[64];  // and the CHRS line, as an editor of the board's code page writes it
  std::snprintf(msgid, sizeof msgid, "\x01MSGID: %s %08x\r\x01CHRS: CP437 2\r", kBoardAddress, area * 10000 + index + 1);
  std::string text = "Echo message " + std::to_string(index + 1) + " of " + benchArea(area).tag +
                     ".\rIt goes out to every link of the area.\r\rRegards\r";
  text += std::string(PacketLayout::kTearLine) + "\r * Origin: " + kOriginText + " (" + kBoardAddress + ")\r";
  return storedMessageBytes(from, "All", subjectOf(area, index), msgid + text, {1, 234, 5, 0}, {1, 234, 5, 0},
                            kStoredLocal);
}

void writeCrashMailEchoAreas(const fs::path& run, int messages) {
  for (const char* sub : {"netmail", "bad", "inbound", "outbound", "tmp", "echo"}) fs::create_directory(run / sub);
  std::string home = fs::absolute(run).string();
  std::vector<std::string> areas;
  for (int index = 0; index < kEchoAreas; ++index) {
    BenchArea area = benchArea(index);
    fs::path directory = run / "echo" / area.tag;
    fs::create_directory(directory);
    for (int message = 0; message < messagesInArea(index, messages); ++message)
      std::ofstream(directory / (std::to_string(message + 2) + ".msg"), std::ios::binary) << storedEchomail(index, message);
    std::string line = "AREA \"";
    line += area.tag + "\" " + kBoardAddress + " MSG \"" + fs::absolute(directory).string() + "\"";
    areas.push_back(line);
    std::string exportTo = "EXPORT";
    for (int link : area.links) exportTo += ' ' + linkOf(link).text();
    areas.push_back(exportTo);
  }
  std::vector<std::string> nodes;
  for (int link = 0; link < kEchoLinks; ++link) nodes.push_back("NODE " + linkOf(link).text() + " \"\" \"\"");
  // CrashMail logs a line for each message it exports, as Tarsier logs each
  // copy, and not every step of its work.
  std::ofstream prefs(run / "crashmail.prefs", std::ios::binary);
  prefs << crashMailPrefs(
      {"Jane Sysop", home, home + "/inbound", home + "/outbound", {kBoardAddress}, nodes, {}, areas, 4});
}

uintmax_t bytesBelow(const fs::path& directory) {
  uintmax_t bytes = 0;
  for (const auto& entry : fs::recursive_directory_iterator(directory))
    if (entry.is_regular_file()) bytes += entry.file_size();
  return bytes;
}

struct EchoMeasured {
  double seconds = 0;
  double peakMiB = 0;
  uintmax_t packetBytes = 0;
  bool ok = false;
};

// One export of the echomail board by the contestant on a fresh copy of
// it, in a child. Its packets hold at least 100 bytes per copy.
EchoMeasured measureEchomail(Contestant contestant, const fs::path& board, const fs::path& parent, int messages) {
  std::string pattern = (parent / "tarsier-bench-run-XXXXXX").string();
  if (!mkdtemp(pattern.data())) return {};
  fs::path run = pattern;
  fs::copy(board, run, fs::copy_options::recursive);
  if (contestant == Contestant::kCrashMail) writeCrashMailEchoAreas(run, messages);
  ChildRun<double> timed = runInChild<double>(run, [contestant] {
    auto start = std::chrono::steady_clock::now();
    bool ok = contestant == Contestant::kTarsier     ? tarsierExport()
              : contestant == Contestant::kCrashMail ? crashMailScan()
                                                     : floorEchomail(contestant == Contestant::kDurableFloor);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return ok ? seconds : -1.0;
  });
  EchoMeasured measured;
  measured.seconds = timed.result;
  measured.peakMiB = static_cast<double>(timed.peakKiB) / 1024.0;
  measured.packetBytes = bytesBelow(run / (contestant == Contestant::kCrashMail ? "outbound" : "OUT"));
  measured.ok = timed.exitedCleanly && timed.result >= 0 &&
                measured.packetBytes > static_cast<uintmax_t>(echomailCopies(messages)) * 100;
  std::error_code ignored;
  fs::remove_all(run, ignored);
  return measured;
}

// The contestants take turns round by round, so that a change in the
// machine's load falls on all of them alike; one markdown row.
bool compareEchomail(int messages, const fs::path& parent, bool withCrashMail) {
  std::string pattern = (parent / "tarsier-bench-board-XXXXXX").string();
  if (!mkdtemp(pattern.data())) return false;
  fs::path board = pattern;
  writeEchoBoard(board, messages);
  int contestants = withCrashMail ? 4 : 3;
  std::vector<double> times[4];
  double peaks[4] = {};
  uintmax_t bytes[4] = {};
  bool ok = true;
  for (int round = 0; round < kEchoRounds; ++round)
    for (int contestant = 0; contestant < contestants; ++contestant) {
      EchoMeasured m = measureEchomail(static_cast<Contestant>(contestant), board, parent, messages);
      if (!m.ok) std::fprintf(stderr, "%d echomail: %s FAILED\n", messages, kContestantNames[contestant]);
      ok = ok && m.ok;
      times[contestant].push_back(m.seconds * 1000);
      peaks[contestant] = std::max(peaks[contestant], m.peakMiB);
      bytes[contestant] = m.packetBytes;
    }
  double ms[4] = {};
  for (int contestant = 0; contestant < contestants; ++contestant) {
    std::sort(times[contestant].begin(), times[contestant].end());
    ms[contestant] = times[contestant][kEchoRounds / 2];
  }
  std::printf("| %d in %d areas, %d copies | %.1f | %.1f | %.1f | ", messages, kEchoAreas, echomailCopies(messages),
              ms[0], ms[1], ms[2]);
  if (withCrashMail) std::printf("%.1f | ", ms[3]);
  else std::printf("- | ");
  std::printf("%.2f | %.2f | ", ms[2] / ms[0], ms[2] / ms[1]);
  if (withCrashMail) std::printf("%.2f | ", ms[3] / ms[2]);
  else std::printf("- | ");
  std::printf("%.0f, %.0f, %.0f | %.1f, %.1f, %.1f |%s\n", static_cast<double>(bytes[0]) / 1024.0,
              static_cast<double>(bytes[2]) / 1024.0, static_cast<double>(bytes[3]) / 1024.0, peaks[0], peaks[2],
              peaks[3], ok ? "" : " FAILED");
  std::fflush(stdout);
  std::error_code ignored;
  fs::remove_all(board, ignored);
  return ok;
}

void printEchomailTableHead(const fs::path& where, bool withCrashMail) {
  std::printf("\nechomail in %s, medians of %d runs, ms; packet KiB; peak resident MiB%s\n\n", where.c_str(),
              kEchoRounds, withCrashMail ? "" : " (crashmail is not installed: its SCAN is left out)");
  std::printf("| echomail | floor | durable floor | tarsier | CrashMail SCAN | tarsier / floor | "
              "tarsier / durable floor | CrashMail / tarsier | packet KiB: floor, tarsier, CrashMail | "
              "peak MiB: floor, tarsier, CrashMail |\n");
  std::printf("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
}

void usage() {
  std::fputs(
      "Usage: export_benchmark [--dir DIRECTORY] [--messages N]... [--echomail N]...\n"
      "       export_benchmark --variant spread|one-node|own-node|long-text... [--disk | --dir DIRECTORY]\n"
      "       export_benchmark --write-board DIRECTORY N\n"
      "       export_benchmark --write-echo-board DIRECTORY N\n"
      "Without --variant: boards of 4000 and 16000 netmails (or N, --messages) to 100\n"
      "nodes, and boards of 1000 and 10000 echomails (or N, --echomail) in 100 echo\n"
      "areas of one to three links, in the working directory (or DIRECTORY), each\n"
      "exported by the floor, the durable floor and tarsier (and crashmail SCAN of the\n"
      "same mail when crashmail is installed); prints the median times, their ratios\n"
      "and peak memory. With --messages or --echomail alone, only the boards named.\n"
      "With --variant: a message base of 32767 records, all netmail, exported per\n"
      "variant, with messages per second and peak memory; in /dev/shm when it exists,\n"
      "--disk uses the temporary directory.\n"
      "With --write-board or --write-echo-board: only writes the compared board of N\n"
      "netmails or echomails into the new DIRECTORY, to run or profile tarsier there by\n"
      "hand.\n",
      stderr);
}

}  // namespace

int main(int argc, char** argv) {
  fs::path parent = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
  std::optional<fs::path> directory;
  std::vector<Variant> chosen;
  std::vector<int> sizes;
  std::vector<int> echoSizes;
  for (int i = 1; i < argc; ++i) {
    std::string argument = argv[i];
    if (argument == "--disk") {
      parent = fs::temp_directory_path();
    } else if (argument == "--dir" && i + 1 < argc) {
      directory = argv[++i];
    } else if (argument == "--write-board" && i + 2 < argc) {
      fs::path board = argv[++i];
      int messages = std::atoi(argv[++i]);
      if (messages < 1 || messages > 16382 || !fs::create_directories(board)) return usage(), 2;
      writeConfig((board / "TARSIER.CFG").string());
      writeComparisonBase((board / "MAINM.DEF").string(), messages);
      fs::create_directory(board / "OUT");
      fs::create_directory(board / "OUT.002");
      return 0;
    } else if (argument == "--write-echo-board" && i + 2 < argc) {
      fs::path board = argv[++i];
      int messages = std::atoi(argv[++i]);
      if (messages < 1 || messages > 16000 || !fs::create_directories(board)) return usage(), 2;
      writeEchoBoard(board, messages);
      return 0;
    } else if (argument == "--echomail" && i + 1 < argc) {
      int messages = std::atoi(argv[++i]);
      if (messages < 1 || messages > 16000) return usage(), 2;
      echoSizes.push_back(messages);
    } else if (argument == "--messages" && i + 1 < argc) {
      int messages = std::atoi(argv[++i]);
      if (messages < 1 || messages > 16382) return usage(), 2;
      sizes.push_back(messages);
    } else if (argument == "--variant" && i + 1 < argc) {
      std::string name = argv[++i];
      bool known = false;
      for (const Variant& variant : kVariants)
        if (variant.name == name) chosen.push_back(variant), known = true;
      if (!known) return usage(), 2;
    } else {
      return usage(), 2;
    }
  }
  if (chosen.empty()) {
    fs::path where = directory ? *directory : fs::current_path();
    if (sizes.empty() && echoSizes.empty()) sizes = {4000, 16000}, echoSizes = {1000, 10000};
    bool ok = true;
    bool withCrashMail = crashMailInstalled();
    if (!sizes.empty()) {
      std::printf("floor, durable floor and tarsier in %s (medians of %d)\n", where.c_str(), kRounds);
      if (!withCrashMail) std::printf("(crashmail is not installed: its SCAN is left out)\n");
    }
    for (int messages : sizes) ok = compare(messages, where, withCrashMail) && ok;
    if (!echoSizes.empty()) printEchomailTableHead(where, withCrashMail);
    for (int messages : echoSizes) ok = compareEchomail(messages, where, withCrashMail) && ok;
    return ok ? 0 : 1;
  }
  if (directory) parent = *directory;
  std::printf("message bases of %d records, all netmail, in %s\n", kLastRecord, parent.c_str());
  bool ok = true;
  for (const Variant& variant : chosen) ok = runVariant(variant, parent) && ok;
  return ok ? 0 : 1;
}
