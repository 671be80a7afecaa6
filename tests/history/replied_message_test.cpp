// A reply's subject, and the history's lines as the reply's look-up reads
// them. The look-up against a message base is tested with both programs on
// one board (interop/toss_then_export_test.cpp).
#include "history/replied_message.h"

#include <gtest/gtest.h>

#include <string>

#include "history/toss_history.h"

namespace {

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
