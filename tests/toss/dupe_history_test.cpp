// The history of tossed netmail: a "?" line settled against the message
// base after a crash, a torn last line, the bound on its length, and a
// shortening that a crash left half done.
#include "toss/dupe_history.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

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
  confirmPostings();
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
  open();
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

// Lines of one kind in a row, in the order of the history: the netmail's
// (no tag) or an area's.
struct LinesOfAKind {
  std::string tag;
  size_t lines = 0;
};

// The lines of the runs, oldest first; of each run only its newest
// kept[run] lines when kept is given. Each line's key names its run.
std::string historyOf(const std::vector<LinesOfAKind>& runs, const std::vector<size_t>& kept = {}) {
  std::string history;
  for (size_t run = 0; run < runs.size(); ++run) {
    const LinesOfAKind& kind = runs[run];
    size_t first = kept.empty() ? 0 : kind.lines - kept[run];
    std::string prefix = "+\t1\t3\tALL\t" + (kind.tag.empty() ? "" : "AREA " + kind.tag + " ") + "MSGID " +
                         std::to_string(run) + ".";
    for (size_t i = first; i < kind.lines; ++i) history += prefix + std::to_string(i) + "\n";
  }
  return history;
}

// All areas' lines together are bounded beside each area's own bound: past
// the total the oldest echomail goes, of whichever area, and every line of
// the netmail stays; an area past its own bound is cut first, and the total
// is counted of the echomail that stays.
TEST_F(DupeHistoryTest, AllAreasTogetherKeepTheirNewestLinesAndTheNetmailAllOfIts) {
  const size_t area = 7000;  // below an area's own bounds
  const size_t rest = kEchomailHistoryLimit - 7 * area;
  struct Case {
    const char* what;
    std::vector<LinesOfAKind> runs;
    std::vector<size_t> kept;  // empty: the history stays as it is
  };
  const Case cases[] = {
      {"at the total bound",
       {{"", 1000}, {"A", area}, {"B", area}, {"", 1000}, {"C", area}, {"D", area}, {"E", area}, {"F", area},
        {"G", area}, {"H", rest}},
       {}},
      {"one line past it: the oldest echomail goes, of A and then B",
       {{"", 1000}, {"A", area}, {"B", area}, {"", 1000}, {"C", area}, {"D", area}, {"E", area}, {"F", area},
        {"G", area}, {"H", rest + 1}},
       {1000, 0, kEchomailHistoryKeep - 5 * area - rest - 1, 1000, area, area, area, area, area, rest + 1}},
      {"an area past its own bound, the total not",
       {{"Q1", area}, {"Q2", area}, {"Q3", area}, {"Q4", area}, {"Q5", area}, {"", 10}, {"BUSY", kHistoryLimit + 1}},
       {kEchomailHistoryKeep - kHistoryKeep - 4 * area, area, area, area, area, 10, kHistoryKeep}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    resetTossState();
    std::string history = historyOf(c.runs);
    board.writeFile(std::string(kHistoryName), history);
    open();
    std::string expected = c.kept.empty() ? history : historyOf(c.runs, c.kept);
    EXPECT_EQ(board.readFile(std::string(kHistoryName)), expected);
    EXPECT_EQ(historySize(), static_cast<size_t>(std::count(expected.begin(), expected.end(), '\n')));
  }
}

// The bound of what is read holds the netmail's and all areas' lines at
// their bounds, each of the longest, whatever the areas; one line more in
// front and the file is past it: its end is read and it is rewritten
// shorter.
TEST_F(DupeHistoryTest, AHistoryAtItsBoundsIsReadWholeAndALongerOneFromItsEnd) {
  auto longestLine = [](std::string prefix) {
    prefix.resize(kMostLineBytes - 1, 'x');
    return prefix + "\n";
  };
  std::string history;
  for (size_t i = 0; i < kHistoryLimit; ++i) history += longestLine("+\t1\t3\tALL\tMSGID n" + std::to_string(i) + " ");
  for (size_t i = 0; i < kEchomailHistoryLimit; ++i)
    history += longestLine("+\t1\t3\tALL\tAREA A" + std::to_string(i % 999) + " MSGID e" + std::to_string(i) + " ");
  ASSERT_EQ(history.size(), kMostHistoryBytes);
  board.writeFile(std::string(kHistoryName), history);
  open();
  EXPECT_EQ(historySize(), kHistoryLimit + kEchomailHistoryLimit);
  EXPECT_EQ(board.readFile(std::string(kHistoryName)).size(), history.size()) << "left as it is";

  resetTossState();
  std::string first = "+\t1\t3\tALL\tMSGID first\n";
  board.writeFile(std::string(kHistoryName), first + history);
  open();
  EXPECT_FALSE(seenBefore("MSGID first"));
  EXPECT_EQ(historySize(), kHistoryKeep + kEchomailHistoryKeep);
  std::string shorter = board.readFile(std::string(kHistoryName));
  size_t echomailStart = kHistoryLimit * kMostLineBytes;
  EXPECT_EQ(shorter, history.substr(echomailStart - kHistoryKeep * kMostLineBytes, kHistoryKeep * kMostLineBytes) +
                         history.substr(history.size() - kEchomailHistoryKeep * kMostLineBytes));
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
