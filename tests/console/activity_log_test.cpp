// The activity log TARSIER.LOG: where an existing log is continued (the
// 1Ah end-of-file mark among its last 128 bytes), the stamp, and a log
// whose disk write failed.
#include "console/activity_log.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "common/error_number.h"
#include "common/failure.h"
#include "common/program_state.h"
#include "common/version.h"
#include "run/program_reset.h"
#include "support/tools.h"
#include "support/board.h"
#include "support/export_run.h"
#include "support/checks.h"
#include "support/faulty_file_system.h"

namespace {

using namespace std::chrono;

class ActivityLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setEnvironment("TZ", "UTC");
    tzset();
    resetProgramState();
    activityLog.reset();
  }
  void TearDown() override {
    fileSlots = {};
    activityLog.reset();
  }
  ScratchBoard board;
};

struct AppendCase {
  const char* what;
  std::string before;  // the log before the run; no file when "missing"
  std::string after;   // after "new" was written
};

std::string bytes(size_t count, char c) { return std::string(count, c); }

TEST_F(ActivityLogTest, WhereWritingBegins) {
  const AppendCase cases[] = {
      {"missing", "missing", "new\r\n"},
      {"empty", "", "new\r\n"},
      {"no mark", "old\r\n", "old\r\nnew\r\n"},
      {"mark as the last byte", "old\r\n\x1A", "old\r\nnew\r\n"},
      {"mark with bytes after it, which are cut away", "old\r\n\x1A" + bytes(10, 'x'), "old\r\nnew\r\n"},
      {"new line longer than what follows the mark", "old\x1A" "ab", "oldnew\r\n"},
      {"the first of two marks", "old\x1A" "ab\x1A", "oldnew\r\n"},
      {"mark as the first byte of a short file", "\x1A" "old", "new\r\n"},
      {"mark 128 bytes before the end", bytes(100, 'a') + "\x1A" + bytes(127, 'b'), bytes(100, 'a') + "new\r\n"},
      {"mark 129 bytes before the end", bytes(100, 'a') + "\x1A" + bytes(128, 'b'),
       bytes(100, 'a') + "\x1A" + bytes(128, 'b') + "new\r\n"},
      {"mark 200 bytes before the end", bytes(50, 'a') + "\x1A" + bytes(199, 'b'),
       bytes(50, 'a') + "\x1A" + bytes(199, 'b') + "new\r\n"},
  };
  for (const AppendCase& c : cases) {
    SCOPED_TRACE(c.what);
    if (board.exists("TARSIER.LOG")) std::remove("TARSIER.LOG");
    if (c.before != "missing") board.writeFile("TARSIER.LOG", c.before);
    activityLog.open();
    activityLog.writeLine("new");
    activityLog.close();
    EXPECT_EQ(board.readFile("TARSIER.LOG"), c.after);
    EXPECT_FALSE(fileSlots.log);
  }
}

// A second writer (a run turned away by the board lock) appends between two
// flushes of this one: its line stays, and this run's lines follow it.
TEST_F(ActivityLogTest, LinesOfAnotherWriterAreNeverOverwritten) {
  board.writeFile("TARSIER.LOG", "old\r\n");
  activityLog.open();
  activityLog.writeLine("first");
  activityLog.flush();
  {
    std::ofstream other("TARSIER.LOG", std::ios::binary | std::ios::app);
    other << "other run\r\n";
  }
  activityLog.writeLine("second");
  activityLog.close();
  EXPECT_EQ(board.readFile("TARSIER.LOG"), "old\r\nfirst\r\nother run\r\nsecond\r\n");
}

TEST_F(ActivityLogTest, LinesGoOnDiskAtCloseAndClosingTwiceDoesNothing) {
  activityLog.setClock([] { return system_clock::time_point(seconds(1700000000)); });
  activityLog.open();
  activityLog.writeStampedLine("Tarsier (" TARSIER_VERSION ") Started");
  activityLog.writeLine("  From:  A Caller @ 1:234/5");
  activityLog.writeLine("");
  activityLog.close();
  activityLog.close();
  EXPECT_EQ(board.readFile("TARSIER.LOG"),
            "11-14-2023 22:13:20 Tarsier (" TARSIER_VERSION ") Started\r\n  From:  A Caller @ 1:234/5\r\n\r\n");
}

