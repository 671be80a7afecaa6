// Whole runs over a scratch board: the screen, the activity log, the message
// base and the outbound after each, for a normal run and for every way a
// run can end abnormally or skip a message.
#include "config/configuration.h"
#include "run/run_sequence.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>

#include "address/subject_address.h"
#include "common/file_system.h"
#include "common/version.h"
#include "common/program_state.h"
#include "common/text.h"
#include "console/console.h"
#include "pktformat/packet_reader.h"
#include "run/exit_status.h"
#include "support/board.h"
#include "support/export_run.h"
#include "support/faulty_file_system.h"
#include "support/outbound_check.h"
#include "support/tools.h"

namespace {

using std::string_literals::operator""s;
using Lines = std::vector<std::string>;

// runInProcess fixes the log's clock at 1700000000 seconds; read in UTC.
constexpr std::string_view kStamp = "11-14-2023 22:13:20 ";

std::string stamped(std::string_view text) { return std::string(kStamp) + std::string(text); }

// The log's lines with the run's figures cut from its end lines, for the
// tests that look at the lines' order; the figures are checked on their own.
Lines logOf(const std::string& bytes) {
  Lines lines = crlfLines(bytes);
  for (std::string& line : lines)
    for (std::string_view end : {"Tarsier (" TARSIER_VERSION ") Ended Normally: ", "Tarsier (" TARSIER_VERSION ") Ended ABNORMALLY: "})
      if (line.size() > 20 && line.compare(20, end.size(), end) == 0) line.resize(20 + end.size() - 2);
  return lines;
}

const std::string kStarted = stamped("Tarsier (" TARSIER_VERSION ") Started");
const std::string kEndedNormally = stamped("Tarsier (" TARSIER_VERSION ") Ended Normally");
const std::string kEndedAbnormally = stamped("Tarsier (" TARSIER_VERSION ") Ended ABNORMALLY");
constexpr std::string_view kCleanHouse = "Try running some utility which is supposed to clean house.";
constexpr std::string_view kFarewellThanks = "Thank you for using Tarsier - Netmail for RBBS-PC";
constexpr std::string_view kFarewellFine = "       Another FINE User-Developed Program";

// A console row as it shows a line written from column 1.
std::string row(std::string_view text) { return std::string(text) + std::string(80 - text.size(), ' '); }

// The export log line of a message from the standard board's caller.
std::string exportLine(const std::string& destination) {
  return "  From:  John Caller @ 1:234/5 To:  Jane Sysop @ " + destination + std::string(25 - destination.size(), ' ');
}

BoardMessage netmail(const std::string& destination) {
  BoardMessage m;
  m.subject = destination;
  return m;
}

// The base with its headers marked as the run marks an exported message:
// "." in the time field, "*" after the subject, every other byte as the
// board wrote it (the names in upper case).
std::string markedBase(std::string base, const std::vector<int>& headerRecords) {
  for (int record : headerRecords) {
    size_t at = static_cast<size_t>(record - 1) * 128;
    base[at + 63] = '.';
    size_t subjectEnd = base.find_last_not_of(' ', at + 99);
    if (subjectEnd < at + 99) base[subjectEnd + 1] = '*';
  }
  return base;
}

class RunTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setEnvironment("TZ", "UTC");
    tzset();
  }
  Lines logLines() const { return logOf(board.readFile("TARSIER.LOG")); }
  // The screen at the first pause: the failure report before the abnormal
  // end's pause, or the last screen of a normal run.
  const Console& reportScreen() const { return pauseSnapshots.front().screen; }
  // The rows of a screen from row 5 on, as many as expected.
  static Lines rowsFromFive(const Console& screen, size_t count) {
    Lines rows;
    for (size_t i = 0; i < count; ++i) rows.push_back(screen.rowText(5 + static_cast<int>(i)));
    return rows;
  }
  static Lines asRows(const Lines& lines) {
    Lines rows;
    for (const std::string& line : lines) rows.push_back(row(line));
    return rows;
  }
  // The farewell screen: the two lines from column 15 and every cell in
  // bright white on the background given.
  static void expectFarewell(uint8_t background) {
    for (int r = 1; r <= kConsoleRows; ++r) {
      std::string expected(80, ' ');
      if (r == 12) expected.replace(14, kFarewellThanks.size(), kFarewellThanks);
      if (r == 13) expected.replace(14, kFarewellFine.size(), kFarewellFine);
      EXPECT_EQ(console.rowText(r), expected) << "row " << r;
      for (int c = 1; c <= kConsoleColumns; ++c) {
        ASSERT_EQ(console.cell(r, c).foreground, Colour::kBrightWhite) << r << "," << c;
        ASSERT_EQ(console.cell(r, c).background, background) << r << "," << c;
      }
    }
  }
  // The files in the outbound directory of the current directory's board.
  static std::vector<std::string> outboundFiles() {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator("OUT"))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  ScratchBoard board;
};

// Runs that end abnormally: the same report layout, only the input and the
// lines differ. Each case: its board, the report rows from row 5 (before
// the abnormal end's pause) and the whole log.
struct AbnormalCase {
  const char* what;
  std::vector<std::string> configLines;  // empty: no TARSIER.CFG at all
  std::vector<BoardMessage> messages;    // written to MAINM.DEF unless writeBase is false
  bool writeBase;
  Lines reportRows;
  Lines log;
};

Lines standardConfig(const std::vector<std::string>& replaced) {
  // The first line that begins with a keyword decides, so these win.
  Lines lines = replaced;
  for (const char* line : {"SYSOP Jane Sysop", "MSGBASE MAINM.DEF", "EXPLETIVE Drat!", "ADDRESS 1:234/5",
                                  "FLAVOR OUT", "OUTBOUND OUT"})
    lines.push_back(line);
  return lines;
}

// A setting refused before anything is exported: the report names the
// keyword, its line and the value.
AbnormalCase settingCase(const char* what, const Lines& configLines, const std::string& problem, int number,
                         const std::string& expletive = "Drat!") {
  std::string text = expletive + "...Tarsier's configuration file is not proper.";
  std::string n = std::to_string(number);
  return {what,
          configLines,
          {netmail("1:234/6")},
          true,
          {text, problem, "ERROR!  Error was  " + n + "  in TARSIER.CFG"},
          {kStarted, text, problem, "ERROR!  Error was  " + n + "  in TARSIER.CFG", kEndedAbnormally}};
}

