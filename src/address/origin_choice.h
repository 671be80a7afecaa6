// Which of the board's addresses a message leaves from.
#pragma once

#include <string>
#include <string_view>

#include "address/fido_address.h"

extern std::string originAddressText;  // the run (ADDRESS), replaced by chooseOriginAddress

// Replaces originAddressText by the first AKA in the destination's zone:
// AKA1 matched by the value of its zone, AKA2 to AKA9 by the exact text of
// their zone, the search ending at the first empty one among AKA2-AKA9.
// Leaves originAddressText unchanged when none matches. Fails with 5 when
// an AKA that is looked at holds no ":".
void chooseOriginAddress();

// The first AKA in the zone of a destination address text, by the rules of
// chooseOriginAddress; nullptr when none matches. Fails as it does.
const std::string* akaForZoneOf(std::string_view destination);

// The board's address in a zone: ADDRESS, or the AKA that
// chooseOriginAddress would take for the zone.
FidoAddress boardAddressInZone(uint16_t zone);
