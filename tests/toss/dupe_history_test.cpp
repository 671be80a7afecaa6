// The history of tossed netmail: a "?" line settled against the message
// base after a crash, a torn last line, the bound on its length, and a
// shortening that a crash left half done.
#include "toss/dupe_history.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/file_system.h"
#include "common/program_state.h"
#include "support/board.h"
#include "support/inbound_packets.h"
#include "toss/toss_state.h"

namespace {

class DupeHistoryTest : public ::testing::Test {
 protected:
  DupeHistoryTest() {
    resetTossState();
    resetHistory();
    setUpTossBoard(board);
  }
  ~DupeHistoryTest() override { resetTossState(); }

  void open() {
    tossFiles.messageBase = MessageFile::open(kTossBase);
    openHistory(*tossFiles.messageBase);
  }

  ScratchBoard board;
};

TEST_F(DupeHistoryTest, APostingUnderWayIsSettledAgainstTheMessageBase) {
  // The welcome message is number 1 at record 3, addressed to ALL; record 12
  // is past the checkpoint's next available record.
  struct Case {
    const char* what;
    std::string line;
    bool kept;
  };
  const Case cases[] = {
      {"the message is there", "?\t1\t3\tAll\tMSGID b\n", true},
      {"another number there", "?\t2\t3\tALL\tMSGID b\n", false},
      {"another addressee there", "?\t1\t3\tJANE\tMSGID b\n", false},
      {"written but not yet listed", "?\t2\t12\tALL\tMSGID b\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    resetTossState();
    std::string before = "+\t7\t40\tSOMEONE\tMSGID a\n";
    board.writeFile(std::string(kHistoryName), before + c.line);
    open();
    EXPECT_TRUE(seenBefore("MSGID a"));
    EXPECT_EQ(seenBefore("MSGID b"), c.kept);
    EXPECT_EQ(board.readFile(std::string(kHistoryName)), before + (c.kept ? "+" + c.line.substr(1) : ""));
  }
}

TEST_F(DupeHistoryTest, ATornLastLineIsCutOff) {
  board.writeFile(std::string(kHistoryName), "+\t2\t12\tJANE\tMSGID a\n?\t3\t14\tJA");
  open();
  EXPECT_EQ(historySize(), 1u);
  EXPECT_EQ(board.readFile(std::string(kHistoryName)), "+\t2\t12\tJANE\tMSGID a\n");
  PostedMessage posted{3, 14, 2};
  notePosting("MSGID c\twith a tab", posted, "Jane");
  confirmPosting();
  syncHistory();
  EXPECT_TRUE(seenBefore("MSGID c\twith a tab"));
  EXPECT_EQ(board.readFile(std::string(kHistoryName)), "+\t2\t12\tJANE\tMSGID a\n+\t3\t14\tJane\tMSGID c with a tab\n");
}

TEST_F(DupeHistoryTest, ItKeepsTheNewestLinesWhenItGrowsPastItsLimit) {
  std::string lines;
  for (size_t i = 0; i < kHistoryLimit + 1; ++i) lines += "+\t1\t3\tALL\tMSGID " + std::to_string(i) + "\n";
  board.writeFile(std::string(kHistoryName), lines);
  open();
  EXPECT_EQ(historySize(), kHistoryKeep);
  EXPECT_FALSE(seenBefore("MSGID " + std::to_string(kHistoryLimit - kHistoryKeep)));
  EXPECT_TRUE(seenBefore("MSGID " + std::to_string(kHistoryLimit + 1 - kHistoryKeep)));
  EXPECT_TRUE(seenBefore("MSGID " + std::to_string(kHistoryLimit)));
  EXPECT_FALSE(board.exists(std::string(kHistoryName) + ".new"));

  // Killed after the old history was removed: the new one takes its place.
  resetTossState();
  board.writeFile(std::string(kHistoryName) + ".new", "+\t1\t3\tALL\tMSGID new\n");
  std::filesystem::remove(board.path() + "/" + std::string(kHistoryName));
  open();
  EXPECT_TRUE(seenBefore("MSGID new"));
  // Killed while the new one was written: the old one stays.
  resetTossState();
  board.writeFile(std::string(kHistoryName) + ".new", "+\t1\t3\tALL\tMSGID ha");
  open();
  EXPECT_TRUE(seenBefore("MSGID new"));
  EXPECT_FALSE(board.exists(std::string(kHistoryName) + ".new"));
}

// The netmail and each area are bounded on their own: a busy area past
// its limit loses its oldest lines, never the netmail's nor a quiet area's,
// and the lines kept stay in their order.
TEST_F(DupeHistoryTest, EachAreaAndTheNetmailKeepTheirNewestLinesOnTheirOwn) {
  std::string lines = "+\t1\t3\tJANE\tMSGID netmail\n+\t1\t3\tALL\tAREA QUIET MSGID q\n";
  for (size_t i = 0; i < kHistoryLimit + 1; ++i) lines += "+\t1\t3\tALL\tAREA BUSY MSGID " + std::to_string(i) + "\n";
  lines += "+\t1\t3\tJANE\tMSGID late\n";
  board.writeFile(std::string(kHistoryName), lines);
  tossFiles.messageBase = MessageFile::open(kTossBase);
  openHistory(*tossFiles.messageBase, 2);
  EXPECT_EQ(historySize(), kHistoryKeep + 3);
  EXPECT_TRUE(seenBefore("MSGID netmail"));
  EXPECT_TRUE(seenBefore("MSGID late"));
  EXPECT_TRUE(seenBefore("AREA QUIET MSGID q"));
  EXPECT_FALSE(seenBefore("AREA BUSY MSGID " + std::to_string(kHistoryLimit - kHistoryKeep)));
  EXPECT_TRUE(seenBefore("AREA BUSY MSGID " + std::to_string(kHistoryLimit + 1 - kHistoryKeep)));
  std::string shorter = board.readFile(std::string(kHistoryName));
  EXPECT_EQ(shorter.substr(0, shorter.find("AREA BUSY")), "+\t1\t3\tJANE\tMSGID netmail\n+\t1\t3\tALL\tAREA QUIET MSGID q\n+\t1\t3\tALL\t");
  const std::string last = "\n+\t1\t3\tJANE\tMSGID late\n";
  EXPECT_EQ(shorter.substr(shorter.size() - last.size()), last);
}

// An echomail's key names its area: the same MSGID in another area is
// another key; without a MSGID the digest leaves out the SEEN-BY and PATH
// lines each link writes its own way.
TEST_F(DupeHistoryTest, AnEchomailsKeyIsItsAreas) {
  std::string a = echomailDupeKey("FIDOTEST", "1:2/3 4", "Peter", "All", "07 May 93  12:34:56", "Hi", "text");
  std::string b = echomailDupeKey("RBBS_PC", "1:2/3 4", "Peter", "All", "07 May 93  12:34:56", "Hi", "text");
  EXPECT_EQ(a.substr(0, 28), "AREA FIDOTEST MSGID 1:2/3 4 ");
  EXPECT_NE(a, b);
  EXPECT_EQ(a.substr(14), b.substr(13)) << "the area's tag in front of one key";
  std::string text = "AREA:X\rHello\r * Origin: Up (1:2/3)\r";
  std::string viaOne = echomailDupeKey("X", "", "Peter", "All", "date", "Hi", text + "SEEN-BY: 2/3 5\r\x01PATH: 2/3\r");
  EXPECT_EQ(viaOne.substr(0, 14), "AREA X DIGEST ");
  EXPECT_EQ(viaOne, echomailDupeKey("X", "", "Peter", "All", "date", "Hi", text + "SEEN-BY: 2/3 5 7\r\x01PATH: 2/7\r"));
  EXPECT_NE(viaOne, echomailDupeKey("X", "", "Peter", "All", "date", "Hi", "AREA:X\rHello!\rSEEN-BY: 2/3 5\r"));
}

TEST_F(DupeHistoryTest, OfAHistoryPastItsBoundOnlyTheEndIsRead) {
  std::string old(kMostHistoryBytes * 3, 'x');  // one endless line of an older version
  old += "\n+\t1\t3\tALL\tMSGID old\n";
  for (size_t i = 0; i < 10; ++i) old += "+\t1\t3\tALL\tMSGID " + std::to_string(i) + "\n";
  board.writeFile(std::string(kHistoryName), old);
  open();
  EXPECT_EQ(historySize(), 11u);
  EXPECT_TRUE(seenBefore("MSGID old"));
  EXPECT_TRUE(seenBefore("MSGID 9"));
  EXPECT_EQ(board.readFile(std::string(kHistoryName)), old.substr(kMostHistoryBytes * 3 + 1)) << "rewritten shorter";
}

}  // namespace
