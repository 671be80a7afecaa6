// The lines and keys of TARSIER.DUP as both programs read them, the
// history's bound as the reply's look-up reads it, and a reply's subject.
#include "history/toss_history.h"

#include <gtest/gtest.h>

#include <string>

#include "history/replied_message.h"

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
  };
  for (const auto& c : cases) EXPECT_EQ(keyMsgid(c.key), c.msgid) << c.key;
  EXPECT_EQ(digestKey(0x0123456789abcdefULL), "DIGEST 0123456789abcdef");
}

TEST(ReplySubject, ReOnceAndCutToThePacketsField) {
  struct {
    std::string original;
    std::string reply;
  } const cases[] = {
      {"Hello", "Re: Hello"},
      {"  Hello", "Re: Hello"},
      {"Re: Hello", "Re: Hello"},
      {"RE: Hello", "RE: Hello"},
      {"re:Hello", "re:Hello"},
      {"Reunion", "Re: Reunion"},
      {"", ""},
      {std::string(71, 'x'), "Re: " + std::string(67, 'x')},
  };
  for (const auto& c : cases) EXPECT_EQ(replySubject(c.original), c.reply) << c.original;
  EXPECT_EQ(replySubject(std::string(100, 'y')).size(), kMostPacketSubjectBytes);
}

TEST(TossedMessagesReading, ATornOrOverlongLineAndLinesBeyondTheBoundAreLeftOut) {
  TossedMessages tossed;
  tossed.readLines("+\t1\t3\tJANE\tMSGID a 0123456789abcdef\n+\t2\t5\tJOHN\tMSGID b");
  EXPECT_FALSE(tossed.empty());
  tossed.readLines("+\t2\t5\tJOHN\tMSGID " + std::string(kMostLineBytes, 'b') + "\n");
  EXPECT_TRUE(tossed.empty()) << "a line past its bound";
  tossed.readLines("+\t2\t5\tJOHN\tMSGID b");
  EXPECT_TRUE(tossed.empty()) << "a torn line";
  tossed.readLines("garbage\n+\t0\t5\tJOHN\tMSGID b\n");
  EXPECT_TRUE(tossed.empty()) << "no number, no record";
}

}  // namespace
