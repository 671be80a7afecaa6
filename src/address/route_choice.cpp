// The routes are read strictly, unlike a caller's destination: a route or
// password that meant another node than it says would send mail the wrong
// way, so each must be a whole address or pattern, or the run stops before
// anything is exported.
#include "address/route_choice.h"

#include "address/board_addresses.h"
#include "address/origin_choice.h"
#include "address/subject_address.h"
#include "common/error_number.h"
#include "common/failure.h"
#include "config/configuration.h"

std::vector<Route> routes;
std::vector<PacketPassword> packetPasswords;
FidoAddress packetAddress;
HexPairs packetHexPairs;
FidoAddress packetOriginAddress;
bool packetRouted = false;

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

bool readCharacter(std::string_view& text, char c) {
  if (text.empty() || text[0] != c) return false;
  text.remove_prefix(1);
  return true;
}

// "*", "Z:*" or "Z:N/*" into the route's scope, zone and net.
bool readPattern(std::string_view text, Route& route) {
  if (text == "*") {
    route.scope = RouteScope::kEverything;
    return true;
  }
  std::optional<uint16_t> zone = takeAddressPart(text);
  if (!zone || !readCharacter(text, ':')) return false;
  route.zone = *zone;
  if (text == "*") {
    route.scope = RouteScope::kZone;
    return true;
  }
  route.scope = RouteScope::kNet;
  std::optional<uint16_t> net = takeAddressPart(text);
  if (!net) return false;
  route.net = *net;
  return text == "/*";
}

// A value's two words: the first, and the rest after the blanks between them.
std::pair<std::string_view, std::string_view> twoWords(std::string_view value) {
  size_t end = 0;
  while (end < value.size() && !isBlank(value[end])) ++end;
  size_t rest = end;
  while (rest < value.size() && isBlank(value[rest])) ++rest;
  return {value.substr(0, end), value.substr(rest)};
}

// A ROUTE line's report shows its value; a PKTPWD line's never does, since
// it holds the password.
struct SettingText {
  std::string keyword;
  std::string value;
  bool secret;
};

[[noreturn]] void notProper(const SettingText& setting, const std::string& problem) {
  badSetting(ErrorNumber::kIllegalFunctionCall, setting.keyword, setting.value, problem, !setting.secret);
}

// The node of a setting: a whole address without a point.
FidoAddress settingNode(const SettingText& setting, std::string_view text, std::string_view what) {
  std::optional<FidoAddress> node = readAddress(text);
  if (!node) notProper(setting, std::string(what) + " is not a node address (zone:net/node)");
  if (node->point != 0) notProper(setting, std::string(what) + " is a point; packets go to its node");
  return *node;
}

Route routeSetting(const SettingText& setting) {
  auto [pattern, target] = twoWords(setting.value);
  Route route;
  if (!readPattern(pattern, route)) notProper(setting, "the pattern is not *, zone:* or zone:net/*");
  route.target = settingNode(setting, target, "the target");
  for (const FidoAddress& own : boardAddresses(settings))
    if (sameNode(own, route.target)) notProper(setting, "the target is this board's own address");
  return route;
}

PacketPassword passwordSetting(const SettingText& setting) {
  auto [node, password] = twoWords(setting.value);
  PacketPassword parsed{settingNode(setting, node, "the node"), std::string(password)};
  if (parsed.password.empty()) notProper(setting, "the password is missing");
  if (parsed.password.size() > kMaxPacketPasswordLength)
    notProper(setting, "the password is longer than 8 characters");
  for (char c : parsed.password)
    if (isBlank(c)) notProper(setting, "the password has a blank in it");
  for (const PacketPassword& earlier : packetPasswords)
    if (sameNode(earlier.node, parsed.node)) notProper(setting, "a second password for " + addressText(parsed.node));
  return parsed;
}

}  // namespace

void checkRouteSettings() {
  routes.clear();
  packetPasswords.clear();
  for (size_t i = 0; i < settings.routes.size(); ++i)
    routes.push_back(routeSetting({"ROUTE" + std::to_string(i + 1), settings.routes[i], false}));
  for (size_t i = 0; i < settings.packetPasswords.size(); ++i)
    packetPasswords.push_back(passwordSetting({"PKTPWD" + std::to_string(i + 1), settings.packetPasswords[i], true}));
}

std::optional<FidoAddress> routeTargetFor(const FidoAddress& destination) {
  for (const Route& route : routes) {
    bool matches = route.scope == RouteScope::kEverything ||
                   (route.zone == destination.zone && (route.scope == RouteScope::kZone || route.net == destination.net));
    if (!matches) continue;
    if (sameNode(route.target, destination)) return std::nullopt;
    return route.target;
  }
  return std::nullopt;
}

std::string packetPasswordFor(const FidoAddress& node) {
  for (const PacketPassword& setting : packetPasswords)
    if (sameNode(setting.node, node)) return setting.password;
  return "";
}

void choosePacketRoute() {
  std::optional<FidoAddress> target = routeTargetFor(destinationAddress);
  packetRouted = target.has_value();
  if (!packetRouted) {
    packetAddress = destinationAddress;
    packetHexPairs = destinationHexPairs;
    packetOriginAddress = originAddress;
    return;
  }
  packetAddress = *target;
  packetHexPairs = hexPairsOf(packetAddress);
  std::string targetText = addressText(packetAddress);
  std::string_view board = settings.address;
  if (zoneValue(targetText) != zoneValue(settings.address))
    if (const std::string* aka = akaForZoneOf(targetText)) board = *aka;
  packetOriginAddress = parseAddress(board).address;
}
