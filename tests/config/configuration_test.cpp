// TARSIER.CFG as readConfigValue reads it, the twenty-two settings of
// loadSettings, and the configuration stage's failures in whole runs.
#include "config/configuration.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "common/error_number.h"
#include "common/failure.h"
#include "common/program_state.h"
#include "common/version.h"
#include "console/console.h"
#include "run/exit_status.h"
#include "run/program_reset.h"
#include "run/run_sequence.h"
#include "support/tools.h"
#include "support/board.h"
#include "support/export_run.h"
#include "support/checks.h"
#include "support/faulty_file_system.h"

namespace {

using namespace std::string_literals;

struct LookupCase {
  std::string file;
  std::string keyword;
  std::string expected;
};

const LookupCase kLookupCases[] = {
    // Setting lines: one separator of any kind, then the value.
    {"SYSOP Jane Sysop\r\n", "SYSOP", "Jane Sysop"},
    {"INTL=1\r\n", "INTL", "1"},
    {"INTL 1\r\n", "INTL", "1"},
    {"INTL:1\r\n", "INTL", "1"},
    {"INTL\t1\r\n", "INTL", "1"},
    {"SYSOPxJane\r\n", "SYSOP", "Jane"},
    {"INTL  1\r\n", "INTL", " 1"},          // two blanks: the value begins with one
    {"INTL yes\r\n", "INTL", "yes"},
    // The keyword in any case; the value as written.
    {"sysop jane SYSOP\r\n", "SYSOP", "jane SYSOP"},
    {"SysOp X\r\n", "SYSOP", "X"},
    {"aka1 2:280/1\r\n", "AKA1", "2:280/1"},
    // Flag lines: the keyword alone gives "1", also before a trailing comment.
    {"INTL\r\n", "INTL", "1"},
    {"intl\r\n", "INTL", "1"},
    {"INTL ;every message\r\n", "INTL", "1"},
    {"INTL;x\r\n", "INTL", "1"},
    {"INTL   ;x\r\n", "INTL", "1"},
    // The keyword followed only by blanks, or by its separator, is empty.
    {"INTL \r\n", "INTL", ""},
    {"INTL    \r\n", "INTL", ""},
    {"INTL=\r\n", "INTL", ""},
    {"INTL=;x\r\n", "INTL", ""},
    // Trailing comments go, with the blanks in front of them.
    {"MSGBASE C:\\RBBS\\MAINM.DEF ;the board's messages\r\n", "MSGBASE", "C:\\RBBS\\MAINM.DEF"},
    {"FLAVOR  OUT  ;x\r\n", "FLAVOR", " OUT"},
    {"SYSOP Jane;Doe\r\n", "SYSOP", "Jane"},
    // 25 characters at most, then the trailing blanks of those removed.
    {"OUTBOUND C:\\FRONTDOOR\\OUTBOUND\\NETMAIL\r\n", "OUTBOUND", "C:\\FRONTDOOR\\OUTBOUND\\NET"},
    {"SYSOP " + std::string(22, 'x') + "    tail\r\n", "SYSOP", std::string(22, 'x')},
    {"SYSOP " + std::string(25, 'y') + "\r\n", "SYSOP", std::string(25, 'y')},
    // Blanks and tabs are trimmed; NULs stay.
    {"SYSOP Jane\t\r\n", "SYSOP", "Jane"},
    {"SYSOP Jane \t \t;the sysop\r\n", "SYSOP", "Jane"},
    // A UTF-8 byte-order mark in front of the first line is passed over.
    {"\xEF\xBB\xBFSYSOP Jane\r\n", "SYSOP", "Jane"},
    {"\xEF\xBBSYSOP Jane\r\n", "SYSOP", ""},
    {"SYSOP Jane\0 \r\n"s, "SYSOP", "Jane\0"s},
    {"SYSOP \x8E\x99 \r\n", "SYSOP", "\x8E\x99"},
    // The first line from the top that begins with the keyword wins.
    {"SYSOP One\r\nSYSOP Two\r\n", "SYSOP", "One"},
    {"SYSOPNAME Jane\r\nSYSOP Two\r\n", "SYSOP", "AME Jane"},
    {"INTL\r\nINTL 0\r\n", "INTL", "1"},
    // Lines that match nothing.
    {" SYSOP Jane\r\n", "SYSOP", ""},
    {"\tSYSOP Jane\r\n", "SYSOP", ""},
    {";SYSOP Jane\r\nSYSOP Two\r\n", "SYSOP", "Two"},
    {"THE SYSOP Jane\r\n", "SYSOP", ""},
    {"SYSO\r\n", "SYSOP", ""},
    {"", "SYSOP", ""},
    {"MSGBASE X\r\n", "SYSOP", ""},
    // Short lines are passed over, judged before the comment is cut.
    {"\r\n\r\nX\r\nSYSOP Jane\r\n", "SYSOP", "Jane"},
    {"AB\r\n", "AB", ""},
    {"AB;\r\n", "AB", "1"},
    // Line ends: CR LF, CR alone, LF alone, Ctrl-Z, the end of the file.
    {"FLAVOR HUT\rSYSOP Jane\r", "SYSOP", "Jane"},
    {"FLAVOR HUT\nSYSOP Jane\n", "SYSOP", "Jane"},
    {"FLAVOR HUT\n\rSYSOP Jane", "SYSOP", "Jane"},
    {"SYSOP Jane", "SYSOP", "Jane"},
    {"SYSOP Jane\x1A more", "SYSOP", "Jane"},
    // Ctrl-Z ends the file.
    {"FLAVOR HUT\r\n\x1ASYSOP Jane\r\n", "SYSOP", ""},
    {"FLAVOR HUT\x1A\r\nSYSOP Jane\r\n", "SYSOP", ""},
    {"\x1ASYSOP Jane\r\n", "SYSOP", ""},
    // Long files, with line ends on either side of the reader's 4096-byte pieces.
    {std::string(4094, ';') + "\r\nSYSOP Jane\r\n", "SYSOP", "Jane"},
    {std::string(4095, ';') + "\r\nSYSOP Jane\r\n", "SYSOP", "Jane"},
    {std::string(4095, ';') + "\rSYSOP Jane", "SYSOP", "Jane"},
    {std::string(9000, ';') + "\nSYSOP " + std::string(30, 'z'), "SYSOP", std::string(25, 'z')},
};


class ConfigurationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetProgramState();
    console.reset();
  }
  void TearDown() override { resetProgramState(); }

  // Opens TARSIER.CFG as loadSettings does, for readConfigValue.
  void openConfig(const std::string& bytes) {
    board.writeFile("TARSIER.CFG", bytes);
    fileSlots.config = fileSystem().open("TARSIER.CFG", OpenMode::kReadOnly);
  }

  ScratchBoard board;
};

