// Netmail routing: the node whose packet a netmail goes into. Without a
// route every netmail goes into the packet of its own destination node, so
// the mailer must reach every node itself. A route (ROUTEn) sends the
// netmail for everything, a zone or a net into the packet of one node, the
// board's uplink, whose tosser forwards it by the zone and point in its
// control lines. A packet password (PKTPWDn) goes into the header of every
// packet to its node, routed or not.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "address/fido_address.h"

// What a route's pattern covers: "*", "Z:*" or "Z:N/*".
enum class RouteScope { kEverything, kZone, kNet };

struct Route {
  RouteScope scope = RouteScope::kEverything;
  uint16_t zone = 0;   // kZone and kNet
  uint16_t net = 0;    // kNet
  FidoAddress target;  // a node (point 0)
};

struct PacketPassword {
  FidoAddress node;
  std::string password;  // 1 to 8 characters, as written
};

// The ROUTEn and PKTPWDn settings, in order; set by checkRouteSettings.
extern std::vector<Route> routes;
extern std::vector<PacketPassword> packetPasswords;

// The current message's packet: the node it is addressed to (the route's
// target, or the destination's node), the hex pairs of its file name, the
// board's address in its header, and whether a route chose it. Set by
// choosePacketRoute.
extern FidoAddress packetAddress;
extern HexPairs packetHexPairs;
extern FidoAddress packetOriginAddress;
extern bool packetRouted;

inline constexpr size_t kMaxPacketPasswordLength = 8;  // the packet header's password field

// Parses the ROUTEn and PKTPWDn settings into routes and packetPasswords;
// one of the checks of the settings (checkSettings). A setting that is not
// proper fails with 5 and a report naming its keyword, its line and what is
// wrong (a PKTPWD line's report never shows its value, the password): a
// pattern other than "*", "Z:*" and "Z:N/*", a target that is not a node
// address or is one of the board's own, a password longer than 8
// characters or with blanks in it, two passwords for one node.
void checkRouteSettings();

// The target of the first route whose pattern matches the destination; none
// when no route matches, or when the destination is the target itself or a
// point of it (that mail goes into the target's packet as it is).
std::optional<FidoAddress> routeTargetFor(const FidoAddress& destination);

// The packet password for packets to a node; empty when none is set.
std::string packetPasswordFor(const FidoAddress& node);

// Sets the current message's packet from destinationAddress and the routes.
// A routed packet's header carries the board's address in the target's zone
// (ADDRESS, or the AKA that the origin choice gives for that zone); an
// unrouted one carries the message's origin, as it always has. Fails where
// the origin choice fails (5, an AKA without ":").
void choosePacketRoute();
