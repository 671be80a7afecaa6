// The forwarded echomail's export: after the echo areas' own messages, the
// copies of tossed echomail that the toss queued for the areas' other links
// (echo/forwarding_queue.h) go into those links' packets.
#pragma once

#include "run/run_outcome.h"

// The queue's committed entries in order, each above its link's mark
// (echo/forwarded_marks.h) into the link's packet (writeForwardedPacket) in
// the export batch, which moves the mark. A link whose busy flag someone
// else holds gets nothing more in this run; its copies are counted as left
// for the next run. A queue whose every committed entry was sent before is
// emptied: its base moved to its committed mark in one write, then the
// file cut after the marks, each put on disk. Nothing without TARSIER.FWD.
// Returns kStopAsked when a signal asked the run to stop between two
// copies, otherwise kDone. Fails under the echomail stage as the file
// system does.
Outcome exportForwarded();
