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
  MessageHeader marked = withExportMark(messageHeader);
  messageHeader.time = marked.time;
  recordBuffer = headerRecord(marked);
  writeRecord(record);
}
