// The echomail export: after the netmail, each echo area's conference is
// scanned for the public messages its callers wrote, and each goes once
// to each link of the area.
#pragma once

#include "run/run_outcome.h"

// Every area of TARSIER.CFG in its order. A message goes to a link when its
// number is above the link's high-water mark (echo/exported_echomail.h), it
// is active and public, and it did not come in from the network
// (cameFromTheNetwork). A link seen for the first time starts at the
// conference's highest message number: what the conference held before is
// not sent. A link whose busy flag someone else holds gets nothing more of
// that area in this run; its messages are counted as left for the next
// run. A caller's reply to a tossed echomail names the echomail it answers
// (packet/reply_thread.h's repliedEchomail). The batch is committed when it is due, as the netmail's. Returns
// kStopAsked when a signal asked the run to stop between two messages,
// otherwise kDone. Fails under the echomail stage as the file system does.
Outcome exportEchomail();
