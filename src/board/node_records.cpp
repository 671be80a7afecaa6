// The node records' activity indicators, read through the message file.
#include "board/node_records.h"

#include <string>

#include "common/number.h"
#include "msgbase/record_layout.h"

int nodeWithCallerOn(MessageFile& messageBase) {
  CheckpointRecord checkpoint = messageBase.readCheckpoint();
  double counted = numberValue(checkpoint.field(CheckpointLayout::kNodeCount));
  int nodes = counted >= 1 && counted <= kMostNodes ? static_cast<int>(counted) : 1;
  // A node record past the end of the file reads as NULs: no caller.
  std::string records;
  messageBase.readRecords(NodeLayout::kFirstNodeRecord, nodes, records);
  for (int node = 1; node <= nodes; ++node) {
    size_t offset = static_cast<size_t>(node - 1) * kRecordSize;
    if (NodeLayout::kActivity.in(std::string_view(records).substr(offset))[0] == NodeLayout::kCallerOn) return node;
  }
  return 0;
}
