// The lines and keys of TARSIER.DUP as both programs read and write them.
#include "history/toss_history.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(TossHistory, ALineWrittenReadsBackAndItsFieldsKeepToTheirBounds) {
  std::string line;
  writeHistoryLine(line, kPostedState, 12, 345, "Jane\tSysop", "MSGID 1:2/3 abc 0123456789abcdef");
  EXPECT_EQ(line, "+\t12\t345\tJane Sysop\tMSGID 1:2/3 abc 0123456789abcdef\n");
  HistoryLine read = parseHistoryLine(std::string_view(line).substr(0, line.size() - 1));
  EXPECT_EQ(read.number, 12);
  EXPECT_EQ(read.record, 345);
  EXPECT_EQ(read.toName, "Jane Sysop");
  EXPECT_EQ(keyMsgid(read.key), "1:2/3 abc");

  writeHistoryLine(line, kPostedState, 9999, 9999999, std::string(80, 'n'), msgidKey(std::string(200, 'm'), ~0ULL));
  EXPECT_LE(line.size(), kMostLineBytes);
  EXPECT_EQ(keyMsgid(parseHistoryLine(line.substr(0, line.size() - 1)).key), std::string(kMostMsgidBytes, 'm'));
  EXPECT_EQ(parseHistoryLine("no tabs here").key, "no tabs here");
}

TEST(TossHistory, TheMsgidOfEachKindOfKey) {
  struct {
    std::string key;
    const char* msgid;
  } const cases[] = {
      {msgidKey("1:234/10 00000001", 0x0123456789abcdefULL), "1:234/10 00000001"},
      {msgidKey("1:234/10\t0001", 1), "1:234/10 0001"},  // stored as a line stores it
      {digestKey(7), ""},
      {"MSGID 1:234/10 00000001", "1:234/10 00000001"},  // an earlier version's
      {"MSGID ", ""},
      {"DIGEST 0123456789abcdef", ""},
      {"something else", ""},
      {areaKey("FIDOTEST", msgidKey("2:5/6 abc", 1)), "2:5/6 abc"},
      {areaKey("FIDOTEST", digestKey(1)), ""},
      {"AREA FIDOTEST", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(keyMsgid(c.key), c.msgid) << c.key;
  EXPECT_EQ(digestKey(0x0123456789abcdefULL), "DIGEST 0123456789abcdef");
}

TEST(TossHistory, AnEchomailsKeyNamesItsAreaAndTheLongestLineKeepsToTheBound) {
  std::string key = areaKey("FIDOTEST", digestKey(0x0123456789abcdefULL));
  EXPECT_EQ(key, "AREA FIDOTEST DIGEST 0123456789abcdef");
  EXPECT_EQ(keyArea(key), "FIDOTEST");
  EXPECT_EQ(keyArea(msgidKey("AREA 1", 1)), "") << "a netmail's MSGID is no area";
  EXPECT_EQ(keyArea(digestKey(1)), "");

  std::string longest = areaKey(std::string(kMostTagBytes, 't'), msgidKey(std::string(kMostMsgidBytes, 'm'), ~0ULL));
  EXPECT_EQ(longest.size(), kMostKeyBytes);
  std::string line;
  writeHistoryLine(line, kPostedState, 9999, 9999999, std::string(kMostToNameBytes, 'n'), longest);
  EXPECT_LE(line.size(), kMostLineBytes);
  HistoryLine read = parseHistoryLine(std::string_view(line).substr(0, line.size() - 1));
  EXPECT_EQ(read.key, longest);
  EXPECT_EQ(keyArea(read.key), std::string(kMostTagBytes, 't'));
}

}  // namespace
