#include "address/origin_choice.h"

#include "address/address.h"
#include "common/program_state.h"
#include "config/configuration.h"
#include "msgbase/header_scan.h"

std::string originAddressText;

void chooseOriginAddress() {
  const std::string destination = destinationField();
  // AKA1 is matched by the value of its zone, so 01 and 1 are one zone.
  if (zoneValue(destination) == zoneValue(settings.aka[0])) {
    originAddressText = settings.aka[0];
    return;
  }
  // AKA2 to AKA9 are matched by the text of their zone; the first empty one ends the search.
  for (size_t i = 1; i < settings.aka.size(); ++i) {
    const std::string& aka = settings.aka[i];
    if (aka.empty()) return;
    if (zoneText(aka) == zoneText(destination)) {
      originAddressText = aka;
      return;
    }
  }
}
