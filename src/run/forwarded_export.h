// The forwarded echomail's export: after the echo areas' own messages, the
// copies of tossed echomail that the toss queued for the areas' other links
// (echo/forwarding_queue.h) go into those links' packets.
#pragma once

#include "run/run_outcome.h"

// The queue's committed entries from its sent mark on, in order, each into
// its link's packet (writeForwardedPacket) in the export batch, which moves
// the sent mark. A link whose busy flag someone else holds stops the
// forwarding for this run: that copy and every one after it are counted as
// left for the next run. A queue whose every entry was sent before is
// emptied first: its base moved to its committed mark in one write, then
// the file cut after the marks, each put on disk. Nothing without TARSIER.FWD. Returns
// kStopAsked when a signal asked the run to stop between two copies,
// otherwise kDone. Fails under the echomail stage as the file system does.
Outcome exportForwarded();
