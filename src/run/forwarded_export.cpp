#include "run/forwarded_export.h"

#include <memory>
#include <set>
#include <string>

#include "address/fido_address.h"
#include "common/number.h"
#include "common/program_state.h"
#include "console/stop_request.h"
#include "echo/forwarded_marks.h"
#include "echo/forwarding_queue.h"
#include "packet/echomail_packet.h"
#include "packet/export_batch.h"
#include "packet/packet_file.h"
#include "run/run_report.h"

namespace {

// Every committed entry was sent before this run: the queue emptied, unless
// it is empty already.
void empty(File& queue, QueueMarks marks) {
  if (marks.base == marks.committed && queue.size() <= static_cast<int64_t>(kQueueStart)) return;
  marks.base = marks.committed;
  writeQueueMarks(queue, marks);
  queue.sync();
  queue.truncate(static_cast<int64_t>(kQueueStart));
  queue.sync();
}

}  // namespace

Outcome exportForwarded() {
  std::string name(kForwardingQueueName);
  if (!fileSystem().isRegularFile(name)) return Outcome::kDone;
  std::unique_ptr<File> queue = fileSystem().open(name, OpenMode::kUpdateExisting);
  QueueMarks marks = readQueueMarks(*queue);
  std::set<std::string> busyFlags;  // of the links left for the next run
  bool anyUnsent = false;
  QueuedCopy copy;
  uint64_t at = marks.base;
  for (; readQueuedCopy(*queue, marks, at, marks.committed, copy); at = copy.end) {
    if (copy.end <= forwardedTo(copy.link)) continue;
    anyUnsent = true;
    if (stopSignal() != 0) {
      queue->close();
      return Outcome::kStopAsked;
    }
    if (busyFlags.count(addressText(copy.link)) == 0 && writeForwardedPacket(copy.link, copy.packed, copy.end)) {
      if (batchDue()) commitBatch();
      continue;
    }
    busyFlags.insert(addressText(copy.link));
    noteNodeLeft(destinationFlagPath(), addressText(copy.link));
    runState.leftForNextRun = add16(runState.leftForNextRun, 1);
  }
  // A committed entry that does not read (the disk damaged it) keeps the
  // queue from being emptied, and what follows it from being sent.
  if (!anyUnsent && at == marks.committed) empty(*queue, marks);
  queue->close();
  return Outcome::kDone;
}
