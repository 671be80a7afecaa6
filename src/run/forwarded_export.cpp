#include "run/forwarded_export.h"

#include <memory>
#include <string>

#include "address/fido_address.h"
#include "common/number.h"
#include "common/program_state.h"
#include "console/stop_request.h"
#include "echo/forwarding_queue.h"
#include "packet/echomail_packet.h"
#include "packet/export_batch.h"
#include "packet/packet_file.h"
#include "run/run_report.h"

namespace {

// Emptied once everything committed is sent; a queue empty already is left as it is.
void emptyWhenSent(File& queue, QueueMarks marks) {
  if (marks.base == marks.committed && queue.size() <= static_cast<int64_t>(kQueueStart)) return;
  marks.base = marks.committed;
  marks.sent = marks.committed;
  writeQueueMarks(queue, marks);
  queue.sync();
  queue.truncate(static_cast<int64_t>(kQueueStart));
  queue.sync();
}

// The copy at at and every committed one after it, left for the next run
// behind the busy flag of its link.
void leaveTheRest(File& queue, const QueueMarks& marks, uint64_t at, const std::string& flag) {
  QueuedCopy copy;
  while (readQueuedCopy(queue, marks, at, marks.committed, copy)) {
    noteNodeLeft(flag, addressText(copy.link));
    runState.leftForNextRun = add16(runState.leftForNextRun, 1);
    at = copy.end;
  }
}

}  // namespace

Outcome exportForwarded() {
  std::string name(kForwardingQueueName);
  if (!fileSystem().isRegularFile(name)) return Outcome::kDone;
  std::unique_ptr<File> queue = fileSystem().open(name, OpenMode::kUpdateExisting);
  QueueMarks marks = readQueueMarks(*queue);
  if (marks.sent >= marks.committed) {
    emptyWhenSent(*queue, marks);
    queue->close();
    return Outcome::kDone;
  }
  uint64_t at = marks.sent;
  QueuedCopy copy;
  while (readQueuedCopy(*queue, marks, at, marks.committed, copy)) {
    if (stopSignal() != 0) {
      queue->close();
      return Outcome::kStopAsked;
    }
    if (!writeForwardedPacket(copy.link, copy.packed, copy.end)) {
      leaveTheRest(*queue, marks, at, destinationFlagPath());
      break;
    }
    at = copy.end;
    if (batchDue()) commitBatch();
  }
  queue->close();
  return Outcome::kDone;
}
