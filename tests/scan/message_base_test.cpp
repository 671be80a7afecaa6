// The checkpoint step: the run's message base opened and its checkpoint read.
#include "config/configuration.h"
#include "scan/message_base.h"

#include <gtest/gtest.h>

#include "scan/message_base_fixture.h"

namespace {

// A checkpoint record as the board leaves it: NUL bytes wherever it wrote
// nothing, the three fields the run reads put in at their columns.
std::string checkpointRecord(const std::string& columns68to74, const std::string& columns82to88,
                             const std::string& columns127to128 = " 1") {
  std::string record(128, '\0');
  record.replace(67, columns68to74.size(), columns68to74);
  record.replace(81, columns82to88.size(), columns82to88);
  record.replace(126, columns127to128.size(), columns127to128);
  return record;
}

using std::string_literals::operator""s;

struct CheckpointCase {
  std::string firstColumns;  // columns 68-74 (column 74 is not part of the field)
  std::string endColumns;    // columns 82-88
  int currentRecord;
  int endRecord;
  int error;
};

const CheckpointCase kCheckpointCases[] = {
    {"    12 ", "     64", 12, 64, 0},            // right-aligned behind four blanks
    {"12     ", "64     ", 12, 64, 0},            // left-aligned before four blanks
    {"12\0\0\0\0\0"s, "64\0\0\0\0\0"s, 12, 64, 0},  // NULs left behind the digits
    {" 1 2   ", " 6 4   ", 12, 64, 0},            // blanks inside a number are passed over
    {"     12", "  32767", 1, 32767, 0},         // column 74 belongs to the next field
    {"", "", 0, 0, 0},                            // nothing written: record 0
    {"   -3  ", " -32768", -3, -32768, 0},
    {" 40000 ", "     64", 0, 0, 6},              // above 32767
    {"      3", "  32768", 0, 0, 6},
    {"     3 ", "1E5", 0, 0, 6},
};

class CheckpointTest : public MessageBaseFixture {};

TEST_F(CheckpointTest, RecordNumbersComeFromTheirColumns) {
  for (const CheckpointCase& c : kCheckpointCases) {
    SCOPED_TRACE("columns 68-74 [" + c.firstColumns + "] 82-88 [" + c.endColumns + "]");
    resetScanState();
    settings.msgBase = kBaseName;
    board.writeFile(kBaseName, checkpointRecord(c.firstColumns, c.endColumns));
    EXPECT_EQ(failureOf([] { openMessageBase(); }), c.error);
    if (c.error != 0) continue;
    EXPECT_EQ(runState.currentRecord, c.currentRecord);
    EXPECT_EQ(runState.endRecord, c.endRecord);
  }
}

constexpr std::string_view kWarning = "WARNING:  No multitasking support coded...be careful!           ";

TEST_F(CheckpointTest, MoreThanOneNodeShowsTheWarningOnRowThree) {
  const struct {
    std::string nodeCount;
    bool warns;
  } cases[] = {
      {"  ", false}, {"\0\0"s, false}, {"0 ", false}, {" 0", false}, {" 1", false}, {"1 ", false},
      {"-5", false}, {"1.", false},    {"2 ", true},  {" 2", true},  {"2", true},   {"99", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("node count [" + c.nodeCount + "]");
    resetScanState();
    console.reset();
    settings.msgBase = kBaseName;
    board.writeFile(kBaseName, checkpointRecord("     3 ", "     64", c.nodeCount));
    openMessageBase();
    EXPECT_EQ(runState.currentRecord, 3);
    std::string row3 = console.rowText(3);
    if (!c.warns) {
      EXPECT_EQ(row3, std::string(80, ' '));
      continue;
    }
    EXPECT_EQ(row3, std::string(kWarning) + std::string(16, ' '));
    for (int column : {1, 64}) {
      EXPECT_EQ(console.cell(3, column).foreground, Colour::kBrightWhite);
      EXPECT_EQ(console.cell(3, column).background, Colour::kRed);
    }
    EXPECT_EQ(console.cell(3, 65).background, Colour::kBlack);
    // No line end after the warning, and white on black again for what follows.
    EXPECT_EQ(console.currentRow(), 3);
    EXPECT_EQ(console.currentColumn(), 65);
    EXPECT_EQ(console.foreground(), Colour::kBrightWhite);
    EXPECT_EQ(console.background(), Colour::kBlack);
  }
}

TEST_F(CheckpointTest, ACheckpointShorterThanARecordReadsNulsForTheRest) {
  openBase(checkpointRecord("    12 ", "     64").substr(0, 80));
  EXPECT_EQ(runState.currentRecord, 12);
  EXPECT_EQ(runState.endRecord, 0);
  EXPECT_EQ(baseBytes().size(), 80u);
}

// A message base that is missing stays missing: no empty file in its place.
TEST_F(CheckpointTest, AMissingMessageBaseIsNotCreated) {
  EXPECT_EQ(failureOf([] { openMessageBase(); }), 53);
  EXPECT_FALSE(board.exists(kBaseName));
}

TEST_F(CheckpointTest, AMessageBaseThatCannotBeOpenedFails) {
  board.makeDirectory("ADIR");
  const struct {
    std::string msgBase;
    int error;
  } cases[] = {
      {"", 64},                // no name at all
      {"NOPE/MAINM.DEF", 76},  // a missing directory
      {"ADIR", 75},            // a directory in the file's place
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("MSGBASE [" + c.msgBase + "]");
    settings.msgBase = c.msgBase;
    EXPECT_EQ(failureOf([] { openMessageBase(); }), c.error);
  }
  EXPECT_FALSE(board.exists("NOPE"));
}

TEST_F(CheckpointTest, TheSampleBoardsCheckpoint) {
  openBase(sampleMessageBase());
  EXPECT_EQ(runState.currentRecord, 3);
  EXPECT_EQ(runState.endRecord, 64);
  EXPECT_EQ(console.rowText(3), std::string(80, ' '));
}

}  // namespace