const AbnormalCase kAbnormalCases[] = {
    settingCase("a mistyped keyword", standardConfig({"FLAVOUR OUT"}),
                "TARSIER.CFG line 1: FLAVOUR \"OUT\": not a keyword of TARSIER.CFG", 5, ""),
    settingCase("a flavour no mailer sends", standardConfig({"FLAVOR PKT"}),
                "TARSIER.CFG line 1: FLAVOR \"PKT\": not a mailer's flavour: OUT CUT DUT HUT IUT", 5),
    settingCase("FLAVOR alone", standardConfig({"FLAVOR"}),
                "TARSIER.CFG line 1: FLAVOR \"1\": not a mailer's flavour: OUT CUT DUT HUT IUT", 5),
    settingCase("MSGBASE empty", standardConfig({"MSGBASE "}), "TARSIER.CFG line 1: MSGBASE \"\": no path given", 64),
    settingCase("MSGBASE in a missing directory", standardConfig({"MSGBASE NODIR/MAINM.DEF"}),
                "TARSIER.CFG line 1: MSGBASE \"NODIR/MAINM.DEF\": the message base does not exist", 53),
    settingCase("a missing message base", standardConfig({"MSGBASE NOBASE.DEF"}),
                "TARSIER.CFG line 1: MSGBASE \"NOBASE.DEF\": the message base does not exist", 53),
    settingCase("a missing outbound", standardConfig({"OUTBOUND NOPE"}),
                "TARSIER.CFG line 1: OUTBOUND \"NOPE\": the directory does not exist", 76),
    settingCase("no OUTBOUND line", {"MSGBASE MAINM.DEF", "EXPLETIVE Drat!", "ADDRESS 1:234/5"},
                "TARSIER.CFG: no OUTBOUND line: no path given", 64),
    settingCase("ADDRESS without a zone", standardConfig({"ADDRESS 234/5"}),
                "TARSIER.CFG line 1: ADDRESS \"234/5\": not a zone:net/node[.point] address", 5),
    settingCase("ADDRESS without a node", standardConfig({"ADDRESS 1:234"}),
                "TARSIER.CFG line 1: ADDRESS \"1:234\": not a zone:net/node[.point] address", 5),
    settingCase("ADDRESS in words", standardConfig({"ADDRESS one:two/three"}),
                "TARSIER.CFG line 1: ADDRESS \"one:two/three\": not a zone:net/node[.point] address", 5),
    settingCase("ADDRESS out of range", standardConfig({"ADDRESS 1:99999/5"}),
                "TARSIER.CFG line 1: ADDRESS \"1:99999/5\": not a zone:net/node[.point] address", 5),
    settingCase("an AKA with text after it", standardConfig({"AKA1 2:280/1", "AKA2 3:1/1 x"}),
                "TARSIER.CFG line 2: AKA2 \"3:1/1 x\": not a zone:net/node[.point] address", 5),
    {"an empty message base: record 0",
     standardConfig({}),
     {},
     false,
     {"Drat!...Tarsier terminated inside the Message Headers.", "The message header in MAINM.DEF may be corrupt.",
      std::string(kCleanHouse), "ERROR!  Error was  63  in MAINM.DEF"},
     {kStarted, "Drat!...Tarsier terminated inside the Message Headers.", "ERROR!  Error was  63  in MAINM.DEF",
      kEndedAbnormally}},
    {"a header count that would not move the scan on",
     standardConfig({}),
     {[] {
        BoardMessage m = netmail("1:234/6");
        m.time = "12:34.56";
        m.countText = "0";
        m.number = "0042";
        return m;
      }()},
     true,
     {"Drat!...Tarsier terminated inside the Message Headers.", "The message header in MAINM.DEF may be corrupt.",
      std::string(kCleanHouse), "ERROR!  Error was  63  on message number 0042"},
     {kStarted, "Drat!...Tarsier terminated inside the Message Headers.", "ERROR!  Error was  63  on message 0042",
      kEndedAbnormally}},
};

TEST_F(RunTest, AbnormalEndsReportAndLogTheirStagesFailure) {
  for (const AbnormalCase& c : kAbnormalCases) {
    SCOPED_TRACE(c.what);
    ScratchBoard scratch;
    if (!c.configLines.empty()) scratch.writeConfig(c.configLines);
    scratch.makeDirectory("OUT");
    std::string base;
    if (c.writeBase) {
      MessageBaseBuilder builder;
      for (const BoardMessage& m : c.messages) builder.add(m);
      base = builder.bytes();
      scratch.writeFile("MAINM.DEF", base);
    } else {
      scratch.writeFile("MAINM.DEF", "");
    }
    EXPECT_EQ(runInProcess(), statusNumber(ExitStatus::kAbnormalEnd));
    // The report in white on red from row 5, then the pause of the abnormal
    // end and the pause of the closing sequence.
    ASSERT_EQ(pauseSnapshots.size(), 2u);
    EXPECT_EQ(pauseSnapshots[0].seconds, 4);
    EXPECT_EQ(pauseSnapshots[1].seconds, 1);
    EXPECT_EQ(rowsFromFive(reportScreen(), c.reportRows.size() + 1), asRows([&] {
                Lines rows = c.reportRows;
                rows.push_back("");  // the bell ended the error line
                return rows;
              }()));
    for (size_t i = 0; i < c.reportRows.size(); ++i) {
      EXPECT_EQ(reportScreen().cell(5 + static_cast<int>(i), 1).background, Colour::kRed);
      EXPECT_EQ(reportScreen().cell(5 + static_cast<int>(i), 1).foreground, Colour::kBrightWhite);
    }
    EXPECT_EQ(logOf(scratch.readFile("TARSIER.LOG")), c.log);
    // Nothing exported, nothing marked.
    EXPECT_EQ(scratch.readFile("MAINM.DEF"), base);
    EXPECT_TRUE(std::filesystem::is_empty(scratch.path() + "/OUT"));
    expectFarewell(Colour::kRed);
  }
}

// A message base that cannot be opened is named with the system's cause,
// not called corrupt; a checkpoint record that cannot be read keeps the
// board's own words for damage.
TEST_F(RunTest, AMessageBaseThatCannotBeOpenedIsNamedNotCalledCorrupt) {
  board.writeStandardConfig();
  MessageBaseBuilder builder;
  builder.add(netmail("1:234/6"));
  std::string base = builder.bytes();
  board.writeFile("MAINM.DEF", base);
  FaultyFileSystem refused({.failAt = 1,
                            .platformError = EACCES,
                            .pathContains = "MAINM.DEF",
                            .counts = [](FileOperation operation) { return operation == FileOperation::kOpen; }});
  EXPECT_EQ(runInProcess({}, &refused), statusNumber(ExitStatus::kAbnormalEnd));
  ASSERT_TRUE(refused.injected());
  const Lines report = {"Drat!...Tarsier could not use the message base MAINM.DEF.", "open MAINM.DEF: Permission denied",
                        "The cause: error 75, the file or directory may not be written."};
  Lines rows = report;
  rows.push_back("ERROR!  Error was  75  in MAINM.DEF");
  EXPECT_EQ(rowsFromFive(reportScreen(), rows.size()), asRows(rows));
  Lines log = {kStarted};
  log.insert(log.end(), report.begin(), report.end());
  log.push_back("ERROR!  Error was  75  in MAINM.DEF");
  log.push_back(kEndedAbnormally);
  EXPECT_EQ(logOf(board.readFile("TARSIER.LOG")), log);
  EXPECT_EQ(board.readFile("MAINM.DEF"), base);
  EXPECT_NE(endReason().find("open MAINM.DEF: Permission denied"), std::string::npos) << endReason();

  // A checkpoint number beyond 16 bits is damage: the board's words.
  board.writeFile("MAINM.DEF", base.substr(0, 67) + " 99999" + base.substr(73));
  board.writeFile("TARSIER.LOG", "");
  EXPECT_EQ(runInProcess(), statusNumber(ExitStatus::kAbnormalEnd));
  EXPECT_EQ(logOf(board.readFile("TARSIER.LOG")),
            (Lines{kStarted, "Drat!...The checkpoint record in MAINM.DEF may be corrupt.", "ERROR!  Error was  6  in MAINM.DEF",
                   kEndedAbnormally}));
}

// Without a FLAVOR line the packets are normal mail: .OUT.
TEST_F(RunTest, WithoutAFlavorThePacketsAreNormalMail) {
  board.writeConfig({"SYSOP Jane Sysop", "MSGBASE MAINM.DEF", "ADDRESS 1:234/5", "OUTBOUND OUT"});
  board.makeDirectory("OUT");
  MessageBaseBuilder().add(netmail("1:234/6")).writeTo("MAINM.DEF");
  EXPECT_EQ(runInProcess(), 0);
  EXPECT_EQ(outboundFiles(), (Lines{"00EA0006.OUT"}));
}

