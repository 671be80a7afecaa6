// The message's date and time cut into parts and the month name.
#include "scan/header_scan.h"
#include "packet/message_date.h"

#include <gtest/gtest.h>

#include <string>

#include "common/program_state.h"
#include "packet/packet_reset.h"
#include "scan/scan_reset.h"

namespace {

TEST(SplitMessageDate, PartsByPosition) {
  resetScanRecords();
  resetPacketRecords();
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
  resetScanRecords();
  resetPacketRecords();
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
