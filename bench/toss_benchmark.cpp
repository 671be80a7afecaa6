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
// history's length). Then echomail: 10 000 and 1 000 echomails (time and
// memory against the messages) for the 100 echo areas of echo_board.h, in
// one packet from each of the ten links, tossed into the areas' empty
// conferences, each echomail going on to its area's other links. For
// echomail the floors post into the conferences (per area one open and one
// checkpoint read at its first echomail; per echomail the caller check in
// MAINM.DEF, one write of its records and one of its conference's
// checkpoint) and queue the copies for the area's other links (per
// echomail one write of their packed messages, as tarsier-toss makes them,
// to one queue file); the durable floor syncs each conference, the queue
// and the history. CrashMail tosses into one *.MSG echo area per
// conference, exported to all the area's links, so that it packs the
// copies into packets in its outbound, with dupe checking on, as
// tarsier-toss checks each area's dupes.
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
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "board_fields.h"
#include "child_run.h"
#include "echo_board.h"
#include "plain_run.h"
#include "common/bytes.h"
#include "echo/forwarded_echomail.h"
#include "echo/forwarding_queue.h"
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

// A netmail workload (packets of perPacket netmails each), or with
// echomails an echomail one (echomails for the echo areas, see
// writeEchomailBoard).
struct Workload {
  const char* name;
  int packets;
  int perPacket;
  bool longHistory;
  int echomails = 0;
  int netmails() const { return packets * perPacket; }
  bool echomail() const { return echomails > 0; }
};

const Workload kWorkloads[] = {
    {"9000 netmails in 90 packets", 90, 100, false},
    {"4500 netmails in 45 packets", 45, 100, false},
    {"9000 netmails in one packet", 1, 9000, false},
    {"9000 in 90 packets, history of 10000 lines", 90, 100, true},
    {"10000 echomails in 100 areas, 10 packets", 0, 0, false, 10000},
    {"1000 echomails in 100 areas, 10 packets", 0, 0, false, 1000},
};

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
// The echomail board of echo_board.h for the toss: its 100 conferences
// empty, each with room for its share; in the inbound one packet from each
// link, holding the echomail of the areas it is the first link of (the
// area's uplink), the areas taking turns message by message. Each
// echomail is as the uplink's tosser sends it: AREA, MSGID, the text, tear
// and origin lines, SEEN-BY with the uplink and the board, PATH with the
// uplink. --write-echo-board writes it to toss by hand.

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

