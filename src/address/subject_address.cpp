// The address parser is a forgiving character scan: it never rejects a text
// for odd characters. Only a missing ":" (in zoneText) and a field outside
// 16 bits fail.
#include "address/subject_address.h"

#include <tuple>

#include "common/error_number.h"
#include "common/failure.h"
#include "common/number.h"

FidoAddress originAddress;
FidoAddress destinationAddress;
HexPairs destinationHexPairs;

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The run of digits from pos plus the one character that ended it (none at
// the end of the text); pos is left on the character after that one.
std::string_view digitField(std::string_view text, size_t& pos) {
  const size_t start = pos;
  while (pos < text.size() && isDigit(text[pos])) ++pos;
  if (pos < text.size()) ++pos;
  return text.substr(start, pos - start);
}

char lastOf(std::string_view field) { return field.empty() ? '\0' : field.back(); }

// Reads one number of one or more digits at pos; false when there is none.
// outOfRange is set when it does not fit into 16 bits.
bool readNumber(std::string_view text, size_t& pos, long& value, bool& outOfRange) {
  size_t start = pos;
  value = 0;
  for (; pos < text.size() && isDigit(text[pos]); ++pos) {
    value = value * 10 + (text[pos] - '0');
    if (value > 32767) {
      outOfRange = true;
      value = 32768;
    }
  }
  return pos > start;
}

bool readSeparator(std::string_view text, size_t& pos, char separator) {
  if (pos >= text.size() || text[pos] != separator) return false;
  ++pos;
  return true;
}

// zone:net/node[.point] in digits, whatever the numbers' size.
bool hasAddressForm(std::string_view text, bool& outOfRange) {
  size_t pos = 0;
  long zone = 0, number = 0;
  if (!readNumber(text, pos, zone, outOfRange) || zone < 1 || !readSeparator(text, pos, ':')) return false;
  if (!readNumber(text, pos, number, outOfRange) || !readSeparator(text, pos, '/') ||
      !readNumber(text, pos, number, outOfRange))
    return false;
  if (pos < text.size() && (!readSeparator(text, pos, '.') || !readNumber(text, pos, number, outOfRange))) return false;
  return pos == text.size();
}

// The characters before the first ":". Fails with 5 when there is none.
std::string_view zoneOf(std::string_view addressText) {
  size_t colon = addressText.find(':');
  if (colon == std::string_view::npos) fail(ErrorNumber::kIllegalFunctionCall, "address without ':'");
  return addressText.substr(0, colon);
}

// The length of the subject's first word: up to a blank, an "@domain" or
// the export mark.
size_t addressLength(std::string_view subject) {
  size_t length = 0;
  while (length < subject.size() && subject[length] != ' ' && subject[length] != '@' && subject[length] != '*')
    ++length;
  return length;
}

}  // namespace

bool isExporterAddress(std::string_view text) {
  constexpr uint16_t kLargestNumber = 32767;
  std::optional<FidoAddress> address = readAddress(text);
  return address && text.back() != ' ' && address->zone <= kLargestNumber && address->net <= kLargestNumber &&
         address->node <= kLargestNumber && address->point <= kLargestNumber;
}

std::string destinationOf(std::string_view subject) {
  // A reply keeps the subject of the message replied to, export mark "*"
  // included, so the address ends at a blank, an "@domain" or that mark.
  std::string_view address = subject.substr(0, addressLength(subject));
  bool outOfRange = false;
  if (!hasAddressForm(address, outOfRange))
    fail(ErrorNumber::kIllegalFunctionCall, "destination \"" + std::string(subject) + "\" is not an address");
  if (outOfRange) fail(ErrorNumber::kOverflow, "destination \"" + std::string(subject) + "\" out of range");
  return std::string(address);
}

std::string zoneText(std::string_view addressText) { return std::string(zoneOf(addressText)); }

double zoneValue(std::string_view addressText) { return numberValue(zoneOf(addressText)); }

ParsedAddress parseAddress(std::string_view addressText) {
  size_t colon = addressText.find(':');
  // Without a colon the zone scan would run on past the end of the text
  // until the character position leaves 16 bits.
  if (colon == std::string_view::npos) fail(ErrorNumber::kOverflow, "address without ':'");
  ParsedAddress parsed;
  FidoAddress& address = parsed.address;
  address.zone = numberFromText(addressText.substr(0, colon + 1));
  size_t pos = colon + 1;
  address.net = numberFromText(digitField(addressText, pos));
  std::string_view nodeField = digitField(addressText, pos);
  address.node = numberFromText(nodeField);
  if (lastOf(nodeField) == '.') address.point = numberFromText(digitField(addressText, pos));
  parsed.hexPairs = hexPairsOf(address);
  return parsed;
}
