// The message's date and time cut into parts, the month name, and the MSGID
// serial taken from the time of day.
#include "address/origin_choice.h"
#include "scan/header_scan.h"
#include "packet/message_date.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "common/program_state.h"
#include "run/program_reset.h"
#include "support/board.h"

namespace {

struct SerialCase {
  std::string time;
  std::string hex;
};

const SerialCase kSerialCases[] = {
    {"00:00:00", "368C1000"},  // 1 January 1999, 00:00
    {"09:05   ", "368C8FBC"},  // blank seconds count as 0
    {"12:34   ", "368CC0B8"},
    {"12:34:56", "368CC0F0"},
    {"23:59:59", "368D617F"},
    {"12:34.56", "368CC0F0"},  // an exported message's time field
    {"99:99:99", "369197C7"},  // the highest serial the field can give
    {" 9: 5: 7", "368C8FC3"},  // a blank before a digit reads as the digit
    {"1X:0Y:5 ", "368C1E15"},  // each part read up to what ends its number
    {"-1:02:03", "368C026B"},  // a sign goes with its number
};

std::string hexOf(int64_t serial) {
  char hex[24];
  std::snprintf(hex, sizeof hex, "%llX", static_cast<unsigned long long>(serial));
  return hex;
}

TEST(BuildMsgidLine, TimeBaseFromTheTimeOfDay) {
  for (const SerialCase& c : kSerialCases) {
    SCOPED_TRACE("time \"" + c.time + "\"");
    EXPECT_EQ(hexOf(timeSerial(c.time)), c.hex);
  }
}

// Each case as the first MSGID of a run on a board without TARSIER.MID.
class FirstMsgid : public ::testing::Test {
 protected:
  std::string firstLine(const std::string& origin, const std::string& date, const std::string& time) {
    ScratchBoard board;
    resetProgramState();
    originAddressText = origin;
    return buildMsgidLine(date, time);
  }
};

TEST_F(FirstMsgid, DatePlaysNoPart) {
  std::string line = firstLine("1:280/1", "12-31-93", "09:05   ");
  EXPECT_EQ(line, "\x01MSGID: 1:280/1 368C8FBC\r");
  EXPECT_EQ(firstLine("1:280/1", "01-01-94", "09:05   "), line);
  EXPECT_EQ(firstLine("1:280/1", "        ", "09:05   "), line);
}

TEST_F(FirstMsgid, OriginTextAsHeldWithItsPoint) {
  EXPECT_EQ(firstLine("2:280/1.3", "05-07-93", "00:00:00"), "\x01MSGID: 2:280/1.3 368C1000\r");
}

// Serials never repeat, within a run (two letters of the same second, an
// earlier time after a later one) nor across runs (a board whose letters
// all carry one time), and the time base leads wherever it is ahead.
TEST(UniqueSerial, NeverGivenTwice) {
  ScratchBoard board;
  resetProgramState();
  const int64_t noon = timeSerial("12:00:00");
  EXPECT_EQ(uniqueSerial(noon), noon);
  EXPECT_EQ(uniqueSerial(noon), noon + 1);          // the same second
  EXPECT_EQ(uniqueSerial(noon - 3600), noon + 2);   // an earlier time
  EXPECT_EQ(uniqueSerial(noon + 60), noon + 60);    // the time base ahead again
  EXPECT_EQ(uniqueSerial(noon + 10000), noon + 10000);  // past the reserved block: a new one
  std::set<int64_t> given = {noon, noon + 1, noon + 2, noon + 60, noon + 10000};

  // Later runs (state reset, TARSIER.MID kept) at the same time of day.
  for (int run = 0; run < 3; ++run) {
    resetProgramState();
    for (int i = 0; i < 5000; ++i) EXPECT_TRUE(given.insert(uniqueSerial(noon)).second) << run << "/" << i;
  }
  EXPECT_EQ(board.readFile("TARSIER.MID").size(), 10u);  // eight hex digits and CR LF
  EXPECT_LE(*given.rbegin(), 0xFFFFFFFFll);
}

TEST(SplitMessageDate, PartsByPosition) {
  resetProgramState();
  messageHeader.date = "05-07-93";
  messageHeader.time = "14:22   ";
  splitMessageDate();
  EXPECT_EQ(messageDate.month, "05");
  EXPECT_EQ(messageDate.day, "07");
  EXPECT_EQ(messageDate.year, "93");
  EXPECT_EQ(messageDate.hour, "14");
  EXPECT_EQ(messageDate.minute, "22");
  EXPECT_EQ(messageDate.second, "  ");
  EXPECT_EQ(messageDate.monthName, "MAY");
}

TEST(SplitMessageDate, EveryMonthName) {
  const char* const kNames[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
  for (int month = 1; month <= 12; ++month) {
    std::string characters = (month < 10 ? "0" : "") + std::to_string(month);
    messageHeader.date = characters + "-01-93";
    splitMessageDate();
    EXPECT_EQ(messageDate.monthName, kNames[month - 1]) << characters;
  }
}

// Month characters that name no month get the same three-letter name in
// every message, never the name left by the message before.
TEST(SplitMessageDate, UnknownMonthGetsItsOwnNameNeverThePreviousOne) {
  resetProgramState();
  messageHeader.time = "12:34:56";
  messageHeader.date = "13-07-93";  // the first message of the run
  splitMessageDate();
  EXPECT_EQ(messageDate.monthName, kUnknownMonthName);
  EXPECT_EQ(kUnknownMonthName.size(), 3u);  // the date string keeps its 19 characters
  for (const char* date : {"13-07-93", "00-07-93", "  -07-93", " 5-07-93", "5--07-93", "1A-07-93"}) {
    SCOPED_TRACE(date);
    messageHeader.date = "12-07-93";
    splitMessageDate();
    ASSERT_EQ(messageDate.monthName, "DEC");
    messageHeader.date = date;
    splitMessageDate();
    EXPECT_EQ(messageDate.monthName, kUnknownMonthName);
    EXPECT_EQ(messageDate.day, std::string(date).substr(3, 2));
  }
}

}  // namespace
