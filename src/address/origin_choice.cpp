#include "address/origin_choice.h"

#include "address/subject_address.h"
#include "common/program_state.h"
#include "config/configuration.h"

std::string originAddressText;

const std::string* akaForZoneOf(std::string_view destination) {
  // AKA1 is matched by the value of its zone, so 01 and 1 are one zone.
  if (zoneValue(destination) == zoneValue(settings.aka[0])) return &settings.aka[0];
  // AKA2 to AKA9 are matched by the text of their zone; the first empty one ends the search.
  for (size_t i = 1; i < settings.aka.size(); ++i) {
    const std::string& aka = settings.aka[i];
    if (aka.empty()) return nullptr;
    if (zoneText(aka) == zoneText(destination)) return &aka;
  }
  return nullptr;
}

FidoAddress boardAddressInZone(uint16_t zone) {
  std::string_view text = settings.address;
  if (zoneValue(settings.address) != zone)
    if (const std::string* aka = akaForZoneOf(std::to_string(zone) + ":1/1")) text = *aka;
  return parseAddress(text).address;
}
