// The exporter's forgiving reading of address texts into FidoAddress numbers
// and the hex pairs of packet names.
#include "address/subject_address.h"

#include <gtest/gtest.h>

#include <string>

#include "common/error_number.h"
#include "common/failure.h"

namespace {

// A destination address field as the header stores it: 25 characters.
std::string asStored(const std::string& address) {
  std::string field = address;
  field.resize(25, ' ');
  return field;
}

std::string pairsInNameOrder(const HexPairs& pairs) {
  return pairs.netHigh + pairs.netLow + pairs.nodeHigh + pairs.nodeLow;
}

struct ParseCase {
  std::string text;
  int zone, net, node, point;
  std::string pairs;  // netHigh netLow nodeHigh nodeLow
};

const ParseCase kParseCases[] = {
    {"1:234/56", 1, 234, 56, 0, "00EA0038"},
    {"2:280/1.7", 2, 280, 1, 7, "01180001"},
    {asStored("1:234/56"), 1, 234, 56, 0, "00EA0038"},
    {asStored("2:280/1.7"), 2, 280, 1, 7, "01180001"},
    {"1:234/56@fidonet", 1, 234, 56, 0, "00EA0038"},
    {"1:234/56.7@fidonet", 1, 234, 56, 7, "00EA0038"},
    {"1:234/56 John", 1, 234, 56, 0, "00EA0038"},
    {"1:234/56/7", 1, 234, 56, 0, "00EA0038"},    // only "." leads on to a point
    {"1:234/56 7", 1, 234, 56, 0, "00EA0038"},
    {"1:234/56@7", 1, 234, 56, 0, "00EA0038"},
    {"1:234/56.7.8", 1, 234, 56, 7, "00EA0038"},
    {"1:234", 1, 234, 0, 0, "00EA0000"},
    {"1:", 1, 0, 0, 0, "00000000"},
    {"1:234.56", 1, 234, 56, 0, "00EA0038"},      // "." ends the net as "/" would
    {"1: 234/56", 1, 0, 234, 0, "000000EA"},      // the blank ends the net at once
    {"  1:234/56", 1, 234, 56, 0, "00EA0038"},
    {"1 2:3/4", 12, 3, 4, 0, "00030004"},
    {"Z1:234/56", 0, 234, 56, 0, "00EA0038"},
    {":234/56", 0, 234, 56, 0, "00EA0038"},
    {"2:3:4/5", 2, 3, 4, 0, "00030004"},          // the second colon ends the net
    {"-3:1/1", -3, 1, 1, 0, "00010001"},
    {"2.5:1/1", 2, 1, 1, 0, "00010001"},          // the zone rounds half to even
    {"1:32767/32767", 1, 32767, 32767, 0, "7FFF7FFF"},
    {"1:0/0", 1, 0, 0, 0, "00000000"},
    {"1:010/08.09", 1, 10, 8, 9, "000A0008"},     // leading zeros are decimal
    {"1:23E4/5", 1, 23, 4, 0, "00170004"},        // the letter ends the net: no exponent
    {"1:x/y.z", 1, 0, 0, 0, "00000000"},
};

TEST(ParseAddress, NumbersAndHexPairs) {
  for (const ParseCase& c : kParseCases) {
    SCOPED_TRACE("address \"" + c.text + "\"");
    ParsedAddress parsed = parseAddress(c.text);
    // A zone read as the board's signed integer keeps its 16 bits.
    EXPECT_EQ(static_cast<int16_t>(parsed.address.zone), c.zone);
    EXPECT_EQ(parsed.address.net, c.net);
    EXPECT_EQ(parsed.address.node, c.node);
    EXPECT_EQ(parsed.address.point, c.point);
    EXPECT_EQ(pairsInNameOrder(parsed.hexPairs), c.pairs);
  }
}

TEST(ParseAddress, FieldOutsideSixteenBitsIsOverflow) {
  const char* const kOverflowing[] = {"1:32768/1", "1:1/99999", "1:1/1.40000", "40000:1/1", "no colon at all"};
  for (const char* text : kOverflowing) {
    SCOPED_TRACE(text);
    try {
      parseAddress(text);
      ADD_FAILURE() << "parsed";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.errorNumber, ErrorNumber::kOverflow);
    }
  }
}

TEST(SplitHex, FourDigitsCutIntoHighAndLowPairs) {
  struct Case {
    int16_t value;
    const char* high;
    const char* low;
  };
  const Case kCases[] = {
      {0, "00", "00"},     {2, "00", "02"},      {0xEA, "00", "EA"},     {280, "01", "18"},
      {0xABC, "0A", "BC"}, {4096, "10", "00"},   {32767, "7F", "FF"},    {-1, "FF", "FF"},
      {-32768, "80", "00"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.value);
    auto [high, low] = splitHex(c.value);
    EXPECT_EQ(high, c.high);
    EXPECT_EQ(low, c.low);
  }
}

TEST(ZoneText, CharactersBeforeTheFirstColon) {
  EXPECT_EQ(zoneText("1:234/56"), "1");
  EXPECT_EQ(zoneText(" 02:3/4"), " 02");
  EXPECT_EQ(zoneText("2:3:4/5"), "2");
  EXPECT_EQ(zoneText(":234/56"), "");
  EXPECT_DOUBLE_EQ(zoneValue(" 01:3/4"), 1.0);
  EXPECT_DOUBLE_EQ(zoneValue("1.5:3/4"), 1.5);  // not rounded
}

TEST(ZoneText, TextWithoutColonIsIllegalFunctionCall) {
  for (const char* text : {"", "1/234", "1-234/56"}) {
    SCOPED_TRACE(text);
    try {
      zoneText(text);
      ADD_FAILURE() << "no failure";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.errorNumber, ErrorNumber::kIllegalFunctionCall);
    }
    try {
      zoneValue(text);
      ADD_FAILURE() << "no failure";
    } catch (const Failure& failure) {
      EXPECT_EQ(failure.errorNumber, ErrorNumber::kIllegalFunctionCall);
    }
  }
}

}  // namespace
