// Reading numbers out of texts the way the board's BASIC does, and the
// 16-bit sums that fail with overflow instead of wrapping.
#include "common/number.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <optional>
#include <string>

#include "common/error_number.h"
#include "common/failure.h"
#include "support/checks.h"

namespace {

using namespace std::string_literals;

struct NumberCase {
  std::string text;
  double value;                      // numberValue
  std::optional<int16_t> whole;      // numberFromText; nullopt: fails with 6
};

const NumberCase kNumberCases[] = {
    // Plain decimals, signs, fractions.
    {"12", 12, 12},
    {"+12", 12, 12},
    {"-12", -12, -12},
    {"0", 0, 0},
    {"007", 7, 7},
    {"1.25", 1.25, 1},
    {".5", 0.5, 0},
    {"5.", 5, 5},
    {"-.75", -0.75, -1},
    // Exponents: E or D, either case, optional sign; an exponent without
    // digits is no exponent.
    {"1E2", 100, 100},
    {"1e2", 100, 100},
    {"1D2", 100, 100},
    {"1d2", 100, 100},
    {"25E-1", 2.5, 2},
    {"1D+3", 1000, 1000},
    {"1.5E", 1.5, 2},
    {"1E+", 1, 1},
    {"3E2X", 300, 300},
    // Hexadecimal and octal after the ampersand.
    {"&H1F", 31, 31},
    {"&h1f", 31, 31},
    {"&HaB", 171, 171},
    {"&H7FFF", 32767, 32767},
    {"&H8000", 32768, std::nullopt},
    {"&O17", 15, 15},
    {"&o17", 15, 15},
    {"&17", 15, 15},
    {"&18", 1, 1},      // 8 is no octal digit
    {"&O9", 0, 0},
    {"&H", 0, 0},
    {"&", 0, 0},
    {"&HFG", 15, 15},
    {"&H1 F", 1, 1},    // blanks are passed over in decimal numbers only
    {"  &H10", 16, 16},
    // Leading blanks, tabs and line feeds are skipped.
    {"   42", 42, 42},
    {"\t\n 42", 42, 42},
    // Inside a decimal number blanks, tabs, line feeds and carriage returns
    // are passed over wherever they stand.
    {"1 2", 12, 12},
    {"1\t2\n3\r4", 1234, 1234},
    {"- 5", -5, -5},
    {"1 . 5", 1.5, 2},
    {"1 E 2", 100, 100},
    {"1E- 2", 0.01, 0},
    {"2 5 \r", 25, 25},
    {"-\r5", -5, -5},
    {" 3  ", 3, 3},                      // a record count as stored
    // Checkpoint fields as the board stores them: blanks, digits, blanks.
    {" 32767 ", 32767, 32767},
    {" 32768 ", 32768, std::nullopt},
    {"  123456789 ", 123456789, std::nullopt},
    {" 1234567890", 1234567890, std::nullopt},
    {" 0017 ", 17, 17},
    {" 17 8", 178, 178},
    {" 17 .", 17, 17},
    {"3 2 7 6 8", 32768, std::nullopt},
    {"- 3 2 7 6 8", -32768, -32768},
    {"-0 ", 0, 0},
    // A carriage return is not skipped in front of the number.
    {"\r12", 0, 0},
    {" \r12", 0, 0},
    // Reading stops at the first character that cannot continue the number.
    {"12abc", 12, 12},
    {"12-3", 12, 12},
    {"1.2.3", 1.2, 1},
    {"1,000", 1, 1},
    {"3:14/15", 3, 3},
    {"12\0" "3"s, 12, 12},
    // No number at all gives 0.
    {"", 0, 0},
    {"   ", 0, 0},
    {"abc", 0, 0},
    {"-", 0, 0},
    {".", 0, 0},
    {"--5", 0, 0},
    {"E5", 0, 0},
    {"-&H10", 0, 0},
    // Rounding: nearest, an exact half to the even neighbour.
    {"2.5", 2.5, 2},
    {"3.5", 3.5, 4},
    {"-2.5", -2.5, -2},
    {"-3.5", -3.5, -4},
    {"0.5", 0.5, 0},
    {"1.5", 1.5, 2},
    {"2.4999", 2.4999, 2},
    {"2.5001", 2.5001, 3},
    // The 16-bit range.
    {"32767", 32767, 32767},
    {"32767.4", 32767.4, 32767},
    {"32767.5", 32767.5, std::nullopt},  // rounds to 32768
    {"32768", 32768, std::nullopt},
    {"-32768", -32768, -32768},
    {"-32768.5", -32768.5, -32768},      // the even neighbour is in range
    {"-32769", -32769, std::nullopt},
    {"1E5", 100000, std::nullopt},
    {"1D400", HUGE_VAL, std::nullopt},
    {"123456789012345678901234567890", 123456789012345678901234567890.0, std::nullopt},
};


TEST(Number, ValueAndWholeNumberOfEveryForm) {
  for (const NumberCase& c : kNumberCases) {
    SCOPED_TRACE(shown(c.text));
    EXPECT_DOUBLE_EQ(numberValue(c.text), c.value);
    if (c.whole) {
      EXPECT_EQ(numberFromText(c.text), *c.whole);
    } else {
      try {
        numberFromText(c.text);
        ADD_FAILURE() << "no overflow";
      } catch (const Failure& failure) {
        EXPECT_EQ(failure.errorNumber, ErrorNumber::kOverflow);
      }
    }
  }
}

// Whole numbers of every length, with and without a sign, read to exactly the
// double strtod makes of them, the sign of a negative zero included.
TEST(Number, WholeNumbersExactAtEveryLength) {
  for (std::string digits = "9"; digits.size() <= 20; digits += digits.size() % 2 ? '0' : '7') {
    for (const std::string& text : {digits, "-" + digits, "+" + digits, " 0" + digits + "x"}) {
      SCOPED_TRACE(shown(text));
      double value = numberValue(text);
      EXPECT_EQ(value, std::strtod(text.c_str(), nullptr));
    }
    // The same digits with blanks between and after them, as fields are stored.
    std::string spread = "- ";
    for (char digit : digits) spread += std::string(1, digit) + " \t";
    SCOPED_TRACE(shown(spread));
    EXPECT_EQ(numberValue(spread), std::strtod(("-" + digits).c_str(), nullptr));
  }
  EXPECT_TRUE(std::signbit(numberValue("-0")));
  EXPECT_TRUE(std::signbit(numberValue("-000")));
  EXPECT_FALSE(std::signbit(numberValue("+0")));
}

TEST(Number, SixteenBitSumsFailInsteadOfWrapping) {
  EXPECT_EQ(add16(32766, 1), 32767);
  EXPECT_EQ(add16(-32767, -1), -32768);
  EXPECT_EQ(sub16(-32767, 1), -32768);
  EXPECT_EQ(sub16(-1, -32768), 32767);
  EXPECT_EQ(failureOf([] { add16(32767, 1); }), ErrorNumber::kOverflow);
  EXPECT_EQ(failureOf([] { add16(-32768, -1); }), ErrorNumber::kOverflow);
  EXPECT_EQ(failureOf([] { sub16(-32768, 1); }), ErrorNumber::kOverflow);
  EXPECT_EQ(failureOf([] { sub16(0, -32768); }), ErrorNumber::kOverflow);
  EXPECT_EQ(failureOf([] { toInt16(std::nan("")); }), ErrorNumber::kOverflow);
}

}  // namespace
