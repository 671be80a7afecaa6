#include "toss/netmail_address.h"

#include <optional>
#include <string_view>
#include <utility>

namespace {

// The two addresses of an INTL line: "dz:dn/dd oz:on/od".
std::optional<std::pair<FidoAddress, FidoAddress>> intlAddresses(std::string_view intl) {
  size_t blank = intl.find(' ');
  if (blank == std::string_view::npos) return std::nullopt;
  size_t second = intl.find_first_not_of(' ', blank);
  if (second == std::string_view::npos) return std::nullopt;
  auto destination = readAddress(intl.substr(0, blank));
  auto origin = readAddress(intl.substr(second));
  if (!destination || !origin || destination->point || origin->point) return std::nullopt;
  return std::pair{*destination, *origin};
}

uint16_t pointOf(std::string_view line) {
  std::optional<uint16_t> point = takeAddressPart(line);
  return point ? *point : 0;
}

}  // namespace

NetmailAddresses netmailAddresses(const PackedRoute& route, const NetmailControl& control, uint16_t mainZone) {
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