TEST_F(RunTest, NoNetmailToExport) {
  board.writeStandardConfig();
  BoardMessage publicMessage;
  publicMessage.subject = "Hello all";
  MessageBaseBuilder builder;
  builder.add(publicMessage);
  std::string base = builder.bytes();
  board.writeFile("MAINM.DEF", base);

  EXPECT_EQ(runInProcess(), 0);
  ASSERT_EQ(pauseSnapshots.size(), 1u);
  const Console& last = reportScreen();
  EXPECT_EQ(last.rowText(5), row("No New Mail to Export." + std::string(42, ' ')));
  EXPECT_EQ(last.cell(5, 1).background, Colour::kBlack);
  EXPECT_EQ(last.rowText(6), row(""));
  EXPECT_EQ(last.rowText(1), row("Tarsier - Netmail for RBBS (" TARSIER_VERSION ") "));
  EXPECT_EQ(last.rowText(3), row(""));  // one node: no warning
  // The memory line stops short of column 80, so it never scrolls the screen.
  EXPECT_EQ(last.rowText(24).substr(0, 14), "Free Memory:  ");
  EXPECT_EQ(last.cell(24, 80).glyph, ' ');
  EXPECT_EQ(last.cell(24, 1).background, Colour::kBrightWhite);
  EXPECT_EQ(last.rowText(25), row("                                  Tarsier " TARSIER_SHORT_VERSION));
  EXPECT_EQ(last.rowText(23), row("STATUS:  Looking for NEW mail to export" + std::string(23, ' ')));
  EXPECT_EQ(last.cell(23, 62).background, Colour::kGreen);
  EXPECT_EQ(logLines(), (Lines{kStarted, kEndedNormally}));
  EXPECT_EQ(board.readFile("MAINM.DEF"), base);
  expectFarewell(Colour::kBlack);
}

TEST_F(RunTest, TheSampleBoardsMessageBaseIsLeftByteForByte) {
  board.writeStandardConfig();
  std::string sample = sampleMessageBase();
  ASSERT_EQ(sample.size(), 64u * 128);
  board.writeFile("MAINM.DEF", sample);
  EXPECT_EQ(runInProcess(), 0);
  EXPECT_EQ(reportScreen().rowText(5), row("No New Mail to Export." + std::string(42, ' ')));
  EXPECT_EQ(logLines(), (Lines{kStarted, kEndedNormally}));
  EXPECT_EQ(board.readFile("MAINM.DEF"), sample);
  EXPECT_TRUE(std::filesystem::is_empty(board.path() + "/OUT"));
}

// Records that end the message data although the run's own end tests would
// not see it: never exported, never marked.
TEST_F(RunTest, RecordsTakenForTheEndOfTheDataAreNeverExported) {
  const struct {
    const char* what;
    char activeFlag;
    std::string subject;
  } cases[] = {
      {"blank active flag", ' ', "1:234/6"},
      {"NUL active flag", '\0', "1:234/6"},
      {"active, blank subject", '\xE1', ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchBoard scratch;
    scratch.writeStandardConfig();
    BoardMessage ending = netmail(c.subject);
    ending.activeFlag = c.activeFlag;
    MessageBaseBuilder builder;
    builder.add(ending).add(netmail("1:234/7"));
    std::string base = builder.bytes();
    scratch.writeFile("MAINM.DEF", base);
    EXPECT_EQ(runInProcess(), 0);
    EXPECT_EQ(logOf(scratch.readFile("TARSIER.LOG")), (Lines{kStarted, kEndedNormally}));
    EXPECT_EQ(scratch.readFile("MAINM.DEF"), base);
    EXPECT_TRUE(std::filesystem::is_empty(scratch.path() + "/OUT"));
  }
}

// A message base cut at every length: every run ends in order, and the base
// is either left as it was or has its one netmail marked (a header cut short
// reads NULs for its missing bytes and is written back whole with them).
TEST_F(RunTest, AMessageBaseCutAtEveryLengthEndsInOrder) {
  BoardMessage m = netmail("1:234/6");
  m.lines = {std::string(150, 't')};  // two text records
  MessageBaseBuilder builder;
  builder.add(m).lastRecord(1);
  std::string whole = builder.bytes();
  ASSERT_EQ(whole.size(), 5u * 128);
  for (size_t length = 0; length <= whole.size(); ++length) {
    SCOPED_TRACE("length " + std::to_string(length));
    ScratchBoard scratch;
    scratch.writeStandardConfig();
    std::string cut = whole.substr(0, length);
    scratch.writeFile("MAINM.DEF", cut);
    int status = runInProcess();
    Lines log = logOf(scratch.readFile("TARSIER.LOG"));
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log.front(), kStarted);
    EXPECT_TRUE(log.back() == kEndedNormally || log.back() == kEndedAbnormally) << log.back();
    EXPECT_EQ(status, statusNumber(log.back() == kEndedNormally ? ExitStatus::kAllExported : ExitStatus::kAbnormalEnd));
    std::string after = scratch.readFile("MAINM.DEF");
    if (after == cut) continue;
    std::string header = cut;
    if (header.size() < 3 * 128) header.resize(3 * 128, '\0');
    EXPECT_EQ(after, markedBase(header, {3}));
    EXPECT_EQ(outboundFiles(), (Lines{"00EA0006.OUT"}));
  }
}

TEST_F(RunTest, ABadDestinationIsMarkedAndTheNextMessageExported) {
  board.writeStandardConfig();
  MessageBaseBuilder builder;
  builder.add(netmail("1:40000/1")).add(netmail("1:234/6"));
  std::string base = builder.bytes();
  board.writeFile("MAINM.DEF", base);

  EXPECT_EQ(runInProcess(), statusNumber(ExitStatus::kMailLeft));
  // The report, then the second message's progress over its first two rows.
  const Console& last = reportScreen();
  EXPECT_EQ(last.rowText(5), row("Creating FTSC-0001 Netmail Packet for 1:234/6" + std::string(18 + 15, ' ')));
  EXPECT_EQ(last.rowText(6), row("From:  John Caller     To:  Jane Sysop" + std::string(23, ' ')));
  EXPECT_EQ(last.cell(5, 1).background, Colour::kBlack);
  EXPECT_EQ(last.rowText(7), row("Someone must have botched an address on this message <grin>"));
  EXPECT_EQ(last.rowText(8), row("ERROR!  Error was  6  on message number 1   "));
  EXPECT_EQ(last.cell(8, 1).background, Colour::kRed);
  EXPECT_EQ(logLines(), (Lines{kStarted, "Drat!...The destination address appears to not be proper.",
                               exportLine("1:234/6"), kEndedNormally}));
  // The bad message and the exported one keep their names as the board wrote them.
  EXPECT_EQ(board.readFile("MAINM.DEF"), markedBase(base, {3, 5}));
  EXPECT_EQ(outboundFiles(), (Lines{"00EA0006.OUT"}));
}

// Replies made on the board: one to a tossed netmail (the sender's address
// and its export mark behind "(R)") goes out to that address, one to a point
// carries its TOPT line, and a local reply is passed over as it was.
TEST_F(RunTest, ARepliedNetmailGoesToTheAddressBehindTheReplyMark) {
  board.writeStandardConfig();
  MessageBaseBuilder builder;
  builder.add(netmail("(R)1:234/10*")).add(netmail("(R)2nd meeting")).add(netmail("(R)1:234/20.7*"));
  std::string base = builder.bytes();
  board.writeFile("MAINM.DEF", base);

  EXPECT_EQ(runInProcess(), 0);
  EXPECT_EQ(outboundFiles(), (Lines{"00EA000A.OUT", "00EA0014.OUT"}));
  PacketView node = readPacketFile("OUT/00EA000A.OUT");
  ASSERT_EQ(node.messages.size(), 1u);
  EXPECT_EQ(node.messages[0].destNet, 234);
  EXPECT_EQ(node.messages[0].destNode, 10);
  // Past the MSGID line: no INTL (the same zone), TOPT only for the point,
  // then CHRS.
  auto afterMsgid = [](const Lines& kludges) { return Lines(kludges.begin() + 1, kludges.end()); };
  ASSERT_FALSE(node.messages[0].kludges.empty());
  EXPECT_EQ(afterMsgid(node.messages[0].kludges), Lines{"CHRS: CP437 2"});
  PacketView point = readPacketFile("OUT/00EA0014.OUT");
  ASSERT_EQ(point.messages.size(), 1u);
  EXPECT_EQ(point.messages[0].destNode, 20);
  ASSERT_FALSE(point.messages[0].kludges.empty());
  EXPECT_EQ(afterMsgid(point.messages[0].kludges), (Lines{"TOPT 7", "CHRS: CP437 2"}));
  EXPECT_EQ(logLines(), (Lines{kStarted, exportLine("1:234/10"), exportLine("1:234/20.7"), kEndedNormally}));
  // The replies are marked like any netmail (a second "*" behind the one
  // they carry); the local reply is left byte for byte.
  std::string marked = markedBase(base, {3, 7});
  EXPECT_EQ(marked.substr(2 * 128 + 75, 25), fitToWidth("(R)1:234/10**", 25));
  EXPECT_EQ(board.readFile("MAINM.DEF"), marked);
}

