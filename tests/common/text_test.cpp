// Fitting a text to a fixed-width field.
#include "common/text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checks fitToWidth against a table of cases: short texts gain trailing blanks, long ones lose
// their tail, and width 0 leaves nothing.
TEST(Text, FittingCutsOrFillsWithBlanks) {
  const struct {
    std::string text;
    size_t width;
    std::string fitted;
  } cases[] = {
      {"", 4, "    "},
      {"ab", 4, "ab  "},
      {"abcd", 4, "abcd"},
      {"abcdef", 4, "abcd"},
      {"John Caller", 31, "John Caller                    "},
      {"x", 0, ""},
  };
  for (const auto& c : cases) {
    // A failure inside the shared loop then names its row, such as abcdef/4.
    SCOPED_TRACE(c.text + "/" + std::to_string(c.width));
    EXPECT_EQ(fitToWidth(c.text, c.width), c.fitted);
  }
}

}  // namespace
