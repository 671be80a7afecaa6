// The forwarding queue: TARSIER.FWD in the board directory, the copies of
// tossed echomail that wait to go on to the area's other links. The toss
// adds them with its batch; the export writes them into the links' packets
// with its batch and empties the queue once all of it is sent.
//
//   TARSIER.FWD ::= marks { entry }
//   marks  ::= base:u64le committed:u64le
//   entry  ::= zone:u16le net:u16le node:u16le point:u16le length:u32le
//              packed[length] check:u32le
//
// An entry is one copy for the link zone:net/node.point: its packed message
// (FTS-0001) followed by the packet terminator, as it goes over a packet's
// terminator, length bytes, at most kMostQueuedBytes; its check is the
// CRC-32 of the entry's bytes before it.
//
// Places in the queue are counted from the first entry ever queued and only
// ever grow, so that a place names one entry for good, whatever was emptied
// since: base is the place of the file's first entry, which stands right
// after the marks (placeInFile).
//
// committed: the entries before it are those of toss batches that ended
// (toss/toss_batch.h), or that a stop caught after their end had moved it,
// whose recovery keeps them; what follows it is a batch's in progress, or
// one that a stopped run left, and is never sent. What each link has been sent is
// its high-water place in TARSIER.FWS (echo/forwarded_marks.h). A file
// shorter than the marks is an empty queue, both at 0.
//
// Emptying: once every committed entry is sent, base moves to committed in
// one write of the marks, and then the file is cut after them. A stop
// between the two leaves entries past committed, which the toss cuts off
// before it adds any.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "address/fido_address.h"
#include "common/file_system.h"

inline constexpr std::string_view kForwardingQueueName = "TARSIER.FWD";

namespace ForwardingQueueLayout {
inline constexpr size_t kMarksSize = 16;
inline constexpr size_t kEntryFrontSize = 2 + 2 + 2 + 2 + 4;
inline constexpr size_t kCheckSize = 4;
}  // namespace ForwardingQueueLayout

// Where the file's first entry stands.
inline constexpr uint64_t kQueueStart = ForwardingQueueLayout::kMarksSize;

// The most bytes of one queued copy: a forwarded text of the toss's 64 KiB
// with SEEN-BY for any area (echo/forwarded_echomail.h) and its header fit
// many times over.
inline constexpr size_t kMostQueuedBytes = 1024 * 1024;

struct QueueMarks {
  uint64_t base = 0;
  uint64_t committed = 0;
};

// Where in the file the entry at place stands (place at least base).
inline int64_t placeInFile(const QueueMarks& marks, uint64_t place) {
  return static_cast<int64_t>(kQueueStart + (place - marks.base));
}

// The entry of the copy to link; packed is at most kMostQueuedBytes.
std::string queuedCopyEntry(const FidoAddress& link, std::string_view packed);

// The marks as the file holds them. Fails as the file system fails.
QueueMarks readQueueMarks(File& queue);
// The marks written over the file's first bytes in one write.
void writeQueueMarks(File& queue, const QueueMarks& marks);

// One entry as read.
struct QueuedCopy {
  FidoAddress link;
  std::string packed;
  uint64_t end = 0;  // the place of the next entry
};

// The entry at place at of the queue whose marks are marks, when it lies
// whole before place limit with its check right; false otherwise (the end
// of the queue, a place before base, an entry cut short or damaged). Fails
// as the file system fails.
bool readQueuedCopy(File& queue, const QueueMarks& marks, uint64_t at, uint64_t limit, QueuedCopy& copy);

// True when the places from start to end hold whole entries, one after the
// other, each with its check right. Fails as the file system fails.
bool wholeEntries(File& queue, const QueueMarks& marks, uint64_t start, uint64_t end);