TEST_F(RunTest, AMissingOutboundDirectorySkipsOnlyThatMessage) {
  board.writeStandardConfig({"AKA1 2:280/2"});
  MessageBaseBuilder builder;
  builder.add(netmail("2:280/1")).add(netmail("1:234/6"));  // zone 2 goes to OUT.002, which is missing
  std::string base = builder.bytes();
  board.writeFile("MAINM.DEF", base);

  EXPECT_EQ(runInProcess(), statusNumber(ExitStatus::kMailLeft));
  EXPECT_EQ(logLines(), (Lines{kStarted, "Drat!...Tarsier choked while trying to write netmail packet.",
                               "Does the outbound directory exist for this message???",
                               "open OUT.002/01180001.bsy: " + missingDirectoryCause(),
                               "The cause: error 76, the directory does not exist.",
                               "Tarsier attempted to mark message as sent and to continue.",
                               "ERROR!  Error was  76  on message number 1   ", exportLine("1:234/6"),
                               kEndedNormally}));
  // The failed message's names went as far as the packet step had taken them.
  EXPECT_EQ(board.readFile("MAINM.DEF"), markedBase(base, {3, 5}));
  EXPECT_EQ(outboundFiles(), (Lines{"00EA0006.OUT"}));
  EXPECT_FALSE(board.exists("OUT.002"));
}

// A packet in the outbound that cannot be continued is no fault of the
// message: it stays unmarked, the run ends abnormally, and the report names
// the cause.
TEST_F(RunTest, AnExistingPacketTooShortToContinueIsLeftAlone) {
  board.writeStandardConfig();
  board.writeFile("OUT/00EA0006.OUT", "X");
  MessageBaseBuilder builder;
  builder.add(netmail("1:234/6")).add(netmail("1:234/7"));
  std::string base = builder.bytes();
  board.writeFile("MAINM.DEF", base);

  EXPECT_EQ(runInProcess(), statusNumber(ExitStatus::kAbnormalEnd));
  EXPECT_EQ(rowsFromFive(reportScreen(), 5),
            asRows({"Drat!...Tarsier choked while trying to write netmail packet.",
                    nativePath("OUT/00EA0006.OUT") + ": too short to continue",
                    "The cause: error 63, a record or file position out of range.",
                    "The message is left unmarked; the next run will send it.",
                    "ERROR!  Error was  63  on message number 1   "}));
  // The question about the outbound directory is for a directory that is
  // missing; the file and the cause are named.
  EXPECT_EQ(logLines(), (Lines{kStarted, "Drat!...Tarsier choked while trying to write netmail packet.",
                               nativePath("OUT/00EA0006.OUT") + ": too short to continue",
                               "The cause: error 63, a record or file position out of range.",
                               "The message is left unmarked; the next run will send it.",
                               "ERROR!  Error was  63  on message 1   ", kEndedAbnormally}));
  EXPECT_EQ(board.readFile("OUT/00EA0006.OUT"), "X");
  EXPECT_EQ(outboundFiles(), (Lines{"00EA0006.OUT"}));
  EXPECT_EQ(board.readFile("MAINM.DEF"), base);
}