TEST_F(ConfigurationTest, ValueOfAKeyword) {
  for (const LookupCase& c : kLookupCases) {
    SCOPED_TRACE(shown(c.file) + " " + c.keyword);
    openConfig(c.file);
    EXPECT_EQ(shown(readConfigValue(c.keyword)), shown(c.expected));
  }
}

TEST_F(ConfigurationTest, EveryLookupReadsFromTheTop) {
  openConfig("MSGBASE MAINM.DEF\r\nSYSOP Jane\r\n");
  EXPECT_EQ(readConfigValue("SYSOP"), "Jane");
  EXPECT_EQ(readConfigValue("MSGBASE"), "MAINM.DEF");
  EXPECT_EQ(readConfigValue("SYSOP"), "Jane");
}

TEST_F(ConfigurationTest, LoadSettingsFillsEveryField) {
  board.writeFile("TARSIER.CFG",
                  "; Tarsier at the board\r\n"
                  "INTL 1\r\n"
                  "AKA9 9:9/9\r\n"
                  "SYSOP Jane Sysop      ; the operator\r\n"
                  "MSGBASE C:\\RBBS\\MAINM.DEF\r\n"
                  "ELVISMODE 2.5\r\n"
                  "EXPLETIVE Drat!\r\n"
                  "ADDRESS 1:234/5.6\r\n"
                  "FLAVOR OUT\r\n"
                  "OUTBOUND C:\\OUT\r\n"
                  "INBOUND /var/spool/ftn/inb\r\n"
                  "UNPACKLIMIT 32\r\n"
                  "AKA1 2:280/1\r\nAKA2 3:3/2\r\nAKA3 4:4/3\r\nAKA4 5:5/4\r\n"
                  "AKA5 6:6/5\r\nAKA6 7:7/6\r\nAKA7 8:8/7\r\nAKA8 9:8/8\r\n"
                  "\x1A");
  loadSettings();
  EXPECT_EQ(settings.sysop, "Jane Sysop");
  EXPECT_EQ(settings.msgBase, "C:\\RBBS\\MAINM.DEF");
  EXPECT_EQ(settings.elvisMode, 2);
  EXPECT_EQ(settings.expletive, "Drat!");
  EXPECT_EQ(settings.address, "1:234/5.6");
  EXPECT_EQ(settings.flavor, "OUT");
  EXPECT_EQ(settings.outbound, "C:\\OUT");
  EXPECT_EQ(settings.inbound, "/var/spool/ftn/inb");
  EXPECT_EQ(settings.unpackLimit, 32);
  const char* akas[] = {"2:280/1", "3:3/2", "4:4/3", "5:5/4", "6:6/5", "7:7/6", "8:8/7", "9:8/8", "9:9/9"};
  for (size_t i = 0; i < settings.aka.size(); ++i) EXPECT_EQ(settings.aka[i], akas[i]) << "AKA" << i + 1;
  EXPECT_EQ(settings.intl, 1);
  EXPECT_FALSE(fileSlots.config) << "TARSIER.CFG left open";
  // The first status line, from column 1 in white on green.
  EXPECT_EQ(console.rowText(23).substr(0, 62), "STATUS:  Initializing Tarsier configuration                   ");
  EXPECT_EQ(console.cell(23, 1), (Cell{'S', Colour::kBrightWhite, Colour::kGreen}));
}

