// The node records' activity indicators, read through the file system
// abstraction.
#include "board/node_records.h"

#include <string>

#include "common/number.h"
#include "msgbase/record_layout.h"

int nodeWithCallerOn(File& messageBase) {
  std::string checkpoint = messageBase.readAt(0, kRecordSize);
  checkpoint.resize(kRecordSize, '\0');
  double counted = numberValue(CheckpointLayout::kNodeCount.in(checkpoint));
  int nodes = counted >= 1 && counted <= kMostNodes ? static_cast<int>(counted) : 1;
  std::string records = messageBase.readAt(int64_t{NodeLayout::kFirstNodeRecord - 1} * static_cast<int64_t>(kRecordSize),
                                           static_cast<size_t>(nodes) * kRecordSize);
  for (int node = 1; node <= nodes; ++node) {
    size_t offset = static_cast<size_t>(node - 1) * kRecordSize;
    if (offset + kRecordSize > records.size()) break;
    if (NodeLayout::kActivity.in(std::string_view(records).substr(offset))[0] == NodeLayout::kCallerOn) return node;
  }
  return 0;
}