// Whatever a caller writes into a header (subject, names, date, time) at
// worst skips that one message: it is marked with its report, and the
// netmail behind it still goes out.
TEST_F(RunTest, AHostileHeaderAtWorstSkipsItsMessage) {
  const struct {
    const char* what;
    BoardMessage message;
    int skippedWith;  // the error number of the report; 0: exported as usual
  } cases[] = {
      {"a public subject starting with a digit", [] { BoardMessage m = netmail("2nd meeting"); return m; }(), 5},
      {"no net and node", netmail("1:234"), 5},
      {"letters for net and node", netmail("1:abc/def"), 5},
      {"no zone", netmail("234/6"), 5},
      {"a net past 16 bits", netmail("1:99999/1"), 6},
      {"a point without digits", netmail("1:234/6."), 5},
      {"a reply keeping the subject's export mark", netmail("1:234/6*"), 0},
      {"a date of letters", [] { BoardMessage m = netmail("1:234/6"); m.date = "ab-cd-ef"; return m; }(), 0},
      {"a time of exponents", [] { BoardMessage m = netmail("1:234/6"); m.time = "9D:9E:&H"; return m; }(), 0},
      {"names of control bytes", [] { BoardMessage m = netmail("1:234/6"); m.fromName = "\x1b]0;x\x07"; m.toName = std::string(22, '\x01'); return m; }(), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchBoard scratch;
    scratch.writeStandardConfig();
    MessageBaseBuilder builder;
    builder.add(c.message).add(netmail("1:234/7"));
    scratch.writeFile("MAINM.DEF", builder.bytes());
    EXPECT_EQ(runInProcess(), statusNumber(c.skippedWith ? ExitStatus::kMailLeft : ExitStatus::kAllExported));
    Lines log = logOf(scratch.readFile("TARSIER.LOG"));
    EXPECT_EQ(log.back(), kEndedNormally);
    std::string errorLine = "ERROR!  Error was  " + std::to_string(c.skippedWith) + "  on message number 1   ";
    if (c.skippedWith) {
      EXPECT_EQ(reportScreen().rowText(8), row(errorLine));
    }
    EXPECT_EQ(recordOf(scratch.readFile("MAINM.DEF"), 3)[63], '.');  // marked either way
    EXPECT_TRUE(scratch.exists("OUT/00EA0007.OUT"));
    EXPECT_EQ(scratch.exists("OUT/00EA0006.OUT"), c.skippedWith == 0);
  }
}

// Settings written the ways sysops write them, and paths longer than the
// old 25-character values.
TEST_F(RunTest, SettingsAreTakenAsWritten) {
  const std::string longOutbound = "OUTBOUND-DIRECTORY-OF-28-CH";
  ASSERT_GT(longOutbound.size(), 25u);
  const struct {
    const char* what;
    Lines config;
    std::string outbound;  // where the main zone's packet must be
  } cases[] = {
      {"ADDRESS = value", standardConfig({"ADDRESS = 1:234/5"}), "OUT"},
      {"a trailing slash on OUTBOUND", standardConfig({"OUTBOUND OUT/"}), "OUT"},
      {"an OUTBOUND past 25 characters", standardConfig({"OUTBOUND " + longOutbound}), longOutbound},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchBoard scratch;
    scratch.writeConfig(c.config);
    scratch.makeDirectory(c.outbound);
    scratch.makeDirectory(c.outbound + ".002");
    MessageBaseBuilder builder;
    builder.add(netmail("1:234/6")).add(netmail("2:280/6"));
    scratch.writeFile("MAINM.DEF", builder.bytes());
    std::ofstream(scratch.path() + "/TARSIER.CFG", std::ios::app) << "AKA1 2:280/1\r\n";
    EXPECT_EQ(runInProcess(), statusNumber(ExitStatus::kAllExported));
    EXPECT_TRUE(scratch.exists(c.outbound + "/00EA0006.OUT"));
    EXPECT_TRUE(scratch.exists(c.outbound + ".002/01180006.OUT"));
    EXPECT_EQ(runState.mainZone, 1);
    EXPECT_EQ(originAddress.zone, 2);
  }
}

// A header whose record count runs past its own text: its text stops at
// the next header, the damage is reported, and every message behind it is
// found and exported, in this run and never again in the next.
TEST_F(RunTest, AnOverstatedRecordCountKeepsToItsOwnText) {
  const struct {
    const char* what;
    bool damagedIsNetmail;
    const char* countText;  // as the field holds it
  } cases[] = {{"a netmail counting 200 records", true, "200 "},
               {"a netmail counting 200 records, the count behind a blank", true, " 200"},
               {"a public message counting 200 records", false, "200 "}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchBoard scratch;
    scratch.writeStandardConfig();
    BoardMessage damaged = netmail(c.damagedIsNetmail ? "1:234/1" : "Meeting");
    damaged.number = "0001";
    damaged.lines = {"First letter."};
    damaged.countText = c.countText;
    MessageBaseBuilder builder;
    builder.add(damaged);
    for (int n = 2; n <= 6; ++n) {
      BoardMessage m = netmail("1:234/" + std::to_string(n));
      m.lines = {"Letter " + std::to_string(n) + (n == 3 ? ", my password is HUNTER2" : "")};
      m.status = n == 3 ? "*" : " ";
      builder.add(m);
    }
    scratch.writeFile("MAINM.DEF", builder.bytes());

    EXPECT_EQ(runInProcess(), statusNumber(ExitStatus::kAllExported));
    Lines log = logOf(scratch.readFile("TARSIER.LOG"));
    const std::string report = "The message header in MAINM.DEF may be corrupt: message 0001 counts 200 records, 2 are its own.";
    EXPECT_EQ(std::count(log.begin(), log.end(), report), c.damagedIsNetmail ? 1 : 0);
    EXPECT_EQ(log.back(), kEndedNormally);
    if (c.damagedIsNetmail) {
      std::string first = scratch.readFile("OUT/00EA0001.OUT");
      EXPECT_NE(first.find("First letter."), std::string::npos);
      EXPECT_EQ(first.find("Letter 2"), std::string::npos);
      EXPECT_EQ(first.find("HUNTER2"), std::string::npos);
    }
    for (int n = 2; n <= 6; ++n) {
      std::string packet = scratch.readFile("OUT/00EA000" + std::to_string(n) + ".OUT");
      EXPECT_NE(packet.find("Letter " + std::to_string(n)), std::string::npos) << n;
    }
    std::string marked = scratch.readFile("MAINM.DEF");
    EXPECT_EQ(runInProcess(), statusNumber(ExitStatus::kAllExported));
    EXPECT_EQ(scratch.readFile("MAINM.DEF"), marked);
    EXPECT_EQ(runState.sentCount, 0);
  }
}

// Letters of one second, in one run and in the next, each get a MSGID of
// their own: tossers drop netmail whose MSGID they have seen.
TEST_F(RunTest, EveryMsgidIsUnique) {
  board.writeStandardConfig();
  auto msgids = [&] {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator("OUT")) {
      std::string packet = board.readFile("OUT/" + entry.path().filename().string());
      for (size_t at = packet.find("\x01MSGID: "); at != std::string::npos; at = packet.find("\x01MSGID: ", at + 1))
        found.push_back(packet.substr(at, packet.find('\r', at) - at));
    }
    return found;
  };
  MessageBaseBuilder first;
  first.add(netmail("1:234/6")).add(netmail("1:234/6")).add(netmail("1:234/7"));
  board.writeFile("MAINM.DEF", first.bytes());
  ASSERT_EQ(runInProcess(), statusNumber(ExitStatus::kAllExported));
  std::vector<std::string> firstIds = msgids();
  std::filesystem::remove_all("OUT");
  board.makeDirectory("OUT");
  board.writeFile("MAINM.DEF", first.bytes());  // the same letters posted again
  ASSERT_EQ(runInProcess(), statusNumber(ExitStatus::kAllExported));
  std::vector<std::string> second = msgids();
  ASSERT_EQ(second.size(), 3u);
  // The first run's serials go on from the time base, 12:34:56.
  std::set<std::string> all(firstIds.begin(), firstIds.end());
  EXPECT_EQ(all, (std::set<std::string>{"\x01MSGID: 1:234/5 368CC0F0", "\x01MSGID: 1:234/5 368CC0F1",
                                        "\x01MSGID: 1:234/5 368CC0F2"}));
  for (const std::string& msgid : second) EXPECT_TRUE(all.insert(msgid).second) << msgid;
}