// The numbered lists: a number's line is not the line of a longer number,
// the value is taken whole, and the first number missing ends the list.
TEST_F(ConfigurationTest, NumberedLists) {
  const struct {
    std::string file;
    std::vector<std::string> routes;
  } kCases[] = {
      {"ROUTE1 * 1:234/1\r\n", {"* 1:234/1"}},
      {"ROUTE2 2:* 2:280/2\r\nROUTE1 * 1:234/1\r\n", {"* 1:234/1", "2:* 2:280/2"}},
      {"route1=2:* 2:280/2 ;via the zone hub\r\n", {"2:* 2:280/2"}},
      // The first line of a number decides, as for any keyword.
      {"ROUTE1 * 1:234/1\r\nROUTE1 2:* 2:280/2\r\nROUTE2 3:* 3:1/1\r\n", {"* 1:234/1", "3:* 3:1/1"}},
      // Whole values: a cut target or password would send mail the wrong way.
      {"ROUTE1 32767:32767/* 32767:32767/32767\r\n", {"32767:32767/* 32767:32767/32767"}},
      // The keyword alone is "1", as any flag line; the check refuses it.
      {"ROUTE1\r\n", {"1"}},
      {"; ROUTE1 * 1:234/1\r\n", {}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(shown(c.file));
    resetProgramState();
    board.writeFile("TARSIER.CFG", c.file);
    loadSettings();
    EXPECT_EQ(settings.routes, c.routes);
  }
  // The first missing number, or an empty value, ends the list: a line
  // after that end would never be read, and is refused with its line.
  const struct {
    std::string file;
    std::string report;
  } kGaps[] = {
      {"ROUTE10 3:* 3:1/1\r\nROUTE1 * 1:234/1\r\n",
       "TARSIER.CFG line 1: ROUTE10: never read, as its list ends where ROUTE2 is missing or empty"},
      {"ROUTE10 3:* 3:1/1\r\n", "TARSIER.CFG line 1: ROUTE10: never read, as its list ends where ROUTE1 is missing or empty"},
      {"ROUTE1 * 1:234/1\r\nROUTE3 2:* 2:280/2\r\n",
       "TARSIER.CFG line 2: ROUTE3: never read, as its list ends where ROUTE2 is missing or empty"},
      {"ROUTE1 \r\nROUTE2 * 1:234/1\r\n", "TARSIER.CFG line 2: ROUTE2: never read, as its list ends where ROUTE1 is missing or empty"},
      {"PKTPWD2 1:234/1 Secr3t\r\n", "TARSIER.CFG line 1: PKTPWD2: never read, as its list ends where PKTPWD1 is missing or empty"},
  };
  for (const auto& c : kGaps) {
    SCOPED_TRACE(shown(c.file));
    resetProgramState();
    board.writeFile("TARSIER.CFG", c.file);
    try {
      loadSettings();
      ADD_FAILURE() << "not refused";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.errorNumber, ErrorNumber::kIllegalFunctionCall);
      EXPECT_EQ(std::string(failure.what()), c.report);
    }
  }
  // ROUTE and PKTPWD hold up to 99 entries, AREA (a line per conference)
  // up to 999; one number more is no keyword: refused, a password not shown.
  const struct {
    std::string name;
    std::vector<std::string> Settings::*values;
    int most;
    std::string report;
  } kLongest[] = {
      {"PKTPWD", &Settings::packetPasswords, 99, "TARSIER.CFG line 100: PKTPWD100: not a keyword of TARSIER.CFG"},
      {"ROUTE", &Settings::routes, 99,
       "TARSIER.CFG line 100: ROUTE100 \"1:1/100 pw\": not a keyword of TARSIER.CFG"},
      {"AREA", &Settings::areas, 999,
       "TARSIER.CFG line 1000: AREA1000 \"1:1/1000 pw\": not a keyword of TARSIER.CFG"},
  };
  for (const auto& c : kLongest) {
    SCOPED_TRACE(c.name);
    auto line = [&](int n) { return c.name + std::to_string(n) + " 1:1/" + std::to_string(n) + " pw\r\n"; };
    std::string many;
    for (int n = 1; n <= c.most; ++n) many += line(n);
    resetProgramState();
    board.writeFile("TARSIER.CFG", many + "SYSOP Jane\r\n");
    loadSettings();
    ASSERT_EQ((settings.*c.values).size(), static_cast<size_t>(c.most));
    EXPECT_EQ((settings.*c.values).back(), "1:1/" + std::to_string(c.most) + " pw");
    EXPECT_EQ(settings.sysop, "Jane");
    resetProgramState();
    board.writeFile("TARSIER.CFG", many + line(c.most + 1));
    try {
      loadSettings();
      ADD_FAILURE() << "not refused";
    } catch (const Failure& failure) {
      EXPECT_EQ(std::string(failure.what()), c.report);
    }
  }
}

