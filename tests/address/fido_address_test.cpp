// The strict reading of address texts, their one written form, and the
// board's own addresses as both programs see them.
#include "address/fido_address.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "address/board_addresses.h"
#include "address/subject_address.h"
#include "common/error_number.h"
#include "common/failure.h"

namespace {

TEST(FidoAddress, ReadStrictly) {
  struct Case {
    const char* text;
    std::optional<FidoAddress> address;
  };
  const Case cases[] = {
      {"1:234/5", FidoAddress{1, 234, 5, 0}},
      {"2:280/7.3", FidoAddress{2, 280, 7, 3}},
      {"1:234/5   ", FidoAddress{1, 234, 5, 0}},
      {"65535:0/0", FidoAddress{65535, 0, 0, 0}},
      {"1:40000/1", FidoAddress{1, 40000, 1, 0}},
      {"1:2/3.65535", FidoAddress{1, 2, 3, 65535}},
      {"0:234/5", std::nullopt},  // a written address has a zone
      {"65536:1/1", std::nullopt},
      {"1:65536/1", std::nullopt},
      {"1:234", std::nullopt},
      {"1:234/", std::nullopt},
      {"1:234/5.", std::nullopt},
      {"1:234/5x", std::nullopt},
      {"1:234/5@fidonet", std::nullopt},
      {"-1:234/5", std::nullopt},
      {"+1:234/5", std::nullopt},
      {" 1:234/5", std::nullopt},
      {"1:234/5\t", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(readAddress(c.text), c.address) << c.text;
}

TEST(FidoAddress, WrittenForm) {
  EXPECT_EQ(addressText({2, 280, 7, 3}), "2:280/7.3");
  EXPECT_EQ(addressText({1, 234, 5, 0}), "1:234/5");
  EXPECT_EQ(addressText({1, 40000, 65535, 0}), "1:40000/65535");
  EXPECT_EQ(addressText(nodeOf({2, 280, 7, 3})), "2:280/7");
  EXPECT_TRUE(sameNode({2, 280, 7, 3}, {2, 280, 7, 0}));
  EXPECT_FALSE(sameNode({2, 280, 7, 0}, {1, 280, 7, 0}));
  const HexPairs pairs = hexPairsOf({1, 40000, 1, 0});
  EXPECT_EQ(pairs.netHigh + pairs.netLow + pairs.nodeHigh + pairs.nodeLow, "9C400001");
}

// The exporter sends only from addresses it reads into signed 16-bit
// numbers; the strict reading itself goes to 65535.
TEST(FidoAddress, ExporterAddressesWithinItsReach) {
  struct Case {
    const char* text;
    bool exporterAddress;
  };
  const Case cases[] = {
      {"1:234/5", true},      {"32767:32767/32767.32767", true}, {"1:32768/1", false},
      {"1:234/5 ", false},    {"0:234/5", false},                {"1:234/5.32768", false},
      {"1:234/5.x", false},   {"01:0234/05", true},
  };
  for (const Case& c : cases) EXPECT_EQ(isExporterAddress(c.text), c.exporterAddress) << c.text;
}

TEST(BoardAddresses, AddressFirstThenTheAkasThatRead) {
  Settings board;
  board.address = "1:40000/1";
  board.aka[0] = "2:280/1";
  board.aka[1] = "not an address";
  board.aka[3] = "3:3/3.3";
  const std::vector<FidoAddress> own = boardAddresses(board);
  EXPECT_EQ(own, (std::vector<FidoAddress>{{1, 40000, 1, 0}, {2, 280, 1, 0}, {3, 3, 3, 3}}));
  EXPECT_TRUE(isBoardAddress(own, {3, 3, 3, 3}));
  EXPECT_FALSE(isBoardAddress(own, {3, 3, 3, 0}));

  board.address = "1:234";
  try {
    boardAddresses(board);
    ADD_FAILURE() << "no failure";
  } catch (const Failure& failure) {
    EXPECT_EQ(failure.errorNumber, ErrorNumber::kIllegalFunctionCall);
  }
}

}  // namespace
