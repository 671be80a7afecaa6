// The copies of a tossed echomail for the other links of its area, as the
// forwarding queue holds them (echo/forwarding_queue.h).
#pragma once

#include <string>

#include "echo/echo_areas.h"
#include "toss/packet_toss.h"

// The queue entries of the echomail's copies: one for each link of the
// area that forwardingOf gives for the packet's sender, each the copy's
// packed message (forwardedMessageBytes of forwardedText) from the board's
// address in the link's zone, with the names, subject and date as the toss
// took them. Nothing for a text the toss cut at kMostTextBytes (its SEEN-BY
// is lost) and for a copy longer than kMostQueuedBytes. Fails as the board's
// AKAs do (akaForZoneOf).
std::string forwardedCopyEntries(const EchoArea& area, const InboundNetmail& echomail);