// The log's end line carries the run's figures, and so does what stays on
// the screen after the farewell.
TEST_F(RunTest, TheEndLineCarriesTheRunsFigures) {
  const struct {
    const char* what;
    std::vector<BoardMessage> messages;
    bool shortPacket;  // 1:234/6 has a packet too short to continue
    std::string endLine;
  } cases[] = {
      {"all exported", {netmail("1:234/6"), netmail("1:234/7")}, false,
       "Tarsier (" TARSIER_VERSION ") Ended Normally: 2 exported, 0 left for the next run, 0 skipped"},
      {"one skipped", {netmail("1:234"), netmail("1:234/7")}, false,
       "Tarsier (" TARSIER_VERSION ") Ended Normally: 1 exported, 0 left for the next run, 1 skipped"},
      {"one left by its packet", {netmail("1:234/7"), netmail("1:234/6")}, true,
       "Tarsier (" TARSIER_VERSION ") Ended ABNORMALLY: 1 exported, 1 left for the next run, 0 skipped"},
      {"one left by its text stage (zone 2 without AKA1)", {netmail("2:280/6")}, false,
       "Tarsier (" TARSIER_VERSION ") Ended ABNORMALLY: 0 exported, 1 left for the next run, 0 skipped"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchBoard scratch;
    scratch.writeStandardConfig();
    if (c.shortPacket) scratch.writeFile("OUT/00EA0006.OUT", "X");
    MessageBaseBuilder builder;
    for (const BoardMessage& m : c.messages) builder.add(m);
    scratch.writeFile("MAINM.DEF", builder.bytes());
    std::string out;
    runBinary({}, &out);
    EXPECT_EQ(crlfLines(scratch.readFile("TARSIER.LOG")).back().substr(20), c.endLine);
    std::string figures = c.endLine.substr(c.endLine.find(": ") + 2);
    EXPECT_NE(out.find("\ntarsier: "), std::string::npos) << out;
    EXPECT_NE(out.find(figures + "\n"), std::string::npos) << out;
  }
}

// Off a terminal the transcript holds each message's three steps, as lines
// of their own before the message's own lines, without the status line's
// padding.
TEST_F(RunTest, ThePlainTranscriptHoldsEachMessagesSteps) {
  board.writeStandardConfig();
  MessageBaseBuilder builder;
  builder.add(netmail("1:234/6")).add(netmail("1:234/6"));
  board.writeFile("MAINM.DEF", builder.bytes());
  std::string out;
  ASSERT_EQ(runBinary({}, &out), 0) << out;
  Lines steps;
  for (size_t start = 0, end; (end = out.find('\n', start)) != std::string::npos; start = end + 1) {
    std::string line(trimTrailingBlanks(std::string_view(out).substr(start, end - start)));
    for (const char* first : {"Extracting", "Converting", "Writing", "Creating", "Appending", "From:"})
      if (line.rfind(first, 0) == 0) steps.push_back(line);
  }
  const std::string from = "From:  John Caller     To:  Jane Sysop";
  EXPECT_EQ(steps, (Lines{"Extracting message text from Netmail Message Base", "Converting Origin Address to Hex Equivalent",
                          "Writing message to OUTBOUND netmail area", "Creating FTSC-0001 Netmail Packet for 1:234/6", from,
                          "Extracting message text from Netmail Message Base", "Converting Origin Address to Hex Equivalent",
                          "Writing message to OUTBOUND netmail area", "Appending Netmail Packet for 1:234/6", from}))
      << out;
}

TEST_F(RunTest, TwoRunsExportEachMessageOnce) {
  board.writeStandardConfig();
  MessageBaseBuilder builder;
  builder.add(netmail("1:234/6")).add(netmail("1:234/7"));
  std::string base = builder.bytes();
  board.writeFile("MAINM.DEF", base);

  EXPECT_EQ(runInProcess(), 0);
  std::string packet6 = board.readFile("OUT/00EA0006.OUT");
  std::string packet7 = board.readFile("OUT/00EA0007.OUT");
  std::string marked = board.readFile("MAINM.DEF");
  EXPECT_EQ(marked, markedBase(base, {3, 5}));
  // Each message's progress rows from row 5, the second over the first.
  EXPECT_EQ(reportScreen().rowText(5), row("Creating FTSC-0001 Netmail Packet for 1:234/7" + std::string(33, ' ')));

  EXPECT_EQ(runInProcess(), 0);
  EXPECT_EQ(reportScreen().rowText(5), row("No New Mail to Export." + std::string(42, ' ')));
  EXPECT_EQ(board.readFile("OUT/00EA0006.OUT"), packet6);
  EXPECT_EQ(board.readFile("OUT/00EA0007.OUT"), packet7);
  EXPECT_EQ(board.readFile("MAINM.DEF"), marked);
  EXPECT_EQ(logLines(), (Lines{kStarted, exportLine("1:234/6"), exportLine("1:234/7"), kEndedNormally, kStarted,
                               kEndedNormally}));
}

// A node in a session with the mailer (its flag held by a running process)
// is busy: its netmail stays in place, unmarked, with a line saying so, and
// the run goes on with the other nodes and ends with status 3. The next run
// after the session exports it.
TEST_F(RunTest, NetmailOfABusyNodeIsLeftUnmarkedForTheNextRun) {
  board.writeStandardConfig();
  board.makeDirectory("OUT");
  MessageBaseBuilder builder;
  builder.add(netmail("1:234/6")).add(netmail("1:234/7")).add(netmail("1:234/6.3"));
  std::string base = builder.bytes();
  board.writeFile("MAINM.DEF", base);
  board.writeFile("OUT/00ea0006.bsy", "1\n");  // binkd's flag: PID 1 runs

  EXPECT_EQ(runInProcess(), 3);
  const std::string left = "Left for the next run: 2 netmail for busy node 1:234/6 (OUT/00ea0006.bsy)";
  EXPECT_EQ(logLines(), (Lines{kStarted, exportLine("1:234/7"), left, kEndedNormally}));
  EXPECT_EQ(board.readFile("MAINM.DEF"), markedBase(base, {5}));
  EXPECT_EQ(outboundFiles(), (std::vector<std::string>{"00EA0007.OUT", "00ea0006.bsy"}));
  EXPECT_EQ(board.readFile("OUT/00ea0006.bsy"), "1\n");
  bool shown = false;
  for (int r = 5; r <= kConsoleRows; ++r) shown |= reportScreen().rowText(r) == row(left);
  EXPECT_TRUE(shown);

  std::remove("OUT/00ea0006.bsy");  // the session is over
  EXPECT_EQ(runInProcess(), 0);
  EXPECT_EQ(board.readFile("MAINM.DEF"), markedBase(base, {3, 5, 7}));
  EXPECT_EQ(outboundFiles(), (std::vector<std::string>{"00EA0006.OUT", "00EA0007.OUT"}));
}

// While another run holds the board lock, a run writes one line to the log
// (after what is there, a DOS end mark included) and one on the console,
// touches nothing else and ends at once with status 4.
TEST_F(RunTest, ARunWhileAnotherHoldsTheBoardTouchesNothing) {
  board.writeStandardConfig();
  board.makeDirectory("OUT");
  board.writeFile("MAINM.DEF", MessageBaseBuilder().add(netmail("1:234/6")).bytes());
  board.writeFile("TARSIER.LOG", "earlier run\r\n\x1A");
  // The other run's lock, taken through a file of its own.
  std::unique_ptr<File> other = posixFileSystem().open("TARSIER.LCK", OpenMode::kLockCreate);
  ASSERT_TRUE(other->tryLockExclusive());
  const std::string base = board.readFile("MAINM.DEF");

  EXPECT_EQ(runInProcess(), 4);
  EXPECT_EQ(board.readFile("TARSIER.LOG"),
            "earlier run\r\n\x1A" + stamped("Tarsier (" TARSIER_VERSION ") Not run: another run holds TARSIER.LCK") + "\r\n");
  EXPECT_EQ(board.readFile("MAINM.DEF"), base);
  EXPECT_TRUE(outboundFiles().empty());
  EXPECT_EQ(console.rowText(5), row("Another Tarsier run is at work on this board (TARSIER.LCK held); nothing done."));
  EXPECT_EQ(pausesTaken, 0);

  other->close();
  EXPECT_EQ(runInProcess(), 0);
  EXPECT_EQ(outboundFiles(), std::vector<std::string>{"00EA0006.OUT"});
}

// Runs of the program started at the same moment on one board with many
// netmails, tried a few times over: every netmail is exported exactly once,
// into undamaged packets, and every run either did the work or was turned
// away by the board lock, each with its own lines in the log.
TEST_F(RunTest, RunsStartedTogetherExportEveryNetmailOnce) {
  constexpr int kTrials = 4, kNetmails = 150, kRunsAtOnce = 3;
  board.writeStandardConfig();
  MessageBaseBuilder builder;
  builder.lastRecord(kNetmails * 2 + 8);
  std::vector<std::string> tags;
  for (int i = 0; i < kNetmails; ++i) {
    BoardMessage m = netmail("1:234/" + std::to_string(6 + i % 4));
    tags.push_back("M" + std::to_string(i));
    m.lines = {tagLine(tags.back())};
    builder.add(m);
  }
  for (int trial = 0; trial < kTrials; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    std::filesystem::remove_all("OUT");
    board.makeDirectory("OUT");
    std::remove("TARSIER.LOG");
    builder.writeTo("MAINM.DEF");
    std::vector<std::unique_ptr<StartedProgram>> runs;
    for (int r = 0; r < kRunsAtOnce; ++r) runs.push_back(std::make_unique<StartedProgram>(std::vector<std::string>{TARSIER_BINARY}));
    int started = 0, turnedAway = 0;
    for (auto& run : runs) {
      ASSERT_TRUE(run->started());
      int code = run->wait();
      ASSERT_TRUE(code == 0 || code == 4) << code;
      (code == 0 ? started : turnedAway) += 1;
    }
    OutboundFindings outbound = readOutbound("OUT");
    EXPECT_EQ(outbound.damaged, std::vector<std::string>{});
    EXPECT_EQ(outbound.strays, std::vector<std::string>{});
    EXPECT_EQ(outbound.flags, std::vector<std::string>{});
    EXPECT_EQ(tagsOutside(outbound, tags, 1, 1), std::vector<std::string>{});
    Lines log = logLines();
    auto count = [&](std::string_view end) {
      return std::count_if(log.begin(), log.end(), [&](const std::string& l) { return l.ends_with(end); });
    };
    EXPECT_EQ(count("Tarsier (" TARSIER_VERSION ") Started"), started);
    EXPECT_EQ(count("Tarsier (" TARSIER_VERSION ") Ended Normally"), started);
    EXPECT_EQ(count("Not run: another run holds TARSIER.LCK"), turnedAway);
    EXPECT_EQ(log.size(), static_cast<size_t>(2 * started + turnedAway) + tags.size());
  }
}

TEST_F(RunTest, ALogThatCannotBeOpenedEndsTheRunAtOnce) {
  auto startLineFails = [] {
    FaultPlan plan;
    plan.failAt = 1;
    plan.platformError = ENOSPC;
    plan.pathContains = "TARSIER.LOG";
    plan.counts = [](FileOperation op) { return op == FileOperation::kWrite; };
    return plan;
  };
  auto openFails = [] {
    FaultPlan plan;
    plan.failAt = 1;
    plan.platformError = EACCES;
    plan.pathContains = "TARSIER.LOG";
    plan.counts = [](FileOperation op) { return op == FileOperation::kOpen; };
    return plan;
  };
  const struct {
    const char* what;
    bool directory;
    FaultPlan plan;
  } cases[] = {
      {"a directory named TARSIER.LOG", true, FaultPlan{}},
      {"access refused", false, openFails()},
      {"the start line cannot be written", false, startLineFails()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchBoard scratch;
    scratch.writeStandardConfig();
    if (c.directory) scratch.makeDirectory("TARSIER.LOG");
    FaultyFileSystem faulty(c.plan);
    EXPECT_EQ(runInProcess({}, &faulty), statusNumber(ExitStatus::kAbnormalEnd));
    ASSERT_EQ(pauseSnapshots.size(), 2u);
    EXPECT_EQ(pauseSnapshots[0].seconds, 4);
    const Console& report = reportScreen();
    EXPECT_EQ(report.rowText(5), row("There is a problem opening up TARSIER.LOG..."));
    EXPECT_EQ(report.cell(5, 1).background, Colour::kRed);
    EXPECT_EQ(report.rowText(6), row(""));
    // No settings read: the configuration's status line never appeared, and
    // the message base was neither opened nor created.
    EXPECT_EQ(report.rowText(23), row(""));
    EXPECT_EQ(settings.msgBase, "");
    EXPECT_FALSE(scratch.exists("MAINM.DEF"));
    if (!c.directory) {
      EXPECT_EQ(scratch.readFile("TARSIER.LOG"), "");
    }
    expectFarewell(Colour::kRed);
  }
}

// The run stops after an export when the next header would be at the
// checkpoint's end record, and only there: a start at the end record still
// scans, and a run that steps over it goes on to the end of the data.
TEST_F(RunTest, TheLoopEndsOnlyWhenItLandsOnTheEndRecord) {
  const struct {
    std::string endRecordText;
    Lines packets;
  } cases[] = {
      {"      5", {"00EA0006.OUT"}},
      {"      3", {"00EA0006.OUT", "00EA0007.OUT"}},
      {"      4", {"00EA0006.OUT", "00EA0007.OUT"}},
      {"     64", {"00EA0006.OUT", "00EA0007.OUT"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("end record [" + c.endRecordText + "]");
    ScratchBoard scratch;
    scratch.writeStandardConfig();
    MessageBaseBuilder builder;
    builder.add(netmail("1:234/6")).add(netmail("1:234/7")).messageEndRecordText(c.endRecordText);
    scratch.writeFile("MAINM.DEF", builder.bytes());
    EXPECT_EQ(runInProcess(), 0);
    EXPECT_EQ(outboundFiles(), c.packets);
    EXPECT_EQ(runState.exportedCount, static_cast<int16_t>(c.packets.size()));
    EXPECT_EQ(logOf(scratch.readFile("TARSIER.LOG")).back(), kEndedNormally);
  }
}

// A failure while a failure is being reported ends the program at once with
// exit status 255: no pause, no farewell, nothing marked.
TEST_F(RunTest, AFailureInsideAHandlerEndsWith255) {
  // The log's disk fills up after the start line, so the configuration
  // failure's own log line fails too (the log is written out at its close).
  FaultPlan logDiskFull;
  logDiskFull.failAt = 2;
  logDiskFull.platformError = ENOSPC;
  logDiskFull.pathContains = "TARSIER.LOG";
  logDiskFull.counts = [](FileOperation op) { return op == FileOperation::kWrite; };
  logDiskFull.persistent = true;
  // The packet handler cannot put its report of the packet it failed to
  // continue on disk.
  FaultPlan reportCannotBeLogged = logDiskFull;
  const struct {
    const char* what;
    Lines configLines;  // before the standard ones
    FaultPlan plan;
    int pauses;
    std::string report;
  } cases[] = {
      {"log disk full in the configuration handler", {"INTL 99999"}, logDiskFull, 1, "error 61 "},
      {"log disk full in the packet handler", {}, reportCannotBeLogged, 0, "error 61 "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchBoard scratch;
    scratch.writeStandardConfig(c.configLines);
    scratch.makeDirectory("OUT");
    scratch.writeFile("OUT/00EA0006.OUT", "X");
    MessageBaseBuilder builder;
    builder.add(netmail("1:234/6"));
    std::string base = builder.bytes();
    scratch.writeFile("MAINM.DEF", base);
    FaultyFileSystem faulty(c.plan);
    EXPECT_EQ(runInProcess({}, &faulty), 255);
    EXPECT_TRUE(faulty.injected());
    EXPECT_EQ(pausesTaken, c.pauses);
    // The report of the failure that was not caught, in white on red at row 5.
    EXPECT_NE(console.rowText(5).find(c.report), std::string::npos) << console.rowText(5);
    EXPECT_EQ(console.cell(5, 1).background, Colour::kRed);
    EXPECT_EQ(console.rowText(12).find("Thank you"), std::string::npos);
    EXPECT_EQ(logOf(scratch.readFile("TARSIER.LOG")), (Lines{kStarted}));
    EXPECT_EQ(scratch.readFile("MAINM.DEF"), base);
    EXPECT_EQ(scratch.readFile("OUT/00EA0006.OUT"), "X");
  }
}

TEST_F(RunTest, HelpAndVersionTouchNoFile) {
  board.writeStandardConfig();
  MessageBaseBuilder().writeTo(board.path() + "/MAINM.DEF");
  auto listing = [&] {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(board.path()))
      names.push_back(entry.path().string() + " " + std::to_string(entry.is_regular_file() ? entry.file_size() : 0));
    std::sort(names.begin(), names.end());
    return names;
  };
  std::vector<std::string> before = listing();
  std::string out;
  EXPECT_EQ(runBinary({"--help"}, &out), 0);
  EXPECT_NE(out.find("Usage: tarsier"), std::string::npos);
  for (const char* listed : {"--quiet", "RTS", "--version", "Exit status: 0", "255"})
    EXPECT_NE(out.find(listed), std::string::npos) << listed;
  EXPECT_EQ(runBinary({"--version"}, &out), 0);
  EXPECT_EQ(out, "tarsier " TARSIER_VERSION "\n");
  EXPECT_EQ(listing(), before);
  EXPECT_FALSE(board.exists("TARSIER.LOG"));

  // Unknown options are refused with the usage line and status 2, before
  // the console, the log or the export.
  for (const Lines& arguments : {Lines{"-v"}, Lines{"--verbose"}, Lines{"--HELP"}, Lines{"--help", "now"},
                                 Lines{"RTS", "-x"}}) {
    SCOPED_TRACE(arguments.front());
    EXPECT_EQ(runBinary(arguments, &out), statusNumber(ExitStatus::kUsage));
    EXPECT_EQ(out.rfind("tarsier: unknown option '", 0), 0u) << out;
    EXPECT_NE(out.find("\nUsage: tarsier [--quiet] [RTS]"), std::string::npos) << out;
    EXPECT_EQ(listing(), before);
  }
  // So is a mode text other than RTS: a typo of RTS is no normal run.
  for (const Lines& arguments : {Lines{"RTSS"}, Lines{"foo"}, Lines{"rts", "now"}, Lines{"/?"}}) {
    SCOPED_TRACE(arguments.front());
#ifdef _WIN32
    if (arguments.front() == "/?") continue;  // help on Windows
#endif
    EXPECT_EQ(runBinary(arguments, &out), statusNumber(ExitStatus::kUsage));
    EXPECT_EQ(out.rfind("tarsier: unknown argument '", 0), 0u) << out;
    EXPECT_EQ(listing(), before);
  }
#ifdef _WIN32
  EXPECT_EQ(runBinary({"/?"}, &out), 0);
  EXPECT_NE(out.find("Usage: tarsier"), std::string::npos);
  EXPECT_EQ(listing(), before);
#endif

  // An answer that cannot be written fails (on Linux, where /dev/full takes nothing).
#ifndef _WIN32
  std::string shell = std::string("'") + TARSIER_BINARY + "' ";
  EXPECT_EQ(runTool({"sh", "-c", shell + "--version >/dev/full"}, &out), statusNumber(ExitStatus::kAbnormalEnd)) << out;
  EXPECT_NE(out.find("cannot write to standard output"), std::string::npos) << out;
  EXPECT_EQ(runTool({"sh", "-c", shell + "--help >/dev/full"}, &out), statusNumber(ExitStatus::kAbnormalEnd)) << out;
#endif
}

// A quiet run off a terminal writes nothing on standard output: with
// nothing to do, nothing at all; a failure still goes to standard error.
TEST_F(RunTest, AQuietRunWritesNoTranscript) {
  board.writeStandardConfig();
  MessageBaseBuilder().writeTo(board.path() + "/MAINM.DEF");
  std::string out;
  EXPECT_EQ(runBinary({"--quiet"}, &out), 0);
  EXPECT_EQ(out, "");
  EXPECT_EQ(runBinary({"-q", "RTS"}, &out), 0);
  EXPECT_EQ(out, "");
  EXPECT_EQ(runBinary({}, &out), 0);
  EXPECT_NE(out.find("No New Mail to Export."), std::string::npos) << out;
  board.writeStandardConfig({"FLAVOR PKT"});
  EXPECT_EQ(runBinary({"--quiet"}, &out), statusNumber(ExitStatus::kAbnormalEnd));
  EXPECT_EQ(out.rfind("tarsier: ended abnormally: error 5", 0), 0u) << out;
  EXPECT_NE(out.find("FLAVOR \"PKT\""), std::string::npos) << out;
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
}

// Signals and pipes, seen from outside the program: a board of many
// netmail, and the figures of what a run left behind.
class OutsideRun : public ::testing::Test {
 protected:
  static constexpr int kMessages = 3000;

  void SetUp() override { freshBoard(); }

  // The board with nothing exported: no packets, no log.
  void freshBoard() {
    std::filesystem::remove_all(board.path() + "/OUT");
    std::filesystem::remove(board.path() + "/TARSIER.LOG");
    board.writeStandardConfig();
    MessageBaseBuilder builder;
    for (int n = 0; n < kMessages; ++n) builder.add(netmail("1:234/" + std::to_string(1 + n % 40)));
    builder.lastRecord(2 * kMessages + 10);
    board.writeFile("MAINM.DEF", builder.bytes());
  }

  struct Figures {
    int logged = 0;    // export lines in the log
    int marked = 0;    // headers carrying the export mark
    int inPackets = 0; // messages in the outbound's packets
  };
  Figures figures() const {
    Figures f;
    for (const std::string& line : crlfLines(board.readFile("TARSIER.LOG"))) f.logged += line.rfind("  From:", 0) == 0;
    std::string base = board.readFile("MAINM.DEF");
    for (int n = 0; n < kMessages; ++n) f.marked += recordOf(base, 3 + 2 * n)[63] == '.';
    for (const auto& entry : std::filesystem::directory_iterator(board.path() + "/OUT"))
      f.inPackets += static_cast<int>(readPacket(board.readFile("OUT/" + entry.path().filename().string())).messages.size());
    return f;
  }

  ScratchBoard board;
};

// A signal in the middle of the export: the message in hand is finished,
// everything exported is in the log, the run ends abnormally with status 1,
// and the next run sends the rest.
TEST_F(OutsideRun, ASignalStopsTheRunBetweenMessagesWithEverythingLogged) {
#ifdef _WIN32
  GTEST_SKIP() << "needs Linux: SIGINT and SIGTERM sent to the running program (Windows sends console events)";
#else
  for (int signalNumber : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signalNumber);
    freshBoard();
    pid_t child = ::fork();
    if (child == 0) {
      int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, 0);
      ::dup2(null, 1);
      ::dup2(null, 2);
      ::execl(TARSIER_BINARY, TARSIER_BINARY, static_cast<char*>(nullptr));
      ::_exit(127);
    }
    // Signalled once the first packet is there.
    for (int waited = 0; waited < 20000 && std::filesystem::is_empty(board.path() + "/OUT"); ++waited) ::usleep(500);
    ::kill(child, signalNumber);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), statusNumber(ExitStatus::kAbnormalEnd));
    Figures after = figures();
    EXPECT_GT(after.marked, 0);
    EXPECT_LT(after.marked, kMessages);
    EXPECT_EQ(after.logged, after.marked);
    EXPECT_EQ(after.inPackets, after.marked);
    Lines log = logOf(board.readFile("TARSIER.LOG"));
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log.back().substr(20), "Tarsier (" TARSIER_VERSION ") Ended ABNORMALLY");
    EXPECT_EQ(log[log.size() - 2], "Tarsier was stopped by signal " + std::to_string(signalNumber) +
                                       "; the netmail not yet exported waits for the next run.");

    EXPECT_EQ(runBinary({}), statusNumber(ExitStatus::kAllExported));
    Figures rerun = figures();
    EXPECT_EQ(rerun.marked, kMessages);
    EXPECT_EQ(rerun.logged, kMessages);
    EXPECT_EQ(rerun.inPackets, kMessages);
  }
