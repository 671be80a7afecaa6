#include "address/address_reset.h"

#include "address/origin_choice.h"
#include "address/route_choice.h"
#include "address/subject_address.h"

void resetAddressRecords() {
  routes.clear();
  packetPasswords.clear();
  packetAddress = {};
  packetHexPairs = {};
  packetOriginAddress = {};
  packetRouted = false;
  originAddressText.clear();
  originAddress = {};
  destinationAddress = {};
  destinationHexPairs = {};
}
