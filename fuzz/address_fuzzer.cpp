// Fuzzes the address texts: the exporter's forgiving zoneText, zoneValue and
// parseAddress, the strict readAddress, splitHex and the origin choice
// among the AKAs. The input is split at line feeds into a
// destination address field and up to nine AKA settings; its first two bytes
// are also a value for splitHex.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "address/fido_address.h"
#include "address/origin_choice.h"
#include "address/subject_address.h"
#include "common/error_number.h"
#include "common/failure.h"
#include "common/program_state.h"
#include "config/configuration.h"
#include "scan/header_scan.h"
#include "fuzz_support.h"

namespace {

bool isHexPair(const HexPair& pair) {
  if (pair.size() != 2) return false;
  for (char c : pair)
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

std::string fourHexDigits(int16_t value) {
  char digits[8];
  std::snprintf(digits, sizeof digits, "%04X", static_cast<unsigned>(static_cast<uint16_t>(value)));
  return digits;
}

void checkSplitHex(int16_t value) {
  auto [high, low] = splitHex(value);
  FUZZ_CHECK(isHexPair(high) && isHexPair(low), "splitHex gives two upper-case hex pairs");
  FUZZ_CHECK(high + low == fourHexDigits(value), "the pairs are the value's four hex digits");
}

void checkAddress(std::string_view text) {
  bool hasColon = text.find(':') != std::string_view::npos;
  try {
    std::string zone = zoneText(text);
    FUZZ_CHECK(hasColon, "zoneText fails without a colon");
    FUZZ_CHECK(zone == text.substr(0, text.find(':')), "zoneText is the text before the first colon");
    zoneValue(text);
  } catch (const Failure& failure) {
    FUZZ_CHECK(!hasColon && failure.errorNumber == ErrorNumber::kIllegalFunctionCall,
               "zoneText fails only without a colon, with 5");
  }
  try {
    ParsedAddress parsed = parseAddress(text);
    FUZZ_CHECK(hasColon, "an address without a colon does not parse");
    const FidoAddress& address = parsed.address;
    FUZZ_CHECK(address.net <= 32767 && address.node <= 32767 && address.point <= 32767,
               "net, node and point are digits within a signed 16-bit number");
    auto [netHigh, netLow] = splitHex(address.net);
    auto [nodeHigh, nodeLow] = splitHex(address.node);
    const HexPairs& pairs = parsed.hexPairs;
    FUZZ_CHECK(pairs.netHigh == netHigh && pairs.netLow == netLow && pairs.nodeHigh == nodeHigh &&
                   pairs.nodeLow == nodeLow,
               "the hex pairs are those of net and node");
  } catch (const Failure& failure) {
    FUZZ_CHECK(failure.errorNumber == ErrorNumber::kOverflow, "parseAddress fails only with overflow");
  }
}

// The strict reading takes back what the one written form gives.
void checkStrictReading(std::string_view text) {
  std::optional<FidoAddress> address = readAddress(text);
  if (!address) return;
  FUZZ_CHECK(address->zone != 0, "a written address has a zone");
  FUZZ_CHECK(readAddress(addressText(*address)) == address, "the written form reads back as the same address");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  if (size >= 2) checkSplitHex(static_cast<int16_t>(data[0] | data[1] << 8));

  std::vector<std::string> parts;
  for (size_t start = 0; parts.size() < 10;) {
    size_t end = input.find('\n', start);
    parts.emplace_back(input.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  for (const std::string& part : parts) {
    checkAddress(part);
    checkStrictReading(part);
  }

  // The origin choice: the first part as the destination address field, the
  // others as AKA1 to AKA9.
  freshRun();
  messageHeader.subject = parts[0];
  for (size_t i = 1; i < parts.size(); ++i) settings.aka[i - 1] = parts[i];
  settings.address = "1:234/5";
  originAddressText = settings.address;
  try {
    chooseOriginAddress();
    bool isAka = originAddressText == settings.address;
    for (const std::string& aka : settings.aka) isAka = isAka || originAddressText == aka;
    FUZZ_CHECK(isAka, "the origin is the main address or one of the AKAs");
  } catch (const Failure& failure) {
    FUZZ_CHECK(failure.errorNumber == ErrorNumber::kIllegalFunctionCall, "the origin choice fails only with 5");
  }
  return 0;
}
