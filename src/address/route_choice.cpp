// The routes are read strictly, unlike a caller's destination: a route or
// password that meant another node than it says would send mail the wrong
// way, so each must be a whole address or pattern, or the run stops before
// anything is exported.
#include "address/route_choice.h"

#include "address/origin_choice.h"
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

constexpr int32_t kLargestNumber = 32767;

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Reads the digits at pos into number (0 to 32767); false when there are
// none or they are too many.
bool readNumber(std::string_view text, size_t& pos, int16_t& number) {
  size_t start = pos;
  int32_t value = 0;
  while (pos < text.size() && isDigit(text[pos])) {
    value = value * 10 + (text[pos++] - '0');
    if (value > kLargestNumber) return false;
  }
  number = static_cast<int16_t>(value);
  return pos > start;
}

bool readCharacter(std::string_view text, size_t& pos, char c) {
  if (pos >= text.size() || text[pos] != c) return false;
  ++pos;
  return true;
}

// zone:net/node or zone:net/node.point, nothing before or after.
std::optional<FidoAddress> strictAddress(std::string_view text) {
  if (!isFullAddress(text)) return std::nullopt;
  return parseAddress(text).address;
}

// "*", "Z:*" or "Z:N/*" into the route's scope, zone and net.
bool readPattern(std::string_view text, Route& route) {
  size_t pos = 0;
  if (text == "*") {
    route.scope = RouteScope::kEverything;
    return true;
  }
  if (!readNumber(text, pos, route.zone) || !readCharacter(text, pos, ':')) return false;
  if (text.substr(pos) == "*") {
    route.scope = RouteScope::kZone;
    return true;
  }
  route.scope = RouteScope::kNet;
  return readNumber(text, pos, route.net) && text.substr(pos) == "/*";
}

// A value's two words: the first, and the rest after the blanks between them.
std::pair<std::string_view, std::string_view> twoWords(std::string_view value) {
  size_t end = 0;
  while (end < value.size() && !isBlank(value[end])) ++end;
  size_t rest = end;
  while (rest < value.size() && isBlank(value[rest])) ++rest;
  return {value.substr(0, end), value.substr(rest)};
}

bool sameNode(const FidoAddress& a, const FidoAddress& b) {
  return a.zone == b.zone && a.net == b.net && a.node == b.node;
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

// The board's own addresses that read as addresses; the others are left to
// the places that use them.
std::vector<FidoAddress> ownAddresses() {
  std::vector<FidoAddress> own;
  if (auto address = strictAddress(settings.address)) own.push_back(*address);
  for (const std::string& aka : settings.aka)
    if (auto address = strictAddress(aka)) own.push_back(*address);
  return own;
}

// The node of a setting: a whole address without a point.
FidoAddress settingNode(const SettingText& setting, std::string_view text, std::string_view what) {
  std::optional<FidoAddress> node = strictAddress(text);
  if (!node) notProper(setting, std::string(what) + " is not a node address (zone:net/node)");
  if (node->point != 0) notProper(setting, std::string(what) + " is a point; packets go to its node");
  return *node;
}

Route routeSetting(const SettingText& setting) {
  auto [pattern, target] = twoWords(setting.value);
  Route route;
  if (!readPattern(pattern, route)) notProper(setting, "the pattern is not *, zone:* or zone:net/*");
  route.target = settingNode(setting, target, "the target");
  for (const FidoAddress& own : ownAddresses())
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
  auto [netHigh, netLow] = splitHex(packetAddress.net);
  auto [nodeHigh, nodeLow] = splitHex(packetAddress.node);
  packetHexPairs = {netHigh, netLow, nodeHigh, nodeLow};
  std::string targetText = addressText(packetAddress);
  std::string_view board = settings.address;
  if (zoneValue(targetText) != zoneValue(settings.address))
    if (const std::string* aka = akaForZoneOf(targetText)) board = *aka;
  packetOriginAddress = parseAddress(board).address;
}

std::string addressText(const FidoAddress& address) {
  std::string text = std::to_string(address.zone) + ":" + std::to_string(address.net) + "/" + std::to_string(address.node);
  if (address.point != 0) text += "." + std::to_string(address.point);
  return text;
}
