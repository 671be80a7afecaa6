// toss_benchmark: tosses 10 000 netmails in 100 packets into message bases
// and, in the same run, exports 10 000 netmails with tarsier, printing
// messages per second and peak memory of each.
//
// A message base holds at most 9 999 messages (four columns of message
// number), so the 100 packets are tossed in two runs of 50 packets into a
// fresh board each; the figures are their sums (time) and maximum (memory).
// A third line tosses 5 000 netmails from one packet: its peak memory beside
// the 50-packet run's shows whether memory grows with the packet's size.
// Every run is made in a fresh directory, on /dev/shm when it exists
// (--disk: the temporary directory), in a child process so that its peak
// resident size is its own.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "child_run.h"
#include "common/bytes.h"
#include "common/program_state.h"
#include "run/program_reset.h"
#include "console/activity_log.h"
#include "console/console.h"
#include "run/run_sequence.h"
#include "toss/dupe_history.h"
#include "toss/toss_run.h"
#include "toss/toss_state.h"

namespace fs = std::filesystem;

namespace {

constexpr int kRecordSize = 128;
constexpr int kLastRecord = 32767;
constexpr int kNetmails = 10000;
constexpr int kPackets = 100;
constexpr int kPerPacket = kNetmails / kPackets;

std::string padded(const std::string& text, size_t width) {
  std::string out = text.substr(0, std::min(text.size(), width));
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

// An empty message base of kLastRecord records for the toss.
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

// A message base of kNetmails netmails to 500 nodes for the export, one
// header and one text record each.
void writeNetmailBase(const fs::path& path) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::string checkpoint(kRecordSize, ' ');
  checkpoint.replace(0, 8, padded(blankAndNumber(kNetmails), 8));
  checkpoint.replace(67, 6, padded(blankAndNumber(2), 6));
  checkpoint.replace(74, 7, padded(blankAndNumber(2 + 2 * kNetmails), 7));
  checkpoint.replace(81, 7, padded(blankAndNumber(kLastRecord), 7));
  checkpoint.replace(126, 2, " 1");
  out << checkpoint;
  for (int index = 0; index < kNetmails; ++index) {
    int node = index % 500;
    std::string header = " " + padded(std::to_string(index % 9999 + 1), 4) + padded("JOHN CALLER", 31) +
                         padded("JANE SYSOP", 22) + "12:34:56" + " " + "05-07-93" +
                         padded("1:" + std::to_string(200 + node / 25) + "/" + std::to_string(node % 25 + 1), 25) +
                         padded("", 15) + "\xE1" + padded("2", 4) + padded("", 8);
    std::string text = "Hello, this is netmail message " + std::to_string(index + 1) + ".\xE3Regards\xE3";
    out << header << padded(text, kRecordSize);
  }
  for (int record = 2 + 2 * kNetmails; record <= kLastRecord; ++record) out << std::string(kRecordSize, ' ');
}

struct Outcome {
  int status = -1;
  int messages = 0;
  double seconds = 0;
  long peakKiB = 0;
  bool ok = false;
};

// Runs work in a child process in the board directory; its time, count and
// peak resident size.
Outcome inChild(const fs::path& board, const std::function<Outcome()>& work) {
  ChildRun<Outcome> run = runInChild(board, work);
  Outcome outcome = run.result;
  outcome.peakKiB = run.peakKiB;
  outcome.ok = run.exitedCleanly && outcome.status == 0;
  return outcome;
}

void quiet() {
  console.reset();
  activityLog.reset();
  console.setPauseHandler([](int) {});
}

Outcome tossInProcess() {
  resetTossState();
  resetHistory();
  quiet();
  auto start = std::chrono::steady_clock::now();
  Outcome outcome;
  outcome.status = runToss({});
  outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  outcome.messages = tossState.posted;
  return outcome;
}

Outcome exportInProcess() {
  resetProgramState();
  quiet();
  auto start = std::chrono::steady_clock::now();
  Outcome outcome;
  outcome.status = runTarsier({});
  outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  outcome.messages = runState.exportedCount;
  return outcome;
}

fs::path freshBoard(const fs::path& parent) {
  std::string pattern = (parent / "tarsier-toss-bench-XXXXXX").string();
  if (!mkdtemp(pattern.data())) {
    std::perror("mkdtemp");
    std::exit(2);
  }
  fs::path board = pattern;
  for (const char* directory : {"IN", "OUT", "OUT.002"}) fs::create_directory(board / directory);
  std::ofstream(board / "TARSIER.CFG", std::ios::binary)
      << "SYSOP Jane Sysop\r\nMSGBASE MAINM.DEF\r\nADDRESS 1:234/5\r\nFLAVOR OUT\r\nOUTBOUND OUT\r\n"
         "AKA1 2:345/6\r\nINBOUND IN\r\n";
  return board;
}

// A board whose inbound holds packets of perPacket netmails, serials from first.
Outcome tossBoard(const fs::path& parent, int packets, int perPacket, int first) {
  fs::path board = freshBoard(parent);
  writeEmptyBase(board / "MAINM.DEF");
  int serial = first;
  for (int packet = 0; packet < packets; ++packet) {
    char name[16];
    std::snprintf(name, sizeof name, "%08X.PKT", packet + first);
    std::ofstream out(board / "IN" / name, std::ios::binary);
    out << packetHeader();
    for (int n = 0; n < perPacket; ++n) out << packedNetmail(serial++);
    out << std::string(2, '\0');
  }
  Outcome outcome = inChild(board, tossInProcess);
  outcome.ok = outcome.ok && outcome.messages == packets * perPacket && fs::is_empty(board / "IN");
  std::error_code ignored;
  fs::remove_all(board, ignored);
  return outcome;
}

void print(const char* what, const Outcome& outcome) {
  std::printf("%-52s %6d msgs  %7.3f s  %9.0f msgs/s  peak %6.1f MiB%s\n", what, outcome.messages, outcome.seconds,
              outcome.seconds > 0 ? outcome.messages / outcome.seconds : 0.0,
              static_cast<double>(outcome.peakKiB) / 1024.0, outcome.ok ? "" : "  FAILED");
}

}  // namespace

int main(int argc, char** argv) {
  fs::path parent = fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
  for (int i = 1; i < argc; ++i) {
    std::string argument = argv[i];
    if (argument == "--disk") {
      parent = fs::temp_directory_path();
    } else if (argument == "--dir" && i + 1 < argc) {
      parent = argv[++i];
    } else {
      std::fputs("Usage: toss_benchmark [--disk | --dir DIRECTORY]\n", stderr);
      return 2;
    }
  }
  std::printf("in %s\n", parent.c_str());

  Outcome first = tossBoard(parent, kPackets / 2, kPerPacket, 0);
  Outcome second = tossBoard(parent, kPackets / 2, kPerPacket, kNetmails / 2);
  Outcome toss{0, first.messages + second.messages, first.seconds + second.seconds,
               std::max(first.peakKiB, second.peakKiB), first.ok && second.ok};
  print("toss: 10000 netmails in 100 packets (2 runs of 50)", toss);

  Outcome onePacket = tossBoard(parent, 1, kNetmails / 2, 0);
  print("toss: 5000 netmails in one packet", onePacket);

  fs::path board = freshBoard(parent);
  writeNetmailBase(board / "MAINM.DEF");
  Outcome exported = inChild(board, exportInProcess);
  exported.ok = exported.ok && exported.messages == kNetmails;
  print("export: 10000 netmails to 500 nodes (tarsier)", exported);
  std::error_code ignored;
  fs::remove_all(board, ignored);
  return toss.ok && onePacket.ok && exported.ok ? 0 : 1;
}
