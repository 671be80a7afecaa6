// The MSGID serials: their time base from the time of day, and their store
// in TARSIER.MID, which keeps them unique across runs.
#include "packet/msgid_serials.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

#include "common/program_state.h"
#include "packet/packet_reset.h"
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

TEST(TimeSerial, TimeBaseFromTheTimeOfDay) {
  for (const SerialCase& c : kSerialCases) {
    SCOPED_TRACE("time \"" + c.time + "\"");
    EXPECT_EQ(hexOf(timeSerial(c.time)), c.hex);
  }
}

// Serials never repeat, within a run (two letters of the same second, an
// earlier time after a later one) nor across runs (a board whose letters
// all carry one time), and the time base leads wherever it is ahead.
TEST(UniqueSerial, NeverGivenTwice) {
  ScratchBoard board;
  resetRunRecords();
  resetPacketRecords();
  const int64_t noon = timeSerial("12:00:00");
  EXPECT_EQ(uniqueSerial(noon), noon);
  EXPECT_EQ(uniqueSerial(noon), noon + 1);          // the same second
  EXPECT_EQ(uniqueSerial(noon - 3600), noon + 2);   // an earlier time
  EXPECT_EQ(uniqueSerial(noon + 60), noon + 60);    // the time base ahead again
  EXPECT_EQ(uniqueSerial(noon + 10000), noon + 10000);  // past the reserved block: a new one
  std::set<int64_t> given = {noon, noon + 1, noon + 2, noon + 60, noon + 10000};

  // Later runs (state reset, TARSIER.MID kept) at the same time of day.
  for (int run = 0; run < 3; ++run) {
    resetRunRecords();
    resetPacketRecords();
    for (int i = 0; i < 5000; ++i) EXPECT_TRUE(given.insert(uniqueSerial(noon)).second) << run << "/" << i;
  }
  const std::string store = board.readFile(std::string(kMsgidSerialFileName));
  ASSERT_EQ(store.size(), 10u);  // eight hex digits and CR LF
  EXPECT_EQ(store.substr(8), "\r\n");
  EXPECT_LE(*given.rbegin(), 0xFFFFFFFFll);
}

}  // namespace
