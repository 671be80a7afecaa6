// The end of a toss that did not toss everything: the one-line reason for
// standard error, given whenever the status is not 0, and the file that
// failed named in the log's error line and in that reason.
#include "toss/toss_run.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/file_system.h"
#include "support/board.h"
#include "support/inbound_packets.h"

namespace {

TEST(TossReason, EveryStatusButZeroHasAReasonNamingTheFile) {
  struct Case {
    const char* what;
    std::vector<std::string> config;  // empty: the standard board's
    int status;
    const char* errorLine;  // in the log; nullptr: none
    const char* reason;
  };
  const Case cases[] = {
      {"all tossed", {}, 0, nullptr, ""},
      {"INBOUND missing", {"MSGBASE MAINM.DEF", "ADDRESS 1:234/5", "INBOUND NOWHERE"}, 1,
       "ERROR!  Error was  76  in NOWHERE\r\n", "ended abnormally: error 76 in NOWHERE, "},
      {"no message base", {"MSGBASE NONE.DEF", "ADDRESS 1:234/5", "INBOUND IN"}, 1,
       "ERROR!  Error was  53  in NONE.DEF\r\n", "ended abnormally: error 53 in NONE.DEF, "},
      {"a setting not proper", {"MSGBASE MAINM.DEF", "INBOUND IN"}, 1, "ERROR!  Error was  5  in TARSIER.CFG\r\n",
       "ended abnormally: error 5 in TARSIER.CFG, "},
      {"an area's conference file missing",
       {"MSGBASE MAINM.DEF", "ADDRESS 1:234/5", "INBOUND IN", "AREA1 FIDOTEST NONEM.DEF 1:234/10"}, 1,
       "ERROR!  Error was  53  in TARSIER.CFG\r\n", "ended abnormally: error 53 in TARSIER.CFG, "},
      {"an area line without a link", {"MSGBASE MAINM.DEF", "ADDRESS 1:234/5", "INBOUND IN", "AREA1 FIDOTEST MAINM.DEF"},
       1, "ERROR!  Error was  5  in TARSIER.CFG\r\n", "ended abnormally: error 5 in TARSIER.CFG, "},
      {"a packet kept", {}, 3, nullptr, "00000001.PKT is damaged ("},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchBoard board;
    setUpTossBoard(board);
    if (!c.config.empty()) board.writeConfig(c.config);
    if (c.status == 3) board.writeFile("IN/00000001.PKT", "short");
    int status = runTossInProcess();
    EXPECT_EQ(status, c.status);
    std::string log = board.readFile("TARSIER.LOG");
    if (c.errorLine) {
      EXPECT_NE(log.find(c.errorLine), std::string::npos) << log;
    }
    std::string reason = tossEndReason(status);
    EXPECT_EQ(reason.substr(0, std::string(c.reason).size()), c.reason) << reason;
    EXPECT_EQ(reason.empty(), status == 0);
  }
}

TEST(TossReason, ABoardHeldByAnotherRunIsTheReason) {
  ScratchBoard board;
  setUpTossBoard(board);
  std::unique_ptr<File> other = posixFileSystem().open("TARSIER.LCK", OpenMode::kLockCreate);
  ASSERT_TRUE(other->tryLockExclusive());
  ASSERT_EQ(runTossInProcess(), 4);
  EXPECT_EQ(tossEndReason(4), "not run: another run holds the board lock TARSIER.LCK");
  other->close();
}

}  // namespace
