// The room a message file has left, from its checkpoint.
#include "toss/message_file_room.h"

#include <vector>

#include "common/number.h"
#include "msgbase/record_layout.h"

namespace {

bool pastShare(int used, int bound) {
  return bound > 0 && static_cast<long long>(used) * 100 >= static_cast<long long>(bound) * kNearlyFullPercent;
}

int fieldNumber(const CheckpointRecord& checkpoint, const RecordField& field) {
  return static_cast<int>(numberValue(checkpoint.field(field)));
}

}  // namespace

std::string nearlyFullReason(MessageFile& file, int activeMessages) {
  CheckpointRecord checkpoint = file.readCheckpoint();
  int highest = fieldNumber(checkpoint, CheckpointLayout::kHighestMessageNumber);
  int maximum = fieldNumber(checkpoint, CheckpointLayout::kMaximumMessages);
  int next = fieldNumber(checkpoint, CheckpointLayout::kNextAvailableRecord);
  int last = fieldNumber(checkpoint, CheckpointLayout::kMessageEndRecord);
  std::vector<std::string> reasons;
  if (pastShare(highest, kHighestMessageNumber))
    reasons.push_back("message number " + std::to_string(highest) + " of " + std::to_string(kHighestMessageNumber));
  if (pastShare(activeMessages, maximum))
    reasons.push_back(std::to_string(activeMessages) + " of its maximum of " + std::to_string(maximum) + " messages");
  if (pastShare(next, last)) reasons.push_back("record " + std::to_string(next) + " of " + std::to_string(last));
  std::string joined;
  for (const std::string& reason : reasons) joined += (joined.empty() ? "" : ", ") + reason;
  return joined;
}
