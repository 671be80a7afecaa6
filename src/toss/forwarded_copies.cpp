#include "toss/forwarded_copies.h"

#include "address/origin_choice.h"
#include "echo/forwarded_echomail.h"
#include "echo/forwarding_queue.h"

std::string forwardedCopyEntries(const EchoArea& area, const InboundNetmail& echomail) {
  if (echomail.textCut || area.links.size() < 2) return {};
  FidoAddress sender{echomail.route.origZone, echomail.route.origNet, echomail.route.origNode, 0};
  Forwarding forwarding = forwardingOf(area, sender, echomail.text);
  ReceivedHeader received{echomail.toName, echomail.fromName, echomail.subject, echomail.dateTime};
  std::string entries;
  for (const FidoAddress& link : forwarding.links) {
    FidoAddress board = boardAddressInZone(link.zone);
    std::string packed =
        forwardedMessageBytes(received, link, board, forwardedText(echomail.text, forwarding, link, board));
    if (packed.size() > kMostQueuedBytes) continue;
    entries += queuedCopyEntry(link, packed);
  }
  return entries;
}