// Every line is a comment, blank, or begins with a keyword that some
// program reads: a mistyped keyword is refused with its line before any
// setting is read.
TEST_F(ConfigurationTest, LinesWithoutAKnownKeywordAreRefused) {
  const struct {
    std::string file;
    std::string report;  // "" when the file is read
  } kCases[] = {
      {"FLAVOUR OUT\r\n", "TARSIER.CFG line 1: FLAVOUR \"OUT\": not a keyword of TARSIER.CFG"},
      {"SYSOP Jane\r\n\r\nADRESS 1:234/5 ;main\r\n", "TARSIER.CFG line 3: ADRESS \"1:234/5\": not a keyword of TARSIER.CFG"},
      {"AKA 2:280/1\r\n", "TARSIER.CFG line 1: AKA \"2:280/1\": not a keyword of TARSIER.CFG"},
      {"AKA10 2:280/1\r\n", "TARSIER.CFG line 1: AKA10 \"2:280/1\": not a keyword of TARSIER.CFG"},
      {"RUOTE1 * 1:234/1\r\n", "TARSIER.CFG line 1: RUOTE1 \"* 1:234/1\": not a keyword of TARSIER.CFG"},
      {"ROUTE01 * 1:234/1\r\n", "TARSIER.CFG line 1: ROUTE01 \"* 1:234/1\": not a keyword of TARSIER.CFG"},
      {"SYSOPNAME Jane\r\n", "TARSIER.CFG line 1: SYSOPNAME \"Jane\": not a keyword of TARSIER.CFG"},
      {"PKTPASS1 1:234/1 Secr3t\r\n", "TARSIER.CFG line 1: PKTPASS1: not a keyword of TARSIER.CFG"},
      {"X\r\n", "TARSIER.CFG line 1: X: not a keyword of TARSIER.CFG"},
      {"  ADDRESS 1:234/5\r\n", "TARSIER.CFG line 1: \"  ADDRESS 1:234/5\": no keyword at the start of the line"},
      {"\xEF\xBB\xBF\tSYSOP Jane\r\n", "TARSIER.CFG line 1: \"\tSYSOP Jane\": no keyword at the start of the line"},
      // Read: the keywords of every program in any case, comments, blank lines, a byte-order mark.
      {"\xEF\xBB\xBFsysop Jane\r\n \t \r\n; a comment\r\nINBOUND IN\r\nIntl\r\nINTL:1\r\nPKTPWD1 1:1/1 x\r\n", ""},
      {"ADDRESS=1:234/5\r\nROUTE1\t* 1:234/1\r\nAKA9 2:280/1\r\nELVISMODE 0\r\n", ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(shown(c.file));
    resetProgramState();
    board.writeFile("TARSIER.CFG", c.file);
    try {
      loadSettings();
      EXPECT_EQ(c.report, "") << "not refused";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.errorNumber, ErrorNumber::kIllegalFunctionCall);
      EXPECT_EQ(std::string(failure.what()), c.report);
    }
  }
}

