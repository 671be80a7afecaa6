// The addresses of an inbound netmail. A packed message carries only net and node; the zone comes from its INTL
// line (or the packet header), the points from its FMPT and TOPT lines, as
// FTS-4001 has it.
#pragma once

#include <cstdint>

#include "address/fido_address.h"
#include "toss/netmail_text.h"

// The numbers a packet gives a message: the packet header's zones, the
// packed message's nets and nodes.
struct PackedRoute {
  uint16_t origZone = 0, destZone = 0;  // 0 when the header has none
  uint16_t origNet = 0, origNode = 0, destNet = 0, destNode = 0;
};

struct NetmailAddresses {
  FidoAddress sender;
  FidoAddress destination;
};

// Sender and destination of a message. INTL, when it reads as two
// addresses, gives both zones, nets and nodes; otherwise the packet
// header's zones serve, and a zone still 0 is mainZone (the destination's
// zone for the sender). FMPT and TOPT give the points.
NetmailAddresses netmailAddresses(const PackedRoute& route, const NetmailControl& control, uint16_t mainZone);
