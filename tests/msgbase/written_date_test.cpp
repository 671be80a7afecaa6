// The date strings other systems write into a packed message, and what the
// board's header shows of each; a string that names no real moment is no
// date, and the fallback stands in for it.
#include "msgbase/written_date.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

struct DateCase {
  const char* dateTime;
  const char* time;  // nullptr: not a date
  const char* date;
};

constexpr DateCase kDateCases[] = {
    {"07 May 93  12:34:56", "12:34:56", "05-07-93"},
    {"31 Dec 99  23:59:59", "23:59:59", "12-31-99"},
    {"01 Jan 00  00:00:00", "00:00:00", "01-01-00"},
    {"29 Feb 00  08:00:00", "08:00:00", "02-29-00"},   // 2000 is a leap year
    {"29 Feb 96  08:00:00", "08:00:00", "02-29-96"},
    {"7 may 93 12:34:56", "12:34:56", "05-07-93"},      // one digit, small letters, one blank
    {"07 MAY 93  12:34:56  ", "12:34:56", "05-07-93"},  // trailing blanks
    {"Fri  7 May 93 12:34", "12:34:00", "05-07-93"},     // SEAdog
    {"Mon 31 Jan 26 09:05", "09:05:00", "01-31-26"},
    {"", nullptr, nullptr},
    {"                   ", nullptr, nullptr},
    {"07 Foo 93  12:34:56", nullptr, nullptr},
    {"32 May 93  12:34:56", nullptr, nullptr},
    {"00 May 93  12:34:56", nullptr, nullptr},
    {"31 Apr 93  12:34:56", nullptr, nullptr},
    {"29 Feb 93  12:34:56", nullptr, nullptr},          // 1993 is not
    {"29 Feb 81  12:34:56", nullptr, nullptr},          // 1981 is not (2081 would not be either)
    {"07 May 93  24:00:00", nullptr, nullptr},
    {"07 May 93  12:60:00", nullptr, nullptr},
    {"07 May 93  12:34:60", nullptr, nullptr},
    {"07 May 1993  12:34:56", nullptr, nullptr},        // four-digit year
    {"07 May 93", nullptr, nullptr},
    {"07 May 93  12", nullptr, nullptr},
    {"07 May 93  12:3", nullptr, nullptr},
    {"07 May 93  12:34:56:00", nullptr, nullptr},
    {"07 May 93  12:34:5x", nullptr, nullptr},
    {"Fry  7 May 93 12:34", nullptr, nullptr},
    {"-7 May 93  12:34:56", nullptr, nullptr},
    {"07 May 93  12:34:56 extra", nullptr, nullptr},
    {"1993-05-07 12:34:56", nullptr, nullptr},
};

TEST(WrittenDate, ReadsEachFormAndRefusesWhatNamesNoMoment) {
  for (const DateCase& c : kDateCases) {
    std::optional<PostingTime> when = writtenPostingTime(c.dateTime);
    if (c.time == nullptr) {
      EXPECT_FALSE(when) << '"' << c.dateTime << "\" read as " << when->time << " " << when->date;
      continue;
    }
    ASSERT_TRUE(when) << '"' << c.dateTime << '"';
    EXPECT_EQ(when->time, c.time) << c.dateTime;
    EXPECT_EQ(when->date, c.date) << c.dateTime;
  }
}

TEST(WrittenDate, ANulEndsTheStringAndAnUnreadableOneGivesTheFallback) {
  std::string withNul("07 May 93  12:34:56\0garbage", 27);
  ASSERT_TRUE(writtenPostingTime(withNul));
  EXPECT_EQ(writtenPostingTime(withNul)->date, "05-07-93");
  PostingTime fallback{"18:00:00", "12-23-26"};
  PostingTime got = writtenPostingTime("not a date", fallback);
  EXPECT_EQ(got.time, fallback.time);
  EXPECT_EQ(got.date, fallback.date);
  EXPECT_EQ(writtenPostingTime("07 May 93  12:34:56", fallback).time, "12:34:56");
}

}  // namespace
