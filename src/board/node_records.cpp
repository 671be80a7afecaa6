// The node records' activity indicators, read through the file system
// abstraction.
#include "board/node_records.h"

#include <string>

#include "common/number.h"
#include "msgbase/record_layout.h"

// The checkpoint and the first node's record come in one read, as does
// the rest of the node records of a board of more nodes.
int nodeWithCallerOn(File& messageBase, std::string* asRead) {
  constexpr size_t kFirstNodeOffset = (NodeLayout::kFirstNodeRecord - 1) * kRecordSize;
  std::string head = messageBase.readAt(0, kFirstNodeOffset + kRecordSize);
  std::string checkpoint = head.substr(0, kRecordSize);
  if (asRead) *asRead = checkpoint;
  checkpoint.resize(kRecordSize, '\0');
  double counted = numberValue(CheckpointLayout::kNodeCount.in(checkpoint));
  int nodes = counted >= 1 && counted <= kMostNodes ? static_cast<int>(counted) : 1;
  std::string records = head.size() > kFirstNodeOffset ? head.substr(kFirstNodeOffset) : std::string();
  if (nodes > 1 && records.size() == kRecordSize)
    records += messageBase.readAt(static_cast<int64_t>(kFirstNodeOffset + kRecordSize),
                                  static_cast<size_t>(nodes - 1) * kRecordSize);
  for (int node = 1; node <= nodes; ++node) {
    size_t offset = static_cast<size_t>(node - 1) * kRecordSize;
    if (offset + kRecordSize > records.size()) break;
    if (NodeLayout::kActivity.in(std::string_view(records).substr(offset))[0] == NodeLayout::kCallerOn) return node;
  }
  return 0;
}
