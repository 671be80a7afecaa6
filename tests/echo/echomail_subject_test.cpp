// The subject a conference message goes out with.
#include "echo/echomail_subject.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A caller's reply to a tossed message holds the toss's export mark, which
// stays home; every other subject goes out as the board holds it.
TEST(EchomailSubject, AReplyLosesTheMarkOfTheMessageRepliedTo) {
  const struct {
    const char* board;  // the subject field's 25 columns
    const char* sent;
  } kCases[] = {
      {"(R)Echoes, real board*   ", "(R)Echoes, real board"},      // a reply to a tossed message
      {"(R)Echoes on a real board", "(R)Echoes on a real board"},  // the board cut the mark off
      {"(R)Echoes                ", "(R)Echoes"},                  // a reply to a caller's message
      {"Stars and more*          ", "Stars and more*"},            // the writer's own "*"
      {"(R)*                     ", "(R)"},                        // a reply to one without a subject
      {"(R)                      ", "(R)"},
      {"                         ", ""},
  };
  for (const auto& c : kCases) EXPECT_EQ(echomailSubject(c.board), c.sent) << '"' << c.board << '"';
}

}  // namespace