// A caller's name that would drive the terminal of `tail -f TARSIER.LOG`
// (a window title, a screen reset) reaches the log with its control bytes
// shown; the board's code page 437 letters stay as they are.
TEST_F(ActivityLogTest, ControlBytesAreShownNotWritten) {
  const struct {
    std::string written;
    std::string logged;
  } cases[] = {
      {"  From:  \x1b]0;owned\x07 Joe", "  From:  ^[]0;owned^G Joe"},
      {"\x1b" "c\x01\x7f", "^[c^A^?"},
      {"line\rbreak\nand tab\t", "line^Mbreak^Jand tab^I"},
      {"Ren\x82 M\x94ller", "Ren\x82 M\x94ller"},
      // One control byte late in a long plain text, or as its last byte.
      {std::string(37, 'x') + "\x1b" + "yz", std::string(37, 'x') + "^[yz"},
      {std::string(63, '~') + "\x7f", std::string(63, '~') + "^?"},
      {std::string(70, ' '), std::string(70, ' ')},
  };
  activityLog.open();
  for (const auto& c : cases) activityLog.writeLine(c.written);
  activityLog.close();
  std::string expected;
  for (const auto& c : cases) expected += c.logged + "\r\n";
  EXPECT_EQ(board.readFile("TARSIER.LOG"), expected);
}

TEST_F(ActivityLogTest, LongLinesAreNeverWrapped) {
  std::string line = bytes(20000, 'q');
  activityLog.open();
  activityLog.writeLine(line);
  activityLog.writeLine(line);
  activityLog.close();
  EXPECT_EQ(board.readFile("TARSIER.LOG"), line + "\r\n" + line + "\r\n");
}

TEST(LogStamp, RoundedToTheNearestSecond) {
  setEnvironment("TZ", "UTC");
  tzset();
  struct Case {
    int64_t seconds;
    int milliseconds;
    const char* stamp;
  };
  const Case cases[] = {
      {1700000000, 0, "11-14-2023 22:13:20"},
      {1700000000, 499, "11-14-2023 22:13:20"},
      {1700000000, 500, "11-14-2023 22:13:21"},
      {1700000000, 999, "11-14-2023 22:13:21"},
      {1709604123, 0, "03-05-2024 02:02:03"},          // two-digit fields keep their zero
      {1700000039, 500, "11-14-2023 22:14:00"},        // carry into the minutes
      {1700002799, 500, "11-14-2023 23:00:00"},        // and the hours
      {1704067199, 499, "12-31-2023 23:59:59"},
      {1704067199, 500, "01-01-2024 00:00:00"},        // and the date, into a new year
      {1709251199, 500, "03-01-2024 00:00:00"},        // past the leap day
      {1709164799, 500, "02-29-2024 00:00:00"},        // onto the leap day
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stamp);
    EXPECT_EQ(logStamp(system_clock::time_point(seconds(c.seconds)) + milliseconds(c.milliseconds)), c.stamp);
  }
}


TEST_F(ActivityLogTest, AfterAFailedDiskWriteEveryLineFails) {
  FaultyFileSystem full({.failAt = 1,
                         .platformError = ENOSPC,
                         .pathContains = "TARSIER.LOG",
                         .counts = [](FileOperation operation) { return operation == FileOperation::kWrite; }});
  ScopedFileSystem scoped(full);
  activityLog.open();
  activityLog.writeLine("first");
  EXPECT_EQ(failureOf([] { activityLog.flush(); }), ErrorNumber::kDiskFull);
  // The disk would take the next line, but the log stays failed.
  EXPECT_EQ(failureOf([] { activityLog.writeLine("second"); }), ErrorNumber::kDiskFull);
  EXPECT_EQ(failureOf([] { activityLog.writeStampedLine("third"); }), ErrorNumber::kDiskFull);
  EXPECT_EQ(failureOf([] { activityLog.close(); }), 0);
  EXPECT_EQ(full.counted(), 1) << "no second write";
  EXPECT_EQ(board.readFile("TARSIER.LOG"), "");
}

TEST_F(ActivityLogTest, LogThatFailsAtCloseEndsTheRunWithoutLooping) {
  // The start line is flushed (the first write); the end line, written at
  // close, meets a full disk. Reporting that in the log fails again, which
  // no handler catches.
  board.writeStandardConfig();
  MessageBaseBuilder().writeTo("MAINM.DEF");
  FaultyFileSystem full({.failAt = 2,
                         .platformError = ENOSPC,
                         .pathContains = "TARSIER.LOG",
                         .counts = [](FileOperation operation) { return operation == FileOperation::kWrite; }});
  EXPECT_EQ(runInProcess({}, &full), 255);
  EXPECT_EQ(full.counted(), 2);
  EXPECT_EQ(board.readFile("TARSIER.LOG"), "11-14-2023 22:13:20 Tarsier (" TARSIER_VERSION ") Started\r\n");
}

TEST_F(ActivityLogTest, LogThatCannotBeOpenedHoldsNothing) {
  board.makeDirectory("TARSIER.LOG");
  EXPECT_EQ(failureOf([] { activityLog.open(); }), ErrorNumber::kPathFileAccessError);
  EXPECT_FALSE(fileSlots.log);
  EXPECT_EQ(failureOf([] { activityLog.close(); }), 0);
}

}  // namespace
