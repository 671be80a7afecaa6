// Writing one copy of a conference's message, as echomail, into the packet
// of one link of its area.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <optional>

#include "address/fido_address.h"
#include "echo/echo_areas.h"
#include "history/replied_message.h"
#include "scan/conference_scan.h"

// What every copy of an area's echomail to one of its links shares,
// made once per area and link: the link, the board's address in the
// link's zone, both as text, and the lines behind the tear line (the
// origin line, SEEN-BY with the board and the area's links in the link's
// zone, PATH with the board).
struct EchomailLink {
  FidoAddress address;
  std::string addressText;
  FidoAddress board;
  std::string boardText;
  std::string trailer;
};

EchomailLink echomailLinkOf(const EchoArea& area, const FidoAddress& link);

// Adds the message (its text read) to the packet of link in the export
// batch, as FTS-0004 echomail from the board's address in the link's zone:
// "AREA:" tag, the MSGID of serial, a REPLY line with the MSGID of the
// tossed echomail it answers (packet/reply_thread.h's repliedEchomail),
// the CHRS line (kChrsLine), the text as the netmail's (names re-cased,
// SYSOP replaced), the tear line, the link's trailer. Its subject is
// echomailSubject's; a reply to a tossed echomail's is FidoNet's instead:
// "Re: " and the answered echomail's subject (replySubject), where the
// board wrote "(R)" and the subject as the header held it.
// Counts it, shows its progress and writes its log line. The link's busy
// flag is taken first for the rest of the run: when someone else holds
// it, nothing is written and the result is false. Needs the board lock.
bool writeEchomailPacket(const EchoArea& area, const ConferenceMessage& message, const EchomailLink& link,
                         int64_t serial, const std::optional<RepliedMessage>& answered);

// Adds a queued copy of a tossed echomail (echo/forwarding_queue.h: its
// packed message and the packet terminator) to the packet of link in the
// export batch, from the board's address in the link's zone; its mark is
// the link's in TARSIER.FWS (echo/forwarded_marks.h), raised to upTo (the
// place of the end of its entry) once the batch is on disk. A new packet's header carries the time of the run.
// Counts it, shows its progress and writes its log line. The link's busy
// flag is taken first for the rest of the run: when someone else holds it,
// nothing is written and the result is false. Needs the board lock.
bool writeForwardedPacket(const FidoAddress& link, const std::string& packed, uint64_t upTo);
