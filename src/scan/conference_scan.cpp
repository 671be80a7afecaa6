#include "scan/conference_scan.h"

#include <algorithm>

#include "common/number.h"
#include "common/text.h"
#include "msgbase/header_reading.h"
#include "msgbase/record_layout.h"

namespace {

constexpr std::string_view kOriginLineStart = " * Origin: ";
constexpr std::string_view kPrivatePassword = "^READ^";
constexpr char kOwnPasswordStart = '!';  // a message only those who know the word may read

}  // namespace

bool isPublicMessage(const MessageHeader& header) {
  std::string_view password = trimTrailingBlanks(header.password);
  return header.status != "*" && password != kPrivatePassword && !password.starts_with(kOwnPasswordStart);
}

bool cameFromTheNetwork(const ConferenceMessage& message) {
  const std::string& time = message.header.time;
  if (time.size() > HeaderLayout::kExportMarkPosition && time[HeaderLayout::kExportMarkPosition] == HeaderLayout::kExportMark)
    return true;
  const std::string& text = message.text;
  for (size_t at = 0;;) {
    if (text.compare(at, kOriginLineStart.size(), kOriginLineStart) == 0) return true;
    size_t end = text.find('\r', at);
    if (end == std::string::npos) return false;
    at = end + 1;
  }
}

ConferenceScan::ConferenceScan(MessageFile& file) : file_(file) {
  CheckpointRecord checkpoint = file_.readCheckpoint();
  highest_ = numberFromText(checkpoint.field(CheckpointLayout::kHighestMessageNumber));
  record_ = std::max(2, static_cast<int>(numberFromText(checkpoint.field(CheckpointLayout::kFirstMessageRecord))));
  end_ = numberFromText(checkpoint.field(CheckpointLayout::kNextAvailableRecord));
}

bool ConferenceScan::next(ConferenceMessage& message) {
  while (record_ < end_) {
    std::optional<std::string> header = file_.readWholeRecord(record_);
    if (!header) return false;
    char active = HeaderLayout::kActiveFlag.in(*header)[0];
    if (active == ' ' || active == '\0') return false;
    int count = static_cast<int>(numberValue(HeaderLayout::kRecordCount.in(*header)));
    if (count < 1) return false;
    int at = record_;
    record_ += count;
    if (active != HeaderLayout::kActive) continue;
    message.record = at;
    message.records = count;
    readHeaderFields(*header, message.header);
    message.number = static_cast<int>(numberValue(message.header.number));
    message.text.clear();
    return true;
  }
  return false;
}

void ConferenceScan::readText(ConferenceMessage& message) {
  std::string records;
  if (message.records > 1) file_.readRecords(message.record + 1, message.records - 1, records);
  message.text = std::move(records);
  std::replace(message.text.begin(), message.text.end(), HeaderLayout::kLineEnd, '\r');
  message.text += '\r';
}
