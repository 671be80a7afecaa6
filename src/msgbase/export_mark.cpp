#include "msgbase/export_mark.h"

#include "common/number.h"
#include "common/program_state.h"
#include "common/text.h"
#include "msgbase/message_base.h"
#include "msgbase/record_layout.h"

namespace {

void putField(const RecordField& layout, std::string_view value) {
  recordBuffer.replace(layout.offset, layout.width, fitToWidth(value, layout.width));
}

}  // namespace

void markExported() {
  using namespace HeaderLayout;
  std::string markedSubject = std::string(trimTrailingBlanks(messageHeader.subject)) + "*";
  int16_t record = runState.headerRecord;
  std::string& time = messageHeader.time;
  time = fitToWidth(time, kTime.width);
  time[kExportMarkPosition] = kExportMark;

  recordBuffer.assign(kRecordSize, ' ');
  putField(kStatus, messageHeader.status);
  putField(kNumber, messageHeader.number);
  putField(kFromName, messageHeader.fromName);
  putField(kToName, messageHeader.toName);
  putField(kTime, time);
  putField(kOpaque67, messageHeader.opaque67);
  putField(kDate, messageHeader.date);
  putField(kSubject, markedSubject);
  putField(kOpaque101, messageHeader.opaque101);
  putField(kActiveFlag, messageHeader.activeFlag);
  putField(kRecordCount, messageHeader.recordCount);
  putField(kOpaque121, messageHeader.opaque121);
  putField(kOpaque123, messageHeader.opaque123);
  putField(kOpaque126, messageHeader.opaque126);
  writeRecord(record);
}