std::string upperAscii(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// A header record as the board writes it: status '*' for a private
// message, ' ' for a public one; password "^READ^" for a private one; the
// names in upper case, as the board keeps them.
std::string headerRecordOf(char status, int number, std::string_view from, std::string_view to,
                           std::string_view subject, std::string_view password, int records) {
  std::string fromName = upperAscii(std::string(from)), toName = upperAscii(std::string(to));
  std::string count = blankAndNumber(records);
  return boardHeaderRecord({status, number, fromName, toName, "12:00:00", "12-31-26", subject, password, count});
}

// The board's text of a packed text: lines behind CR, kludges left out
// (and, for echomail, the area line and SEEN-BY lines), each line ended
// with E3h.
void boardTextOf(std::string_view text, std::string& out, bool echomail = false) {
  out.clear();
  size_t start = 0;
  if (echomail) start = text.find('\r') + 1;  // behind AREA:tag
  while (start < text.size()) {
    size_t end = text.find('\r', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.starts_with('\x01') && !(echomail && line.starts_with("SEEN-BY:"))) {
      out.append(line);
      out += '\xE3';
    }
    start = end + 1;
  }
}

// The text's records: the text filled up with blanks to a whole record.
int fillRecords(std::string& text) {
  size_t records = (text.size() + kRecordSize - 1) / kRecordSize;
  text.resize(records * kRecordSize, ' ');
  return static_cast<int>(records);
}

// The fields of a packed message: type:2 origNode destNode origNet
// destNet attribute cost date:20, then to, from, subject and text, each
// ended by NUL.
struct PackedFields {
  std::string_view date, to, from, subject, text, msgid;
};

PackedFields packedFields(std::string_view packed) {
  PackedFields fields;
  fields.date = packed.substr(14, 20);
  fields.date = fields.date.substr(0, fields.date.find('\0'));
  std::string_view rest = packed.substr(34);
  fields.to = rest.substr(0, rest.find('\0'));
  rest.remove_prefix(fields.to.size() + 1);
  fields.from = rest.substr(0, rest.find('\0'));
  rest.remove_prefix(fields.from.size() + 1);
  fields.subject = rest.substr(0, rest.find('\0'));
  rest.remove_prefix(fields.subject.size() + 1);
  fields.text = rest.substr(0, rest.size() - 1);  // without its NUL
  if (size_t at = fields.text.find("\x01MSGID: "); at != std::string_view::npos) {
    fields.msgid = fields.text.substr(at + 8);
    fields.msgid = fields.msgid.substr(0, fields.msgid.find('\r'));
  }
  return fields;
}

// The checkpoint record with its highest message number and next record.
void updateCheckpoint(char* checkpoint, int number, int next) {
  std::string highest = padded(blankAndNumber(number), 8);
  std::string free = padded(blankAndNumber(next), 7);
  std::memcpy(checkpoint, highest.data(), highest.size());
  std::memcpy(checkpoint + 74, free.data(), free.size());
}

// Tosses one packet's bytes (the piece reader feeds it) into the base.
class FloorToss {
 public:
  FloorToss(FloorBase& base, std::unordered_set<std::string>& keys, std::string& history, std::string& log)
      : base_(base), keys_(keys), history_(history), log_(log) {}

  // Takes one packed message; false when the base cannot take it.
  bool message(std::string_view packed) {
    PackedFields fields = packedFields(packed);
    std::string key = "MSGID " + std::string(fields.msgid);
    if (!keys_.insert(key).second) return true;

    char start[2 * kRecordSize];
    if (::pread(base_.fd, start, sizeof start, 0) != static_cast<ssize_t>(sizeof start)) return false;
    if (start[kRecordSize] == 'A') return false;  // a caller on node 1
    boardTextOf(fields.text, text_);
    int records = 1 + fillRecords(text_);
    int number = ++base_.number;
    std::string all = headerRecordOf('*', number, fields.from, fields.to, fields.subject, "^READ^", records) + text_;
    off_t at = static_cast<off_t>(base_.next - 1) * kRecordSize;
    if (::pwrite(base_.fd, all.data(), all.size(), at) != static_cast<ssize_t>(all.size())) return false;
    updateCheckpoint(start, number, base_.next + records);
    if (::pwrite(base_.fd, start, kRecordSize, 0) != kRecordSize) return false;
    history_ += "+\t" + std::to_string(number) + "\t" + std::to_string(base_.next) + "\t" + std::string(fields.to) +
                "\t" + key + "\n";
    log_ += "  Tossed:  From:  " + std::string(fields.from) + " @ 1:234/10 To:  " + std::string(fields.to) +
            " @ 1:234/5 (message " + std::to_string(number) + ")\n";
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

// A conference of the echo board as the echomail floor posts into it,
// opened at its area's first echomail, and where its echomail goes on to:
// every link of the area but its uplink, which sends it all (its SEEN-BY
// names the uplink and the board alone).
struct FloorConference {
  std::string tag;
  std::string file;
  Forwarding forwarding;
  FloorBase base;
  char checkpoint[kRecordSize];
};

FidoAddress addressOf(const EchoLink& link) { return {link.zone, link.net, link.node, 0}; }

// The conference of the area, not yet opened.
FloorConference floorConferenceOf(int area) {
  BenchArea bench = benchArea(area);
  FloorConference conference;
  conference.tag = bench.tag;
  conference.file = bench.file;
  conference.forwarding.arrival = addressOf(linkOf(bench.links.front()));
  for (size_t link = 1; link < bench.links.size(); ++link)
    conference.forwarding.links.push_back(addressOf(linkOf(bench.links[link])));
  return conference;
}

// The board, in the zone of every link of the echo board.
constexpr FidoAddress kBoard = {1, 234, 5, 0};

// Tosses one packet's echomail into the conferences of its areas.
class FloorEchoToss {
 public:
  FloorEchoToss(int messageBase, int queue, std::vector<FloorConference>& conferences,
                std::unordered_set<std::string>& keys, std::string& history, std::string& log)
      : messageBase_(messageBase), queue_(queue), conferences_(conferences), keys_(keys), history_(history),
        log_(log) {
    for (size_t index = 0; index < conferences.size(); ++index) byTag_.emplace(conferences[index].tag, index);
  }

  // Takes one packed echomail; false when its conference cannot take it.
  bool message(std::string_view packed) {
    PackedFields fields = packedFields(packed);
    std::string_view tag = fields.text.substr(5, fields.text.find('\r') - 5);  // behind AREA:
    auto carried = byTag_.find(tag);
    if (carried == byTag_.end()) return false;
    FloorConference& conference = conferences_[carried->second];
    std::string key = "AREA " + conference.tag + " MSGID " + std::string(fields.msgid);
    if (!keys_.insert(key).second) return true;

    char start[2 * kRecordSize];  // the caller check, in the main message file's node records
    if (::pread(messageBase_, start, sizeof start, 0) != static_cast<ssize_t>(sizeof start)) return false;
    if (start[kRecordSize] == 'A') return false;
    FloorBase& base = conference.base;
    if (base.fd < 0) {
      base.fd = ::open(conference.file.c_str(), O_RDWR);
      if (base.fd < 0 || ::pread(base.fd, conference.checkpoint, kRecordSize, 0) != kRecordSize) return false;
      base.number = std::atoi(std::string(conference.checkpoint, 8).c_str());
      base.next = std::atoi(std::string(conference.checkpoint + 74, 7).c_str());
    }
    boardTextOf(fields.text, text_, true);
    int records = 1 + fillRecords(text_);
    int number = ++base.number;
    std::string subject = std::string(fields.subject) + '*';  // the export mark
    std::string all = headerRecordOf(' ', number, fields.from, fields.to, subject, "", records) + text_;
    off_t at = static_cast<off_t>(base.next - 1) * kRecordSize;
    if (::pwrite(base.fd, all.data(), all.size(), at) != static_cast<ssize_t>(all.size())) return false;
    updateCheckpoint(conference.checkpoint, number, base.next + records);
    if (::pwrite(base.fd, conference.checkpoint, kRecordSize, 0) != kRecordSize) return false;
    history_ += "+\t" + std::to_string(number) + "\t" + std::to_string(base.next) + "\t" + std::string(fields.to) +
                "\t" + key + "\n";
    log_ += "  Tossed echomail:  From:  " + std::string(fields.from) + " To:  " + std::string(fields.to) + " in " +
            conference.tag + " (message " + std::to_string(number) + ")\n";
    base.next += records;
    return queueCopies(conference.forwarding, fields);
  }

 private:
  // The echomail's copies for the area's other links, as the toss makes
  // them, appended to the queue in one write.
  bool queueCopies(const Forwarding& forwarding, const PackedFields& fields) {
    if (forwarding.links.empty()) return true;
    ReceivedHeader received{fields.to, fields.from, fields.subject, fields.date};
    copies_.clear();
    for (const FidoAddress& link : forwarding.links)
      copies_ += forwardedMessageBytes(received, link, kBoard, forwardedText(fields.text, forwarding, link, kBoard));
    return ::write(queue_, copies_.data(), copies_.size()) == static_cast<ssize_t>(copies_.size());
  }

  int messageBase_;
  int queue_;
  std::vector<FloorConference>& conferences_;
  std::unordered_map<std::string_view, size_t> byTag_;
  std::unordered_set<std::string>& keys_;
  std::string& history_;
  std::string& log_;
  std::string text_;
  std::string copies_;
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
template <class Toss>
bool floorPacket(const std::string& path, Toss& toss) {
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

// The history and the log as both floors keep them: the history's keys
// read once at the start, the lines of both written once per packet.
struct FloorRecords {
  std::unordered_set<std::string> keys;
  int history = -1;
  off_t historyEnd = 0;
  int log = -1;
  std::string historyLines, logLines;

  bool open() {
    history = ::open("TARSIER.DUP", O_RDWR | O_CREAT, 0644);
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
    historyEnd = static_cast<off_t>(lines.size());
    log = ::open("TARSIER.LOG", O_WRONLY | O_CREAT | O_APPEND, 0644);
    return log >= 0;
  }

  bool writeLines() {
    if (::pwrite(history, historyLines.data(), historyLines.size(), historyEnd) !=
        static_cast<ssize_t>(historyLines.size()))
      return false;
    historyEnd += static_cast<off_t>(historyLines.size());
    if (::write(log, logLines.data(), logLines.size()) != static_cast<ssize_t>(logLines.size())) return false;
    historyLines.clear();
    logLines.clear();
    return true;
  }

  void close() {
    ::close(log);
    ::close(history);
  }
};

// The packets in the inbound, in the order of their names.
std::vector<std::string> inboundPackets() {
  std::vector<std::string> packets;
  DIR* inbound = ::opendir("IN");
  if (!inbound) return packets;
  while (dirent* entry = ::readdir(inbound))
    if (entry->d_name[0] != '.') packets.push_back(std::string("IN/") + entry->d_name);
  ::closedir(inbound);
  std::sort(packets.begin(), packets.end());
  return packets;
}

// Tosses each packet, writing the lines of each once it is tossed.
template <class Toss>
bool floorPackets(const std::vector<std::string>& packets, Toss& toss, FloorRecords& records) {
  for (const std::string& packet : packets) {
    records.logLines += "  " + packet.substr(3) + "\n";
    if (!floorPacket(packet, toss) || !records.writeLines()) return false;
  }
  return true;
}

bool removePackets(const std::vector<std::string>& packets) {
  for (const std::string& packet : packets)
    if (::unlink(packet.c_str()) != 0) return false;
  return true;
}

bool floorToss(bool durable) {
  FloorBase base;
  base.fd = ::open("MAINM.DEF", O_RDWR);
  if (base.fd < 0) return false;
  char checkpoint[kRecordSize];
  if (::pread(base.fd, checkpoint, kRecordSize, 0) != kRecordSize) return false;
  base.number = std::atoi(std::string(checkpoint, 8).c_str());
  base.next = std::atoi(std::string(checkpoint + 74, 7).c_str());
  FloorRecords records;
  if (!records.open()) return false;
  std::vector<std::string> packets = inboundPackets();
  FloorToss toss(base, records.keys, records.historyLines, records.logLines);
  if (packets.empty() || !floorPackets(packets, toss, records)) return false;
  if (durable && (::fdatasync(base.fd) != 0 || ::fdatasync(records.history) != 0)) return false;
  if (!removePackets(packets)) return false;
  records.close();
  ::close(base.fd);
  return true;
}

// The echomail floor: MAINM.DEF opened for the caller check alone, each
// conference at its area's first echomail, the queue of forwarded copies
// once; the durable floor syncs each conference posted into, the queue and
// the history before the packets go.
bool floorEchoToss(bool durable) {
  int messageBase = ::open("MAINM.DEF", O_RDONLY);
  if (messageBase < 0) return false;
  int queue = ::open(std::string(kForwardingQueueName).c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (queue < 0) return false;
  std::vector<FloorConference> conferences;
  for (int area = 0; area < kEchoAreas; ++area) conferences.push_back(floorConferenceOf(area));
  FloorRecords records;
  if (!records.open()) return false;
  std::vector<std::string> packets = inboundPackets();
  FloorEchoToss toss(messageBase, queue, conferences, records.keys, records.historyLines, records.logLines);
  if (packets.empty() || !floorPackets(packets, toss, records)) return false;
  for (FloorConference& conference : conferences)
    if (durable && conference.base.fd >= 0 && ::fdatasync(conference.base.fd) != 0) return false;
  if (durable && (::fdatasync(queue) != 0 || ::fdatasync(records.history) != 0)) return false;
  if (!removePackets(packets)) return false;
  records.close();
  ::close(queue);
  for (FloorConference& conference : conferences)
    if (conference.base.fd >= 0) ::close(conference.base.fd);
  ::close(messageBase);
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

size_t filesIn(const fs::path& directory) {
  size_t count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(directory)) ++count;
  return count;
}

bool crashMailInstalled() { return std::system("command -v crashmail >/dev/null 2>&1") == 0; }

void writeCrashMailSystem(const fs::path& run) {
  for (const char* sub : {"netmail", "bad", "inbound", "outbound", "tmp"}) fs::create_directory(run / sub);
  std::string home = fs::absolute(run).string();
  std::ofstream prefs(run / "crashmail.prefs", std::ios::binary);
  prefs << crashMailPrefs({"Jane Sysop", home, home + "/inbound", home + "/outbound", {"1:234/5"}, {}, {}});
}

// The echo board's areas as CrashMail's *.MSG echo areas, one directory
// per area in echo/, each exported to all its links, so that CrashMail
// passes each echomail on to the area's other links (packets in its
// outbound), as the toss queues copies for them; its links known as nodes;
// dupe checking on, as the toss checks each area's dupes, its file large
// enough for every echomail.
void writeCrashMailEchoSystem(const fs::path& run) {
  for (const char* sub : {"netmail", "bad", "inbound", "outbound", "tmp", "echo"}) fs::create_directory(run / sub);
  std::string home = fs::absolute(run).string();
  std::vector<std::string> lines = {"DUPEFILE \"" + home + "/crashmail.dupes\" 50000", "DUPEMODE KILL"};
  for (int link = 0; link < kEchoLinks; ++link) lines.push_back("NODE " + linkOf(link).text() + " \"\" \"\"");
  std::vector<std::string> areas;
  for (int index = 0; index < kEchoAreas; ++index) {
    BenchArea area = benchArea(index);
    fs::path directory = run / "echo" / area.tag;
    fs::create_directory(directory);
    areas.push_back("AREA \"" + area.tag + "\" " + kBoardAddress + " MSG \"" + directory.string() + "\"");
    std::string exports = "EXPORT";
    for (int link : area.links) exports.append(" ").append(linkOf(link).text());
    areas.push_back(exports);
  }
  std::ofstream prefs(run / "crashmail.prefs", std::ios::binary);
  prefs << crashMailPrefs({"Jane Sysop", home, home + "/inbound", home + "/outbound", {kBoardAddress}, lines, {}, areas});
}

// The echomail CrashMail stored: the messages in its echo areas.
size_t crashMailEchomail(const fs::path& run) {
  size_t messages = 0;
  for (const auto& area : fs::directory_iterator(run / "echo")) messages += filesIn(area.path());
  return messages;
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

// -- Measuring --------------------------------------------------------------

enum Contestant { kPlainFloor, kDurableFloor, kTarsier, kCrashMail, kContestants };

struct Measured {
  double seconds = 0;
  double peakMiB = 0;
  bool ok = false;
};

// The message file holds messages messages.
bool fileHoldsAll(const fs::path& file, int messages) {
  std::ifstream in(file, std::ios::binary);
  char checkpoint[kRecordSize];
  in.read(checkpoint, kRecordSize);
  return in && std::atoi(std::string(checkpoint, 8).c_str()) == messages;
}

// Every conference holds its area's share of the echomail.
bool conferencesHoldAll(const fs::path& run, int echomails) {
  for (int area = 0; area < kEchoAreas; ++area)
    if (!fileHoldsAll(run / benchArea(area).file, messagesInArea(area, echomails))) return false;
  return true;
}

// The toss the contestant makes of the workload's inbound.
bool tossBy(Contestant contestant, const Workload& workload) {
  switch (contestant) {
    case kTarsier: return tarsierToss();
    case kCrashMail: return crashMailToss();
    default: break;
  }
  bool durable = contestant == kDurableFloor;
  return workload.echomail() ? floorEchoToss(durable) : floorToss(durable);
}

// Every message of the workload is where the contestant tosses it, and
// echomail went on to the areas' other links: packets in CrashMail's
// outbound, copies in the others' queue.
bool allTossed(Contestant contestant, const fs::path& run, const Workload& workload) {
  if (contestant == kCrashMail)
    return workload.echomail() ? crashMailEchomail(run) >= static_cast<size_t>(workload.echomails) &&
                                     fs::is_empty(run / "bad") && !fs::is_empty(run / "outbound")
                               : filesIn(run / "netmail") >= static_cast<size_t>(workload.netmails());
  bool posted = workload.echomail() ? conferencesHoldAll(run, workload.echomails) &&
                                          fs::exists(run / kForwardingQueueName) &&
                                          fs::file_size(run / kForwardingQueueName) > 0
                                    : fileHoldsAll(run / "MAINM.DEF", workload.netmails());
  return posted && fs::is_empty(run / "IN");
}

Measured measure(Contestant contestant, const fs::path& board, const fs::path& parent, const Workload& workload) {
  fs::path run = newDirectory(parent, "run");
  fs::copy(board, run, fs::copy_options::recursive);
  if (contestant == kCrashMail) workload.echomail() ? writeCrashMailEchoSystem(run) : writeCrashMailSystem(run);
  ChildRun<double> timed = runInChild<double>(run, [contestant, &workload] {
    auto start = std::chrono::steady_clock::now();
    bool ok = tossBy(contestant, workload);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return ok ? seconds : -1.0;
  });
  Measured measured;
  measured.seconds = timed.result;
  measured.peakMiB = static_cast<double>(timed.peakKiB) / 1024.0;
  measured.ok = timed.exitedCleanly && timed.result >= 0 && allTossed(contestant, run, workload);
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
  fs::path board = workload.echomail() ? writeEchomailBoard(parent, workload.echomails) : writeBoard(parent, workload);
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

// Which workloads a run measures.
struct Chosen {
  bool netmail = true;
  bool echomail = true;
};

bool measurePlace(const fs::path& parent, bool withCrashMail, Chosen chosen) {
  std::printf("\n%s (%s), medians of %d runs, ms; peak resident MiB\n\n", parent.c_str(),
              fileSystemName(parent).c_str(), kRounds);
  std::printf("| %s | plain floor | durable floor | tarsier-toss | CrashMail TOSS | toss / plain floor | "
              "toss / durable floor | CrashMail / toss | peak MiB: floor, toss, CrashMail |\n",
              fileSystemName(parent).c_str());
  std::printf("|---|---:|---:|---:|---:|---:|---:|---:|---:|\n");
  bool ok = true;
  for (const Workload& workload : kWorkloads) {
    if (!(workload.echomail() ? chosen.echomail : chosen.netmail)) continue;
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
  Chosen chosen;
  for (int i = 1; i < argc; ++i) {
    std::string argument = argv[i];
    if (argument == "--disk") {
      disk = true;
    } else if (argument == "--dir" && i + 1 < argc) {
      places.push_back(argv[++i]);
    } else if (argument == "--netmail") {
      chosen.echomail = false;
    } else if (argument == "--echomail") {
      chosen.netmail = false;
    } else if (argument == "--write-echo-board" && i + 1 < argc) {
      fs::path parent = argv[++i];
      bool count = i + 1 < argc && argv[i + 1][0] >= '0' && argv[i + 1][0] <= '9';
      int echomails = count ? std::atoi(argv[++i]) : kEchomailForToss;
      if (echomails < 1 || echomails > kEchomailForToss) {
        std::fprintf(stderr, "toss_benchmark: --write-echo-board takes 1 to %d echomails\n", kEchomailForToss);
        return 2;
      }
      fs::path board = writeEchomailBoard(parent, echomails);
      std::printf("%s\n", board.c_str());
      return 0;
    } else if (argument == "--write-board" && i + 1 < argc) {
      fs::path board = writeBoard(argv[++i], kWorkloads[0]);
      std::printf("%s\n", board.c_str());
      return 0;
    } else {
      std::fputs("Usage: toss_benchmark [--disk] [--dir DIRECTORY]... [--netmail | --echomail]\n"
                 "       toss_benchmark --write-board DIRECTORY\n"
                 "       toss_benchmark --write-echo-board DIRECTORY [N]\n"
                 "Tosses the workloads in /dev/shm and in the working directory (--disk: the\n"
                 "temporary directory; --dir: each DIRECTORY instead of both) four ways: the\n"
                 "plain floor, the durable floor, tarsier-toss and CrashMail's TOSS; prints a\n"
                 "markdown table of the median times, their ratios and peak memory per place.\n"
                 "--netmail or --echomail: only the netmail or only the echomail workloads.\n"
                 "With --write-board: only writes the board of 9000 netmails in 90 packets into a\n"
                 "new directory in DIRECTORY, to run or profile tarsier-toss there by hand.\n"
                 "With --write-echo-board: only writes the board of 100 echo areas and an\n"
                 "inbound of 10000 (or N) echomails from their links into a new directory in\n"
                 "DIRECTORY.\n",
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
  for (const fs::path& place : places) ok = measurePlace(place, withCrashMail, chosen) && ok;
  return ok ? 0 : 1;
}
