#include "toss/netmail_address.h"

#include <charconv>

#include <charconv>

#include "common/error_number.h"
#include "common/failure.h"
#include "common/program_state.h"
#include "config/configuration.h"
#include "common/text.h"

namespace {

// A number 0..65535 at the start of text, its digits consumed.
std::optional<int> takeNumber(std::string_view& text) {
  int value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end == text.data() || value < 0 || value > 65535 || text[0] == '-' || text[0] == '+')
    return std::nullopt;
  text.remove_prefix(static_cast<size_t>(end - text.data()));
  return value;
}

bool takeChar(std::string_view& text, char c) {
  if (text.empty() || text[0] != c) return false;
  text.remove_prefix(1);
  return true;
}

// The two addresses of an INTL line: "dz:dn/dd oz:on/od".
std::optional<std::pair<NodeAddress, NodeAddress>> intlAddresses(std::string_view intl) {
  size_t blank = intl.find(' ');
  if (blank == std::string_view::npos) return std::nullopt;
  size_t second = intl.find_first_not_of(' ', blank);
  if (second == std::string_view::npos) return std::nullopt;
  auto destination = readNodeAddress(intl.substr(0, blank));
  auto origin = readNodeAddress(intl.substr(second));
  if (!destination || !origin || destination->point || origin->point) return std::nullopt;
  return std::pair{*destination, *origin};
}

int pointOf(std::string_view line) {
  std::string_view text = line;
  auto point = takeNumber(text);
  return point ? *point : 0;
}

}  // namespace

std::string addressText(const NodeAddress& a) {
  char text[48];
  char* end = text + sizeof text;
  char* at = std::to_chars(text, end, a.zone).ptr;
  *at++ = ':';
  at = std::to_chars(at, end, a.net).ptr;
  *at++ = '/';
  at = std::to_chars(at, end, a.node).ptr;
  if (a.point != 0) {
    *at++ = '.';
    at = std::to_chars(at, end, a.point).ptr;
  }
  return std::string(text, at);
}

std::optional<NodeAddress> readNodeAddress(std::string_view text) {
  text = trimTrailingBlanks(text);
  NodeAddress address;
  auto zone = takeNumber(text);
  if (!zone || !takeChar(text, ':')) return std::nullopt;
  auto net = takeNumber(text);
  if (!net || !takeChar(text, '/')) return std::nullopt;
  auto node = takeNumber(text);
  if (!node) return std::nullopt;
  address = {*zone, *net, *node, 0};
  if (takeChar(text, '.')) {
    auto point = takeNumber(text);
    if (!point) return std::nullopt;
    address.point = *point;
  }
  if (!text.empty()) return std::nullopt;
  return address;
}

NetmailAddresses netmailAddresses(const PackedRoute& route, const NetmailControl& control, int mainZone) {
  NetmailAddresses result;
  result.destination = {route.destZone, route.destNet, route.destNode, 0};
  result.sender = {route.origZone, route.origNet, route.origNode, 0};
  if (auto intl = intlAddresses(control.intl)) {
    result.destination = intl->first;
    result.sender = intl->second;
  }
  if (result.destination.zone == 0) result.destination.zone = mainZone;
  if (result.sender.zone == 0) result.sender.zone = result.destination.zone;
  result.destination.point = pointOf(control.topt);
  result.sender.point = pointOf(control.fmpt);
  return result;
}

std::vector<NodeAddress> boardAddresses() {
  std::vector<NodeAddress> addresses;
  auto main = readNodeAddress(settings.address);
  if (!main) fail(ErrorNumber::kIllegalFunctionCall, "ADDRESS \"" + settings.address + "\" is not a FidoNet address");
  addresses.push_back(*main);
  for (const std::string& aka : settings.aka)
    if (auto address = readNodeAddress(aka)) addresses.push_back(*address);
  return addresses;
}
