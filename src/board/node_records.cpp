// The node records' activity indicators, read through the message file.
#include "board/node_records.h"

#include <string>

#include "common/number.h"
#include "msgbase/record_layout.h"

// The checkpoint and the first node's record come in one read, as do the
// rest of the node records of a board of more nodes.
int nodeWithCallerOn(MessageFile& messageBase, CheckpointRecord* asRead) {
  std::string head;
  messageBase.readRecords(1, NodeLayout::kFirstNodeRecord, head);
  CheckpointRecord checkpoint{head.substr(0, kRecordSize)};
  double counted = numberValue(checkpoint.field(CheckpointLayout::kNodeCount));
  int nodes = counted >= 1 && counted <= kMostNodes ? static_cast<int>(counted) : 1;
  // A node record past the end of the file reads as NULs: no caller.
  std::string records = head.substr(static_cast<size_t>(NodeLayout::kFirstNodeRecord - 1) * kRecordSize);
  if (nodes > 1) {
    std::string more;
    messageBase.readRecords(NodeLayout::kFirstNodeRecord + 1, nodes - 1, more);
    records += more;
  }
  if (asRead) *asRead = std::move(checkpoint);
  for (int node = 1; node <= nodes; ++node) {
    size_t offset = static_cast<size_t>(node - 1) * kRecordSize;
    if (NodeLayout::kActivity.in(std::string_view(records).substr(offset))[0] == NodeLayout::kCallerOn) return node;
  }
  return 0;
}
