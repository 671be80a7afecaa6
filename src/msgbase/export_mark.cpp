#include "msgbase/export_mark.h"

#include "common/number.h"
#include "common/program_state.h"
#include "common/text.h"
#include "msgbase/header_scan.h"
#include "msgbase/message_base.h"
#include "msgbase/record_layout.h"

namespace {

bool carriesExportMark(const std::string& record) {
  return HeaderLayout::kTime.in(record)[HeaderLayout::kExportMarkPosition] == HeaderLayout::kExportMark;
}

// Still the header of the message the scan read: the same message number,
// and active or killed.
bool sameMessageHeader(const std::string& record, const std::string& asRead) {
  using namespace HeaderLayout;
  char flag = kActiveFlag.in(record)[0];
  return kNumber.in(record) == kNumber.in(asRead) && (flag == kActive || flag == kKilled);
}

}  // namespace

int16_t currentHeaderRecord() {
  return sub16(runState.nextHeaderRecord, numberFromText(messageHeader.recordCount));
}

std::string markedHeaderRecord() {
  using namespace HeaderLayout;
  std::string& time = messageHeader.time;
  time = fitToWidth(time, kTime.width);
  time[kExportMarkPosition] = kExportMark;
  MessageHeader marked = messageHeader;
  marked.subject = std::string(trimTrailingBlanks(messageHeader.subject)) + "*";
  return headerRecord(marked);
}

std::string withExportMark(std::string record) {
  using namespace HeaderLayout;
  record[kTime.offset + kExportMarkPosition] = kExportMark;
  size_t subjectLength = trimTrailingBlanks(kSubject.in(record)).size();
  if (subjectLength < kSubject.width) record[kSubject.offset + subjectLength] = '*';
  return record;
}

void writeExportMark(int16_t n, const std::string& asRead, const std::string& marked) {
  readRecord(n);
  if (recordBuffer == asRead) {
    recordBuffer = marked;
  } else if (sameMessageHeader(recordBuffer, asRead) && !carriesExportMark(recordBuffer)) {
    recordBuffer = withExportMark(recordBuffer);
  } else {
    return;
  }
  writeRecord(n);
}

void writeCurrentExportMark() {
  int16_t record = currentHeaderRecord();
  writeExportMark(record, headerAsRead, markedHeaderRecord());
}
