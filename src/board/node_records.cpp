// The node records' activity indicators, read through the message file.
#include "board/node_records.h"

#include <string_view>

#include "common/number.h"
#include "msgbase/record_layout.h"

// The checkpoint and the first node's record come in one read, as do the
// rest of the node records of a board of more nodes.
int nodeWithCallerOn(MessageFile& messageBase, CheckpointRecord* asRead) {
  auto callerOn = [](std::string_view record) { return NodeLayout::kActivity.in(record)[0] == NodeLayout::kCallerOn; };
  std::string_view head = messageBase.readRecordsNow(1, NodeLayout::kFirstNodeRecord);
  CheckpointRecord checkpoint = CheckpointRecord::of(head.substr(0, kRecordSize));
  if (asRead) *asRead = checkpoint;
  double counted = numberValue(checkpoint.field(CheckpointLayout::kNodeCount));
  int nodes = counted >= 1 && counted <= kMostNodes ? static_cast<int>(counted) : 1;
  // A node record past the end of the file reads as NULs: no caller.
  if (callerOn(head.substr(static_cast<size_t>(NodeLayout::kFirstNodeRecord - 1) * kRecordSize))) return 1;
  if (nodes == 1) return 0;
  std::string_view more = messageBase.readRecordsNow(NodeLayout::kFirstNodeRecord + 1, nodes - 1);
  for (int node = 2; node <= nodes; ++node)
    if (callerOn(more.substr(static_cast<size_t>(node - 2) * kRecordSize))) return node;
  return 0;
}
