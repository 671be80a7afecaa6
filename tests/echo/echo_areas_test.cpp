// The echo areas and the origin text of TARSIER.CFG, as the export's
// settings check reads them.
#include "echo/echo_areas.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/error_number.h"
#include "common/failure.h"
#include "config/configuration.h"
#include "run/program_reset.h"
#include "run/settings_check.h"
#include "support/board.h"
#include "support/checks.h"

namespace {

class EchoAreaSettings : public ::testing::Test {
 protected:
  void SetUp() override {
    resetProgramState();
    board.writeFile("MAINM.DEF", MessageBaseBuilder().bytes());
    board.writeFile("ECHOM.DEF", MessageBaseBuilder().bytes());
    board.writeFile("OTHERM.DEF", MessageBaseBuilder().bytes());
  }
  void TearDown() override { resetProgramState(); }

  // The settings of the standard board with lines in front, read and
  // checked; the failure's error number and report, or 0 and "".
  std::pair<int, std::string> check(const std::vector<std::string>& lines) {
    resetProgramState();
    board.writeStandardConfig(lines);
    try {
      loadSettings();
      checkSettings();
    } catch (const Failure& failure) {
      return {failure.errorNumber, failure.what()};
    }
    return {0, ""};
  }

  ScratchBoard board;
};

TEST_F(EchoAreaSettings, AreasAreReadWholeWithEveryLink) {
  ASSERT_EQ(check({"AREA1 tarsier.chat ECHOM.DEF 1:234/10 1:234/20 ;the uplinks", "AKA1 2:280/100",
                   "area2=LOCAL_2 OTHERM.DEF\t2:280/1", "ORIGIN The Tarsier Test Board, Springfield"}),
            std::make_pair(0, std::string()));
  std::vector<EchoArea> areas = readEchoAreas(settings);
  ASSERT_EQ(areas.size(), 2u);
  EXPECT_EQ(areas[0].keyword, "AREA1");
  EXPECT_EQ(areas[0].tag, "TARSIER.CHAT");
  EXPECT_EQ(areas[0].messageFile, "ECHOM.DEF");
  EXPECT_EQ(areas[0].links, (std::vector<FidoAddress>{{1, 234, 10, 0}, {1, 234, 20, 0}}));
  EXPECT_EQ(areas[1].tag, "LOCAL_2");
  EXPECT_EQ(areas[1].links, (std::vector<FidoAddress>{{2, 280, 1, 0}}));
  EXPECT_EQ(originText(settings), "The Tarsier Test Board, Springfield");
}

TEST_F(EchoAreaSettings, NoOriginLineGivesTheDefault) {
  ASSERT_EQ(check({}).first, 0);
  EXPECT_TRUE(readEchoAreas(settings).empty());
  EXPECT_EQ(originText(settings), kDefaultOriginText);
}

// Each bad line is refused before anything is exported, the report naming
// the keyword, its line and its value.
TEST_F(EchoAreaSettings, BadLinesAreRefusedWithKeywordLineAndValue) {
  const std::string longTag(51, 'T');
  const struct {
    std::vector<std::string> lines;
    int errorNumber;
    std::string report;
  } kCases[] = {
      {{"AREA1 ECHO ECHOM.DEF"}, ErrorNumber::kIllegalFunctionCall,
       "TARSIER.CFG line 1: AREA1 \"ECHO ECHOM.DEF\": not an echo tag, a message file and a link"},
      {{"AREA1"}, ErrorNumber::kIllegalFunctionCall,
       "TARSIER.CFG line 1: AREA1 \"1\": not an echo tag, a message file and a link"},
      {{"AREA1 ECHO ECHOM.DEF 1:234"}, ErrorNumber::kIllegalFunctionCall,
       "TARSIER.CFG line 1: AREA1 \"ECHO ECHOM.DEF 1:234\": the link 1:234 is not a zone:net/node address"},
      {{"AREA1 ECHO ECHOM.DEF 1:234/10.1"}, ErrorNumber::kIllegalFunctionCall,
       "TARSIER.CFG line 1: AREA1 \"ECHO ECHOM.DEF 1:234/10.1\": the link 1:234/10.1 is not a zone:net/node address"},
      {{"AREA1 ECHO ECHOM.DEF 1:234/10 1:234/10"}, ErrorNumber::kIllegalFunctionCall,
       "TARSIER.CFG line 1: AREA1 \"ECHO ECHOM.DEF 1:234/10 1:234/10\": the link 1:234/10 is given twice"},
      {{"AREA1 ECHO ECHOM.DEF 1:234/5"}, ErrorNumber::kIllegalFunctionCall,
       "TARSIER.CFG line 1: AREA1 \"ECHO ECHOM.DEF 1:234/5\": the link 1:234/5 is one of the board's own addresses"},
      {{"AREA1 ECHO NONEM.DEF 1:234/10"}, ErrorNumber::kFileNotFound,
       "TARSIER.CFG line 1: AREA1 \"ECHO NONEM.DEF 1:234/10\": the conference's message file does not exist"},
      {{"AREA1 ECHO MAINM.DEF 1:234/10"}, ErrorNumber::kIllegalFunctionCall,
       "TARSIER.CFG line 1: AREA1 \"ECHO MAINM.DEF 1:234/10\": the message file is MSGBASE, the netmail's"},
      {{"AREA1 " + longTag + " ECHOM.DEF 1:234/10"}, ErrorNumber::kIllegalFunctionCall,
       "TARSIER.CFG line 1: AREA1 \"" + longTag + " ECHOM.DEF 1:234/10\": the echo tag is longer than 50 characters "
       "or holds a control character"},
      {{"AREA1 ECHO ECHOM.DEF 1:234/10", "AREA2 echo OTHERM.DEF 1:234/10"}, ErrorNumber::kIllegalFunctionCall,
       "TARSIER.CFG line 2: AREA2 \"echo OTHERM.DEF 1:234/10\": the echo tag is AREA1's"},
      {{"AREA1 ECHO ECHOM.DEF 1:234/10", "AREA2 OTHER ECHOM.DEF 1:234/10"}, ErrorNumber::kIllegalFunctionCall,
       "TARSIER.CFG line 2: AREA2 \"OTHER ECHOM.DEF 1:234/10\": the message file is AREA1's"},
      // One file under another spelling is still the same file.
      {{"AREA1 ECHO ./MAINM.DEF 1:234/10"}, ErrorNumber::kIllegalFunctionCall,
       "TARSIER.CFG line 1: AREA1 \"ECHO ./MAINM.DEF 1:234/10\": the message file is MSGBASE, the netmail's"},
      // A line past the end of the list would never be read.
      {{"AREA2 ECHO ECHOM.DEF 1:234/10"}, ErrorNumber::kIllegalFunctionCall,
       "TARSIER.CFG line 1: AREA2: never read, as its list ends where AREA1 is missing or empty"},
      {{"AREAS ECHO"}, ErrorNumber::kIllegalFunctionCall,
       "TARSIER.CFG line 1: AREAS \"ECHO\": not a keyword of TARSIER.CFG"},
      {{"ORIGIN " + std::string(60, 'o')}, ErrorNumber::kIllegalFunctionCall,
       "TARSIER.CFG line 1: ORIGIN \"" + std::string(60, 'o') +
           "\": the origin line would be 81 characters long, 79 at most"},
      {{"ORIGIN A\tboard"}, ErrorNumber::kIllegalFunctionCall,
       "TARSIER.CFG line 1: ORIGIN \"A\tboard\": holds a control character"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.lines.front());
    EXPECT_EQ(check(c.lines), std::make_pair(c.errorNumber, c.report));
  }
  // The longest origin line that fits: 79 characters with " (1:234/5)".
  EXPECT_EQ(check({"ORIGIN " + std::string(58, 'o')}).first, 0);
}

}  // namespace
