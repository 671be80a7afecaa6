#include "msgbase/export_mark.h"

#include "common/number.h"
#include "common/program_state.h"
#include "common/text.h"
#include "msgbase/header_scan.h"
#include "msgbase/message_base.h"
#include "msgbase/record_layout.h"

void markExported() {
  using namespace HeaderLayout;
  int16_t record = runState.headerRecord;
  std::string& time = messageHeader.time;
  time = fitToWidth(time, kTime.width);
  time[kExportMarkPosition] = kExportMark;

  MessageHeader marked = messageHeader;
  marked.subject = std::string(trimTrailingBlanks(messageHeader.subject)) + "*";
  recordBuffer = headerRecord(marked);
  writeRecord(record);
}