TEST_F(ConfigurationTest, EmptyFileLeavesEverythingEmpty) {
  board.writeFile("TARSIER.CFG", "");
  settings.sysop = "left over";
  settings.intl = 5;
  loadSettings();
  EXPECT_EQ(settings.sysop, "");
  EXPECT_EQ(settings.address, "");
  EXPECT_EQ(settings.aka[8], "");
  EXPECT_EQ(settings.elvisMode, 0);
  EXPECT_EQ(settings.intl, 0);
}

TEST_F(ConfigurationTest, NumericSettings) {
  struct NumberCase {
    std::string line;
    std::optional<int16_t> intl;  // nullopt: fails with overflow
  };
  const NumberCase cases[] = {
      {"INTL", 1},          {"INTL ;on", 1},         {"INTL   ", 0},          {"INTL  1", 1},
      {"INTL yes", 0},      {"INTL 1 2", 12},        {"INTL &H10", 16},      {"INTL 32767", 32767},
      {"INTL -32768", -32768}, {"INTL 32768", std::nullopt}, {"INTL 1E5", std::nullopt},
      {"INTL -32769", std::nullopt},
  };
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(c.line);
    resetProgramState();
    board.writeFile("TARSIER.CFG", c.line + "\r\n");
    if (c.intl) {
      loadSettings();
      EXPECT_EQ(settings.intl, *c.intl);
      continue;
    }
    try {
      loadSettings();
      ADD_FAILURE() << "no overflow";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.errorNumber, ErrorNumber::kOverflow);
    }
  }
}

