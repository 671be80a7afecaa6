#include "toss/forwarded_copies.h"

#include "address/origin_choice.h"
#include "address/subject_address.h"
#include "config/configuration.h"
#include "echo/forwarded_echomail.h"
#include "echo/forwarding_queue.h"

namespace {

// The board's address in a zone: ADDRESS, or the AKA for the zone, as the
// export chooses it for its own echomail.
FidoAddress boardAddressIn(uint16_t zone) {
  std::string_view text = settings.address;
  if (zoneValue(settings.address) != zone)
    if (const std::string* aka = akaForZoneOf(std::to_string(zone) + ":1/1")) text = *aka;
  return parseAddress(text).address;
}

}  // namespace

std::string forwardedCopyEntries(const EchoArea& area, const InboundNetmail& echomail) {
  if (echomail.textCut || area.links.size() < 2) return {};
  FidoAddress sender{echomail.route.origZone, echomail.route.origNet, echomail.route.origNode, 0};
  Forwarding forwarding = forwardingOf(area, sender, echomail.text);
  ReceivedHeader received{echomail.toName, echomail.fromName, echomail.subject, echomail.dateTime};
  std::string entries;
  for (const FidoAddress& link : forwarding.links) {
    FidoAddress board = boardAddressIn(link.zone);
    std::string packed =
        forwardedMessageBytes(received, link, board, forwardedText(echomail.text, forwarding, link, board));
    if (packed.size() > kMostQueuedBytes) continue;
    entries += queuedCopyEntry(link, packed);
  }
  return entries;
}
