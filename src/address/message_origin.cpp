// The origin of the message in hand, by the destination in its header: apart
// from akaForZoneOf, so that what chooses by an address alone (the route
// choice, the toss) does not bring in the message base's header scan.
#include "address/origin_choice.h"
#include "scan/header_scan.h"

void chooseOriginAddress() {
  if (const std::string* aka = akaForZoneOf(destinationField())) originAddressText = *aka;
}
