// The journals' check is CRC-32 whatever path computes it: compared with
// the CRC computed bit by bit, at every length around the folding's 64- and
// 16-byte steps and at every alignment.
#include "common/check.h"

#include <gtest/gtest.h>

#include <string>

namespace {

uint32_t crcBitByBit(std::string_view bytes) {
  uint32_t crc = ~0u;
  for (unsigned char byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

TEST(CheckOf, IsCrc32) {
  EXPECT_EQ(checkOf(""), 0u);
  EXPECT_EQ(checkOf("123456789"), 0xCBF43926u);
  std::string bytes;
  for (size_t i = 0; i < 1200; ++i) bytes += static_cast<char>((i * 7919 + i / 13) & 0xFF);
  for (size_t start = 0; start < 16; ++start)
    for (size_t length = 0; start + length <= 600; ++length) {
      std::string_view piece = std::string_view(bytes).substr(start, length);
      ASSERT_EQ(checkOf(piece), crcBitByBit(piece)) << "bytes " << start << " to " << start + length;
    }
  EXPECT_EQ(checkOf(bytes), crcBitByBit(bytes));
  EXPECT_EQ(checkOf(std::string(70000, '\xFF')), crcBitByBit(std::string(70000, '\xFF')));
}

}  // namespace