#endif
}

// A console whose reader has gone (tarsier | head) does not stop the export.
TEST_F(OutsideRun, AClosedPipeOnTheConsoleDoesNotStopTheExport) {
#ifdef _WIN32
  GTEST_SKIP() << "needs Linux: the program piped into head by sh";
#else
  std::string command = std::string("{ '") + TARSIER_BINARY + "' </dev/null; echo $? >status; } | head -3 >/dev/null";
  ASSERT_EQ(runTool({"sh", "-c", command}), 0);
  EXPECT_EQ(board.readFile("status"), "0\n");
  Figures after = figures();
  EXPECT_EQ(after.marked, kMessages);
  EXPECT_EQ(after.logged, kMessages);
  EXPECT_EQ(after.inPackets, kMessages);
#endif
}

TEST(ModeText, ArgumentsJoinedUpperCasedWithoutLeadingBlanks) {
  const struct {
    std::vector<std::string> arguments;
    std::string modeText;
    bool rts;
  } cases[] = {
      {{}, "", false},
      {{"rts"}, "RTS", true},
      {{"RtS"}, "RTS", true},
      {{"  rts"}, "RTS", true},
      {{"", "rts"}, "RTS", true},
      {{"rts "}, "RTS ", false},
      {{"rts", "now"}, "RTS NOW", false},
      {{"a", "", "b"}, "A  B", false},
      {{"r\xE4ts"}, "R\xE4TS", false},
      {{"\trts"}, "\tRTS", false},  // only blanks are dropped
  };
  for (const auto& c : cases) {
    std::string joined;
    for (const std::string& a : c.arguments) joined += "[" + a + "]";
    SCOPED_TRACE(joined);
    EXPECT_EQ(modeTextFrom(c.arguments), c.modeText);
    modeText = modeTextFrom(c.arguments);
    EXPECT_EQ(rtsMode(), c.rts);
  }
  modeText.clear();
}

}  // namespace
