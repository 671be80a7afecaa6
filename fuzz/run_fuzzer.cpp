// Fuzzes a whole run over a fuzzed message base and a fuzzed TARSIER.CFG.
//
// input ::= ["RTS" LF] (config kSeparator messageBase | messageBase)
//
// Without the separator the whole input is the message base and a fixed
// configuration is used. An input that starts with "RTS" and a line feed
// runs in RTS mode, with msgform out of reach (PATH names an empty
// directory), so the letter is written and its posting reported as not run.
//
// Each input runs twice (the second run continues the packets and skips the
// marked messages) in a fresh directory made the current one, on the real
// file system, with pauses instant and no console output. Paths that would leave that directory (absolute ones, "..") fail
// as access refused, so a fuzzed MSGBASE or OUTBOUND never touches anything
// outside it.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/file_system.h"
#include "common/number.h"
#include "common/program_state.h"
#include "common/text.h"
#include "confined_directory.h"
#include "fuzz_support.h"
#include "config/configuration.h"
#include "pktformat/packet_reader.h"
#include "run/run_sequence.h"
#include "run/run_texts.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kSeparator = "\n=== MAINM.DEF ===\n";
constexpr std::string_view kRtsPrefix = "RTS\n";

constexpr std::string_view kDefaultConfig =
    "SYSOP Jane Sysop\r\nMSGBASE MAINM.DEF\r\nEXPLETIVE Drat!\r\nADDRESS 1:234/5\r\n"
    "FLAVOR OUT\r\nOUTBOUND OUT\r\nAKA1 2:345/6\r\nAKA2 3:456/7.8\r\n";

bool isStampedLine(std::string_view line, std::string_view text) {
  return line.size() == 20 + text.size() && line.substr(20) == text;
}

// An end line: the stamp, the end text, ": " and the run's figures.
bool isEndLine(std::string_view line, std::string_view text) {
  return line.size() > 22 + text.size() && line.substr(20, text.size()) == text && line.substr(20 + text.size(), 2) == ": ";
}

// One run; returns its exit status.
int runOnce(bool rts) {
  freshRun();
  int status = runTarsier(rts ? std::vector<std::string>{"RTS"} : std::vector<std::string>{});
  FUZZ_CHECK(status == 0 || status == 1 || status == 3 || status == 255, "a run exits with 0, 1, 3 or 255");
  return status;
}

// After the first run on a fresh board whose message base is MAINM.DEF in
// the board directory (so nothing but packets can be in the outbound
// directories): every file there is a packet the viewer reads as valid, and
// the log holds one start line and, after an orderly end, one end line last.
// Returns true when the run ended normally.
bool checkFirstRun(int status) {
  std::vector<std::string> lines;
  std::string log = readWholeFile("TARSIER.LOG");
  for (size_t start = 0; start < log.size();) {
    size_t end = log.find("\r\n", start);
    FUZZ_CHECK(end != std::string::npos, "every log line ends with CR LF");
    lines.push_back(log.substr(start, end - start));
    start = end + 2;
  }
  size_t starts = 0, ends = 0;
  for (const std::string& line : lines) {
    starts += isStampedLine(line, kStartedLine);
    ends += isEndLine(line, kEndedNormallyLine) || isEndLine(line, kEndedAbnormallyLine);
  }
  FUZZ_CHECK(starts == 1 && isStampedLine(lines.front(), kStartedLine), "the log starts with one start line");
  if (status != 255) {
    FUZZ_CHECK(ends == 1, "an orderly end writes one end line");
    FUZZ_CHECK(isEndLine(lines.back(), kEndedNormallyLine) || isEndLine(lines.back(), kEndedAbnormallyLine),
               "the end line comes last");
  }
  for (const char* directory : {"OUT", "OUT.002", "out.003"})
    for (const auto& entry : fs::directory_iterator(directory)) {
      PacketView packet = readPacket(readWholeFile(entry.path().string()));
      if (!packet.valid) std::fprintf(stderr, "%s: %s\n", entry.path().c_str(), packet.damage.c_str());
      FUZZ_CHECK(packet.valid, "every file in the outbound is a valid packet");
    }
  FUZZ_CHECK((status == 1) == isEndLine(lines.back(), kEndedAbnormallyLine) || status == 255,
             "exit status 1 goes with an abnormal end line");
  return (status == 0 || status == 3) && isEndLine(lines.back(), kEndedNormallyLine);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  bool rts = input.substr(0, kRtsPrefix.size()) == kRtsPrefix;
  if (rts) input.remove_prefix(kRtsPrefix.size());
  std::string_view config = kDefaultConfig;
  std::string_view messageBase = input;
  if (size_t split = input.find(kSeparator); split != std::string_view::npos) {
    config = input.substr(0, split);
    messageBase = input.substr(split + kSeparator.size());
  }

  // The scratch directory holds the board and an empty directory for PATH.
  static const std::string startDirectory = fs::current_path().string();
  fs::path scratch = freshScratchDirectory();
  fs::path board = scratch / "board";
  fs::path noPrograms = scratch / "no-programs";
  fs::create_directory(noPrograms);
  fs::create_directories(board / "OUT");
  fs::create_directory(board / "OUT.002");
  fs::create_directory(board / "out.003");  // a zone directory in lower case, as Linux mailers keep them
  writeFile(board / "TARSIER.CFG", config);
  writeFile(board / "MAINM.DEF", messageBase);
  if (chdir(board.c_str()) != 0) std::abort();

  static ConfinedFileSystem confined;
  setFileSystem(&confined);
  std::string path = getenv("PATH") ? getenv("PATH") : "";
  setenv("PATH", noPrograms.c_str(), 1);
  int status = runOnce(rts);
  bool checked = upperCase(settings.msgBase) == "MAINM.DEF";
  bool endedNormally = checked && checkFirstRun(status);
  // A normal end has marked every netmail message that a second run could
  // find, with two exceptions: a first message in the checkpoint record
  // changes its own end record when it is marked, and a run that stopped at
  // the end record after an export leaves the messages behind it, which the
  // next run reaches by passing over the marked ones (the end record is
  // looked at only after an export).
  std::string checkpoint(messageBase.substr(0, std::min<size_t>(messageBase.size(), 128)));
  checkpoint.resize(128, '\0');
  bool firstMessageAfterCheckpoint = numberValue(std::string_view(checkpoint).substr(67, 6)) >= 1.5;
  bool stoppedAtEndRecord = runState.currentRecord == runState.endRecord;
  runOnce(rts);
  setenv("PATH", path.c_str(), 1);
  if (endedNormally && firstMessageAfterCheckpoint && !stoppedAtEndRecord)
    FUZZ_CHECK(runState.exportedCount == 0, "after a normal end a second run exports nothing");
  setFileSystem(nullptr);
  freshRun();

  if (chdir(startDirectory.c_str()) != 0) std::abort();
  std::error_code ignored;
  fs::remove_all(scratch, ignored);
  return 0;
}