// UNPACKLIMIT is a whole number of MiB from 1 up; no line leaves the
// default (0).
TEST_F(ConfigurationTest, UnpackLimit) {
  struct LimitCase {
    std::string line;
    int16_t limit;
    int16_t errorNumber;  // 0: read without failure
  };
  const LimitCase cases[] = {
      {"; no line", 0, 0},           {"UNPACKLIMIT 4", 4, 0},
      {"UNPACKLIMIT", 1, 0},         {"unpacklimit=32767", 32767, 0},
      {"UNPACKLIMIT 0", 0, ErrorNumber::kIllegalFunctionCall},
      {"UNPACKLIMIT -3", 0, ErrorNumber::kIllegalFunctionCall},
      {"UNPACKLIMIT lots", 0, ErrorNumber::kIllegalFunctionCall},
      {"UNPACKLIMIT 2.5", 0, ErrorNumber::kIllegalFunctionCall},
      {"UNPACKLIMIT 40000", 0, ErrorNumber::kOverflow},
  };
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(c.line);
    resetProgramState();
    board.writeFile("TARSIER.CFG", "ADDRESS 1:234/5\r\n" + c.line + "\r\n");
    try {
      loadSettings();
      EXPECT_EQ(c.errorNumber, 0) << "read without failure";
      EXPECT_EQ(settings.unpackLimit, c.limit);
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.errorNumber, c.errorNumber);
      std::string value = c.line.substr(c.line.find(' ') + 1);
      std::string problem = c.errorNumber == ErrorNumber::kOverflow ? "a number out of range"
                                                                    : "not a whole number of MiB from 1 to 32767";
      EXPECT_EQ(std::string(failure.what()), "TARSIER.CFG line 2: UNPACKLIMIT \"" + value + "\": " + problem);
    }
  }
}

// Whole runs: what the log holds after the configuration stage failed.
struct RunCase {
  const char* what;
  std::vector<std::string> config;  // no TARSIER.CFG when empty
  std::vector<std::string> log;
};

// The log's stamps are local time; the runs' fixed clock reads as UTC here.
class ConfigurationRun : public ::testing::Test {
 protected:
  void SetUp() override {
    setEnvironment("TZ", "UTC");
    tzset();
  }
};

const std::string kStarted = "11-14-2023 22:13:20 Tarsier (" TARSIER_VERSION ") Started";
const std::string kAbnormal =
    "11-14-2023 22:13:20 Tarsier (" TARSIER_VERSION ") Ended ABNORMALLY: 0 exported, 0 left for the next run, 0 skipped";

TEST_F(ConfigurationRun, FailuresEndTheRunWithTheExpletiveReadSoFar) {
  const RunCase cases[] = {
      {"ELVISMODE overflows before EXPLETIVE is read",
       {"EXPLETIVE Drat!", "ELVISMODE 40000", "MSGBASE MAINM.DEF"},
       {kStarted, "...Tarsier's configuration file is not proper.",
        "TARSIER.CFG line 2: ELVISMODE \"40000\": a number out of range", "ERROR!  Error was  6  in TARSIER.CFG",
        kAbnormal}},
      {"INTL overflows after EXPLETIVE is read",
       {"EXPLETIVE Drat!", "INTL -1D9", "MSGBASE MAINM.DEF"},
       {kStarted, "Drat!...Tarsier's configuration file is not proper.",
        "TARSIER.CFG line 2: INTL \"-1D9\": a number out of range", "ERROR!  Error was  6  in TARSIER.CFG", kAbnormal}},
  };
  for (const RunCase& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchBoard board;
    if (!c.config.empty()) board.writeConfig(c.config);
    MessageBaseBuilder().writeTo("MAINM.DEF");
    EXPECT_EQ(runInProcess(), statusNumber(ExitStatus::kAbnormalEnd));
    EXPECT_EQ(crlfLines(board.readFile("TARSIER.LOG")), c.log);
    EXPECT_FALSE(fileSlots.config);
  }
}

