#include "address/fido_address.h"

#include <charconv>
#include <tuple>

#include "common/text.h"

namespace {

constexpr uint32_t kLargestPart = 0xFFFF;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool takeChar(std::string_view& text, char c) {
  if (text.empty() || text[0] != c) return false;
  text.remove_prefix(1);
  return true;
}

}  // namespace

std::optional<uint16_t> takeAddressPart(std::string_view& text) {
  size_t length = 0;
  uint32_t value = 0;
  for (; length < text.size() && isDigit(text[length]); ++length) {
    value = value * 10 + static_cast<uint32_t>(text[length] - '0');
    if (value > kLargestPart) return std::nullopt;
  }
  if (length == 0) return std::nullopt;
  text.remove_prefix(length);
  return static_cast<uint16_t>(value);
}

std::optional<FidoAddress> readAddress(std::string_view text) {
  text = trimTrailingBlanks(text);
  auto zone = takeAddressPart(text);
  if (!zone || *zone == 0 || !takeChar(text, ':')) return std::nullopt;
  auto net = takeAddressPart(text);
  if (!net || !takeChar(text, '/')) return std::nullopt;
  auto node = takeAddressPart(text);
  if (!node) return std::nullopt;
  FidoAddress address{*zone, *net, *node, 0};
  if (takeChar(text, '.')) {
    auto point = takeAddressPart(text);
    if (!point) return std::nullopt;
    address.point = *point;
  }
  if (!text.empty()) return std::nullopt;
  return address;
}

std::string addressText(const FidoAddress& address) {
  std::string text;
  text.reserve(23);  // "65535:65535/65535.65535"
  auto appendPart = [&text](uint16_t part) {
    char digits[8];
    text.append(digits, std::to_chars(digits, digits + sizeof digits, part).ptr);
  };
  appendPart(address.zone);
  text += ':';
  appendPart(address.net);
  text += '/';
  appendPart(address.node);
  if (address.point != 0) {
    text += '.';
    appendPart(address.point);
  }
  return text;
}

FidoAddress nodeOf(FidoAddress address) {
  address.point = 0;
  return address;
}

bool sameNode(const FidoAddress& a, const FidoAddress& b) { return nodeOf(a) == nodeOf(b); }

std::pair<HexPair, HexPair> splitHex(uint16_t value) {
  constexpr char kHexDigits[] = "0123456789ABCDEF";
  char digits[4] = {kHexDigits[value >> 12], kHexDigits[(value >> 8) & 0xF], kHexDigits[(value >> 4) & 0xF],
                    kHexDigits[value & 0xF]};
  return {std::string(digits, 2), std::string(digits + 2, 2)};
}

HexPairs hexPairsOf(const FidoAddress& address) {
  HexPairs pairs;
  std::tie(pairs.netHigh, pairs.netLow) = splitHex(address.net);
  std::tie(pairs.nodeHigh, pairs.nodeLow) = splitHex(address.node);
  return pairs;
}
