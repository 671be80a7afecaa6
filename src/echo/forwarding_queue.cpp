#include "echo/forwarding_queue.h"

#include <memory>

#include "common/bytes.h"
#include "common/check.h"

using namespace ForwardingQueueLayout;

std::string queuedCopyEntry(const FidoAddress& link, std::string_view packed) {
  std::string entry;
  entry.reserve(kEntryFrontSize + packed.size() + kCheckSize);
  putU16le(entry, link.zone);
  putU16le(entry, link.net);
  putU16le(entry, link.node);
  putU16le(entry, link.point);
  putU32le(entry, static_cast<uint32_t>(packed.size()));
  entry += packed;
  putU32le(entry, checkOf(entry));
  return entry;
}

QueueMarks readQueueMarks(File& queue) {
  std::string bytes = queue.readAt(0, kMarksSize);
  if (bytes.size() < kMarksSize) return {};
  return {getU64le(bytes, 0), getU64le(bytes, 8)};
}

void writeQueueMarks(File& queue, const QueueMarks& marks) {
  std::string bytes;
  putU64le(bytes, marks.base);
  putU64le(bytes, marks.committed);
  queue.writeAt(0, bytes);
}

bool readQueuedCopy(File& queue, const QueueMarks& marks, uint64_t at, uint64_t limit, QueuedCopy& copy) {
  if (at < marks.base || limit < at || limit - at < kEntryFrontSize + kCheckSize) return false;
  int64_t inFile = placeInFile(marks, at);
  std::string front = queue.readAt(inFile, kEntryFrontSize);
  if (front.size() < kEntryFrontSize) return false;
  uint32_t length = getU32le(front, 8);
  if (length > kMostQueuedBytes || limit - at < kEntryFrontSize + length + kCheckSize) return false;
  std::string rest = queue.readAt(inFile + static_cast<int64_t>(kEntryFrontSize), length + kCheckSize);
  if (rest.size() < length + kCheckSize) return false;
  std::string_view packed = std::string_view(rest).substr(0, length);
  std::string checked = front;
  checked += packed;
  if (checkOf(checked) != getU32le(rest, length)) return false;
  copy.link = {getU16le(front, 0), getU16le(front, 2), getU16le(front, 4), getU16le(front, 6)};
  copy.packed.assign(packed);
  copy.end = at + kEntryFrontSize + length + kCheckSize;
  return true;
}

bool wholeEntries(File& queue, const QueueMarks& marks, uint64_t start, uint64_t end) {
  QueuedCopy copy;
  while (start < end) {
    if (!readQueuedCopy(queue, marks, start, end, copy)) return false;
    start = copy.end;
  }
  return start == end;
}