// A directory without TARSIER.CFG is no board: the run makes no file there
// (no log, no board lock), and its report names the directory it looked in.
TEST_F(ConfigurationRun, WithoutTheFileTheRunMakesNothing) {
  for (bool directoryInItsPlace : {false, true}) {
    SCOPED_TRACE(directoryInItsPlace);
    ScratchBoard board;
    if (directoryInItsPlace) board.makeDirectory("TARSIER.CFG");
    MessageBaseBuilder().writeTo("MAINM.DEF");
    std::string base = board.readFile("MAINM.DEF");
    EXPECT_EQ(runInProcess(), statusNumber(ExitStatus::kAbnormalEnd));
    EXPECT_FALSE(board.exists("TARSIER.LOG"));
    EXPECT_FALSE(board.exists("TARSIER.LCK"));
    EXPECT_EQ(board.readFile("MAINM.DEF"), base);
    std::string directory = std::filesystem::current_path().string();
    std::string cause = directoryInItsPlace ? "Is a directory" : "No such file or directory";
    std::string number = directoryInItsPlace ? "75" : "53";
    EXPECT_EQ(endReason(), "ended abnormally: error " + number + ", " +
                               std::string(errorMeaning(static_cast<int16_t>(std::stoi(number)))) + ": no TARSIER.CFG in " +
                               directory + ": " + cause + "; 0 exported, 0 left for the next run, 0 skipped");
  }
}

// Input past the end (62): the end test saw data, the read found none, as
// when the file shrinks under the reader. The stage ends quietly, keeping
// what was read, and the run goes on with the checkpoint step, whose
// checks of the settings refuse what was not read.
TEST_F(ConfigurationRun, FileEndingUnderTheReaderGoesOnToTheChecksOfTheSettings) {
  ScratchBoard board;
  board.writeStandardConfig({"INTL 1", "AKA1 2:280/1"});
  MessageBaseBuilder().writeTo("MAINM.DEF");
  // One read for the check of the keyword lines, then one per lookup:
  // SYSOP, MSGBASE, ELVISMODE, EXPLETIVE, ADDRESS, then FLAVOR finds the
  // file empty.
  FaultyFileSystem shrinking({.failAt = 7,
                              .pathContains = "TARSIER.CFG",
                              .counts = [](FileOperation operation) { return operation == FileOperation::kRead; },
                              .persistent = true,
                              .shortRead = true});
  EXPECT_EQ(runInProcess({}, &shrinking), statusNumber(ExitStatus::kAbnormalEnd));
  EXPECT_TRUE(shrinking.injected());
  EXPECT_EQ(settings.sysop, "Jane Sysop");
  EXPECT_EQ(settings.msgBase, "MAINM.DEF");
  EXPECT_EQ(settings.expletive, "Drat!");
  EXPECT_EQ(settings.address, "1:234/5");
  EXPECT_EQ(settings.flavor, "");
  EXPECT_EQ(settings.outbound, "");
  EXPECT_EQ(settings.aka[0], "");
  EXPECT_EQ(settings.intl, 0);
  // No report for the 62 itself: the run goes on, and the checks of the
  // settings then refuse the OUTBOUND that was never read.
  EXPECT_EQ(runState.lastFailure, ErrorNumber::kBadFileName);
  EXPECT_EQ(crlfLines(board.readFile("TARSIER.LOG")),
            (std::vector<std::string>{kStarted, "Drat!...Tarsier's configuration file is not proper.",
                                      "TARSIER.CFG: no OUTBOUND line: no path given", "ERROR!  Error was  64  in TARSIER.CFG",
                                      "11-14-2023 22:13:20 Tarsier (" TARSIER_VERSION ") Ended ABNORMALLY: 0 exported, 0 left for the next run, 0 skipped"}));
  EXPECT_FALSE(fileSlots.config);
}

}  // namespace
