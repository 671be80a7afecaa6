// What each link has been sent of the forwarding queue: TARSIER.FWS in the
// board directory, the high-water marks of the forwarded echomail's export.
//
//   TARSIER.FWS ::= { link " " place CR LF }
//   link  ::= zone:net/node
//   place ::= decimal: the place in the forwarding queue
//             (echo/forwarding_queue.h) up to which every copy for the link
//             is on disk in a packet to it
//
// A link's copies go into its one packet in queue order, and what a stopped
// batch keeps of a packet is its first messages, so each link's copies on
// disk are those before its mark. The marks move only with the export batch
// (packet/export_batch.h), saved as TARSIER.ECH's are: written in full as
// TARSIER.FWS.NEW and put on disk, TARSIER.FWS removed and the new file
// renamed to its name, all before the batch ends in its journal. A run finds
// its marks in TARSIER.FWS, or, when a stopped save left only TARSIER.FWS.NEW,
// there. A line that does not read is passed over; a link without a line has
// been sent nothing.
#pragma once

#include <cstdint>
#include <string_view>

#include "address/fido_address.h"

inline constexpr std::string_view kForwardedMarksName = "TARSIER.FWS";

// The link's mark; 0 when TARSIER.FWS holds none. Reads the file on first
// use in the run; fails as the file system does.
uint64_t forwardedTo(const FidoAddress& link);

// Raises the link's mark to place (never lowers it).
void noteForwardedTo(const FidoAddress& link, uint64_t place);

// Writes the marks when one has changed since they were read or written;
// fails as the file system does, leaving TARSIER.FWS as it was.
void saveForwardedMarks();

// Back to nothing read (a new run in the same process).
void forgetForwardedMarks();
